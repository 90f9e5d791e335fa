// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The lock that keeps a second copy of the program from starting for the same music folder.

#include "startup/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <csignal>

#include "startup/music_folder.h"

namespace sorvinta::testing {
namespace {

// True if a claim of the music folder's lock through a descriptor of its own, as a second
// start of the program makes, is refused.
bool lockRefusedToASecondStart() {
    const QByteArray folder = musicFolderPath();
    const int fd = ::open(folder.isEmpty() ? "/" : folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool refused = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return refused;
}

// The lock on the music folder (here the test program's) is the process's own: a second
// claim is refused while it lives, and a child forked without an exec, as a library's helper that
// hangs before its exec, holds no descriptor on the folder, so it cannot keep the lock alive
// after the program has ended.
TEST(FolderLock, StaysWithTheProcessAndNotItsForkedChildren) {
    ASSERT_TRUE(claimFolderLock());
    EXPECT_TRUE(lockRefusedToASecondStart()) << "a second claim of a held lock";

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // only async-signal-safe calls here
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // the child is past its fork()
    ::close(ready[0]);

    const QString folder = QFile::decodeName(musicFolderPath());
    QStringList held;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(child);
    const auto all = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& fd : QDir(fds).entryInfoList(all))
        if (fd.symLinkTarget() == folder) held << fd.fileName();
    EXPECT_TRUE(held.isEmpty()) << "the child holds the music folder as fd "
                                << held.join(' ').toStdString();
    EXPECT_TRUE(lockRefusedToASecondStart()) << "the lock went with the child's close";

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace sorvinta::testing
