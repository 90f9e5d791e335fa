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

// Creates a fresh temporary file for `name` in `folder` (O_EXCL, so nothing that exists is
// ever opened). Gives its descriptor and path, or -1 with errno set.
int createTemp(const QByteArray& folder, const char* name, QByteArray* temp) {
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        *temp = folder + '/' + tempName(name);
        // Mode 0666 less the umask, as any new file of the user's: the replaced file keeps it.
        fd = ::open(temp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

}  // namespace

int replaceFileErrno(const QByteArray& folder, const char* name, const QByteArray& bytes,
                     WhenFolderIsReadOnly readOnly) {
    const QByteArray target = folder + '/' + name;
    QByteArray temp;
    int fd = createTemp(folder, name, &temp);
    if (fd < 0) {
        const int err = errno;
        if (err != EACCES || readOnly != WhenFolderIsReadOnly::WriteInPlace) return err;
        // The folder takes no new file; the file itself may still be writable.
        fd = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return fd < 0 ? err : writeAllAndClose(fd, bytes);
    }
    int err = writeAllAndClose(fd, bytes);
    if (err == 0 && ::rename(temp.constData(), target.constData()) != 0) err = errno;
    if (err != 0) ::unlink(temp.constData());
    return err;
}

int predictReplaceFailure(const QByteArray& folder, const char* name, qsizetype size,
                          WhenFolderIsReadOnly readOnly) {
    QByteArray temp;
    const int fd = createTemp(folder, name, &temp);
    if (fd < 0) {
        const int err = errno;
        if (err != EACCES || readOnly != WhenFolderIsReadOnly::WriteInPlace) return err;
        // Opened for writing without truncating and closed at once: the file is not changed.
        const QByteArray target = folder + '/' + name;
        const int existing = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (existing < 0) return err;
        struct stat st;
        const bool regular = ::fstat(existing, &st) == 0 && S_ISREG(st.st_mode);
        ::close(existing);
        return regular ? 0 : err;
    }
    const int err = writeAllAndClose(fd, QByteArray(size, ' '));
    ::unlink(temp.constData());
    return err;
}

bool replaceFile(const QByteArray& folder, const char* name, const QByteArray& bytes,
                 std::string& error, WhenFolderIsReadOnly readOnly) {
    const int err = replaceFileErrno(folder, name, bytes, readOnly);
    if (err != 0) error = std::strerror(err);
    errno = err;  // the reason's number too, for callers that word it themselves
    return err == 0;
}

int removeReplaceLeftovers(const QByteArray& folder, std::initializer_list<const char*> names) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray entry(d->d_name);
        bool ours = false;
        for (const char* name : names) ours = ours || isTempNameOf(entry, name);
        if (!ours) continue;
        struct stat st;
        // Only a regular file of the user's own: never a link, a folder, or another's file.
        if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(::dirfd(dir), d->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace sorvinta
