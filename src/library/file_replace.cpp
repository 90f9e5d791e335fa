// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "library/folder_handle.h"

namespace sorvinta {

namespace {

// Writes all of `bytes` and closes `fd`. Returns 0 or an errno.
int writeAllAndClose(int fd, const QByteArray& bytes) {
    int err = 0;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0 && err == 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno != EINTR) err = errno;
            continue;
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

// The temporary files of replaceFile for `name` are "." name ".sorvinta-tmp-" and six random
// characters of 0-9 A-Z a-z: a name no person would choose, so that the start-up clean-up can
// tell the program's own leftovers from anything the user keeps beside them.
constexpr char kTempMarker[] = ".sorvinta-tmp-";
constexpr int kRandomChars = 6;
constexpr char kRandomAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

QByteArray tempPrefix(const char* name) {
    return QByteArray(".") + name + kTempMarker;
}

QByteArray tempName(const char* name) {
    QByteArray out = tempPrefix(name);
    const int alphabetSize = int(sizeof kRandomAlphabet) - 1;
    for (int i = 0; i < kRandomChars; ++i)
        out += kRandomAlphabet[QRandomGenerator::global()->bounded(alphabetSize)];
    return out;
}

bool isTempNameOf(const QByteArray& entry, const char* name) {
    const QByteArray prefix = tempPrefix(name);
    if (!entry.startsWith(prefix) || entry.size() != prefix.size() + kRandomChars) return false;
    for (qsizetype i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

}  // namespace

namespace {

// Creates a fresh temporary file for `name` in the folder (O_EXCL and O_NOFOLLOW, so nothing that
// exists is ever opened). Gives its descriptor and name, or -1 with errno set.
int createTemp(int folderFd, const char* name, QByteArray* temp) {
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        *temp = tempName(name);
        // Mode 0666 less the umask, as any new file of the user's: the replaced file keeps it.
        fd = ::openat(folderFd, temp->constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

// 0 if a new file may take the place of `name` (there is none, or a regular file, or a link,
// which the rename replaces and never follows), else the errno that refuses it.
int placeTakesNewFile(int folderFd, const char* name) {
    struct stat st;
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
}

// Opens `name` for a rewrite in place: only a regular file (not a link, a FIFO, a device) owned
// by the user who runs the program. Gives the descriptor, or -1.
int openForRewrite(int folderFd, const char* name) {
    struct stat before;
    if (::fstatat(folderFd, name, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode) ||
        before.st_uid != ::geteuid())
        return -1;
    // O_NONBLOCK: should the name have become a FIFO meanwhile, the open does not wait for it.
    const int fd = ::openat(folderFd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino || opened.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// replaceFile's steps, giving 0 or the errno of what failed.
int replaceGivingErrno(int folderFd, const char* name, const QByteArray& bytes,
                       WhenFolderIsReadOnly readOnly, const MayReplace& mayReplace) {
    if (const int err = folderDetached(folderFd).number()) return err;
    if (const int err = placeTakesNewFile(folderFd, name)) return err;
    QByteArray temp;
    int fd = createTemp(folderFd, name, &temp);
    if (fd < 0) {
        const int err = errno;
        if (err != EACCES || readOnly != WhenFolderIsReadOnly::WriteInPlace) return err;
        // The folder takes no new file; the file itself may still be writable.
        fd = openForRewrite(folderFd, name);
        if (fd < 0) return err;
        if (mayReplace && !mayReplace()) {
            ::close(fd);
            return ECANCELED;
        }
        if (::ftruncate(fd, 0) != 0) {
            const int truncErr = errno;
            ::close(fd);
            return truncErr;
        }
        return writeAllAndClose(fd, bytes);
    }
    int err = writeAllAndClose(fd, bytes);
    if (err == 0 && mayReplace && !mayReplace()) err = ECANCELED;
    if (err == 0 && ::renameat(folderFd, temp.constData(), folderFd, name) != 0) err = errno;
    if (err != 0) ::unlinkat(folderFd, temp.constData(), 0);
    return err;
}

// foretellReplace's steps, giving 0 or the errno replaceFile would meet.
int foretellGivingErrno(int folderFd, const char* name, qsizetype size,
                        WhenFolderIsReadOnly readOnly) {
    if (const int err = folderDetached(folderFd).number()) return err;
    if (const int err = placeTakesNewFile(folderFd, name)) return err;
    QByteArray temp;
    const int fd = createTemp(folderFd, name, &temp);
    if (fd < 0) {
        const int err = errno;
        if (err != EACCES || readOnly != WhenFolderIsReadOnly::WriteInPlace) return err;
        // Opened for writing without truncating and closed at once: the file is not changed.
        const int existing = openForRewrite(folderFd, name);
        if (existing < 0) return err;
        ::close(existing);
        return 0;
    }
    const int err = writeAllAndClose(fd, QByteArray(size, ' '));
    ::unlinkat(folderFd, temp.constData(), 0);
    return err;
}

}  // namespace

FsResult<> replaceFile(int folderFd, const char* name, const QByteArray& bytes,
                       WhenFolderIsReadOnly readOnly, const MayReplace& mayReplace) {
    return fsResultOf(replaceGivingErrno(folderFd, name, bytes, readOnly, mayReplace));
}

FsResult<> foretellReplace(int folderFd, const char* name, qsizetype size,
                           WhenFolderIsReadOnly readOnly) {
    return fsResultOf(foretellGivingErrno(folderFd, name, size, readOnly));
}

bool isReplaceLeftoverName(const QByteArray& entry, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (isTempNameOf(entry, name)) return true;
    return false;
}

int removeReplaceLeftovers(int folderFd, std::initializer_list<const char*> names) {
    const int listing = reopenFolderForListing(folderFd);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return 0;
    }
    int removed = 0;
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray entry(d->d_name);
        bool ours = false;
        for (const char* name : names) ours = ours || isTempNameOf(entry, name);
        if (!ours) continue;
        struct stat st;
        // Only a regular file of the user's own: never a link, a folder, or another's file.
        if (::fstatat(folderFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(folderFd, d->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace sorvinta
