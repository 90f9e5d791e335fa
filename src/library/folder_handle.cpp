// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/folder_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <utility>

namespace sorvinta {

FolderHandle::FolderHandle(const QByteArray& path) {
    fd_ = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0 && errno == EACCES)
        fd_ = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    error_ = fd_ < 0 ? errno : 0;
}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

int reopenFolderForListing(int folderFd) {
    return ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

QByteArray pathThroughHandle(int folderFd) {
    return "/proc/self/fd/" + QByteArray::number(folderFd);
}

namespace {

// The value of the "mnt_id:" line of the descriptor's fdinfo, or -1.
long long mountIdOf(int fd) {
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
    if (!info.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (!line.startsWith("mnt_id:")) continue;
        bool ok = false;
        const long long id = line.mid(7).trimmed().toLongLong(&ok);
        return ok ? id : -1;
    }
    return -1;
}

}  // namespace

bool mountListed(const QByteArray& mountInfo, long long id) {
    const QByteArray wanted = QByteArray::number(id) + ' ';
    for (const QByteArray& line : mountInfo.split('\n'))
        if (line.startsWith(wanted)) return true;
    return false;
}

int folderDetachedIn(const QByteArray& mountInfo, long long folderMount, long long rootMount) {
    if (folderMount < 0 || rootMount < 0 || mountInfo.isEmpty()) return 0;
    // The list holds only the mounts at or below this process's root: in a chroot whose root
    // is a plain folder, not a mount point, even the root's own mount is missing from it, and
    // then the list cannot tell a detached folder from one that is there.
    if (!mountListed(mountInfo, rootMount)) return 0;
    return mountListed(mountInfo, folderMount) ? 0 : ENODEV;
}

FsResult<> folderDetached(int folderFd) {
    const long long id = mountIdOf(folderFd);
    if (id < 0) return {};
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return {};
    const long long rootId = mountIdOf(root);
    ::close(root);
    // /proc's files report a size of 0: read to the end, not by size.
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
    return fsResultOf(folderDetachedIn(mounts.readAll(), id, rootId));
}

}  // namespace sorvinta
