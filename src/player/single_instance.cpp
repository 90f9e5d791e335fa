// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "player/single_instance.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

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

bool claimSingleInstance() {
    // /proc/self/exe opens the program file itself, wherever it was started from.
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {  // fd stays open: the lock lives on
        lockFd = fd;
        static const bool registered = ::pthread_atfork(nullptr, nullptr, &dropLockInChild) == 0;
        (void)registered;
        return true;
    }
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return !heldElsewhere;
}

}  // namespace sorvinta
