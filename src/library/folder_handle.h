// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// An open folder: a directory descriptor through which every file of the folder is reached
// (openat and friends), so that what its path names later (a link changed, a folder renamed,
// a share mounted over it or unmounted) never splits one use of the folder from the next. Any
// thread; the descriptor is the owner's until the object goes.

#include <QByteArray>

#include "library/fs_result.h"

namespace sorvinta {

class FolderHandle {
  public:
    FolderHandle() = default;
    // Opens the folder at `path` for reading (a folder that may be searched but not read is
    // held as a path handle, which can still reach its files, not list or lock it). Links in
    // the path are followed: the handle holds what the path names now.
    explicit FolderHandle(const QByteArray& path);
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // The descriptor, or -1 if the folder did not open.
    int fd() const { return fd_; }
    // Why the folder did not open; only when fd() is -1.
    FsError error() const { return fsError(error_); }

  private:
    int fd_ = -1;
    int error_ = 0;
};

// A fresh descriptor of the folder that `folderFd` holds, with a read position of its own (for
// listing it); -1 with errno set if it cannot be had. The caller closes it.
int reopenFolderForListing(int folderFd);

// A path that names the folder `folderFd` holds, whatever its own path names now
// ("/proc/self/fd/N"), for code that takes folder paths; valid while the descriptor is open.
QByteArray pathThroughHandle(int folderFd);

// Success while the folder that `folderFd` holds is still in this process's file system tree;
// ENODEV once the file system it is on has been unmounted (a lazy unmount leaves the descriptor
// working, but what is written there is no longer reachable by any path). Success too where it
// cannot be told (no /proc, or a chroot whose root is not a mount point).
FsResult<> folderDetached(int folderFd);

// The judgement of folderDetached over the text of /proc/self/mountinfo, the mount id of the
// folder's descriptor and that of the process's root ("/"): 0 or ENODEV.
int folderDetachedIn(const QByteArray& mountInfo, long long folderMount, long long rootMount);

}  // namespace sorvinta
