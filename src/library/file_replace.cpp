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

// The name of a temporary file of replaceFile for `name`: "." name "." and base-36 digits of a
// 64-bit number.
QByteArray tempName(const char* name) {
    return QByteArray(".") + name + '.' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

bool isTempNameOf(const QByteArray& entry, const char* name) {
    const QByteArray prefix = QByteArray(".") + name + '.';
    if (!entry.startsWith(prefix)) return false;
    const qsizetype digits = entry.size() - prefix.size();
    if (digits < 1 || digits > 13) return false;  // 2^64 has 13 base-36 digits
    for (qsizetype i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

}  // namespace

namespace {

// replaceFile, returning 0 or the errno of what failed.
int replaceWithErrno(const QByteArray& folder, const char* name, const QByteArray& bytes,
                     WhenFolderIsReadOnly readOnly) {
    const QByteArray target = folder + '/' + name;
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder + '/' + tempName(name);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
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

}  // namespace

bool replaceFile(const QByteArray& folder, const char* name, const QByteArray& bytes,
                 std::string& error, WhenFolderIsReadOnly readOnly) {
    const int err = replaceWithErrno(folder, name, bytes, readOnly);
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
        if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(::dirfd(dir), d->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace sorvinta
