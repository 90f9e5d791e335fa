// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "startup/folder_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "startup/music_folder.h"

namespace sorvinta {

namespace {

// The descriptor that holds the lock, or -1.
int lockFd = -1;

// In the child of every fork(), before fork() returns there: a flock belongs to the open file,
// which the child shares until it closes its descriptor (exec closes it, as it is close-on-exec;
// a child that never gets to its exec would keep it for good). close() is async-signal-safe.
void dropLockInChild() {
    if (lockFd >= 0) ::close(lockFd);
    lockFd = -1;
}

}  // namespace

bool claimFolderLock() {
    // The lock is on the music folder's own descriptor: every start of the program for
    // that folder (a copy of the program there, or a link there to the installed one) meets the
    // same lock, while links in other folders to the same installed file do not; and the folder
    // locked is the folder played and saved, whatever its path names meanwhile.
    const int fd = musicFolderFd();
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {  // the descriptor stays open: the lock lives on
        lockFd = fd;
        static const bool registered = ::pthread_atfork(nullptr, nullptr, &dropLockInChild) == 0;
        (void)registered;
        return true;
    }
    return errno != EWOULDBLOCK;
}

void releaseFolderLock() {
    // Local to the kernel (a FUSE share's server hears of it only where it keeps locks itself).
    if (lockFd >= 0) ::flock(lockFd, LOCK_UN);
}

}  // namespace sorvinta
