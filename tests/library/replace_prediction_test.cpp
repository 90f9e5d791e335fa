// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The start-up's forecast of the close's write: it must say what replaceFile will really do, in
// a folder that takes no new file (as a user, not root), on a read-only mount and on a full
// file system. The mounts need root: without it those cases are skipped.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <functional>

#include "library/file_replace.h"
#include "temp_tree.h"

using sorvinta::predictReplaceFailure;
using sorvinta::replaceFileErrno;
using sorvinta::WhenFolderIsReadOnly;

namespace {

constexpr uid_t kNobody = 65534;

QStringList contents(const QByteArray& folder) {
    return QDir(QFile::decodeName(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// Runs `body` as a user who is not root (root writes everywhere): in a child that drops to
// nobody when the test runs as root. Gives what `body` returned (0..255), or -1.
int asUser(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(255);
        ::_exit(body() & 0xff);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A mount over a folder of a TempTree for the life of the object; `made` is false where the
// test may not mount (not root).
struct Mount {
    Mount(const QByteArray& at, const char* type, const char* options, bool bindReadOnly = false)
        : at_(at) {
        if (bindReadOnly)
            made = ::mount(at.constData(), at.constData(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr) == 0;
        else
            made = ::mount(type, at.constData(), type, 0, options) == 0;
    }
    ~Mount() {
        if (made) ::umount2(at_.constData(), MNT_DETACH);
    }
    QByteArray at_;
    bool made = false;
};

TEST(ReplacePrediction, AWritableFolderTakesTheWriteAndKeepsNothingOfTheLook) {
    TempTree t;
    t.file("muini.dat", "1,2\r\n");
    for (const auto mode : {WhenFolderIsReadOnly::Fail, WhenFolderIsReadOnly::WriteInPlace})
        EXPECT_EQ(predictReplaceFailure(t.root(), "muini.dat", 16, mode), 0);
    EXPECT_EQ(contents(t.root()), QStringList{"muini.dat"});
    EXPECT_EQ(readFile(t.at("muini.dat")), "1,2\r\n");
    EXPECT_EQ(predictReplaceFailure(t.at("missing"), "muini.dat", 16), ENOENT);
}

TEST(ReplacePrediction, AFolderThatTakesNoNewFileAsTheUserSeesIt) {
    struct Case {
        const char* name;
        bool fileThere;
        bool fileWritable;
        WhenFolderIsReadOnly mode;
        int expected;
    };
    const Case cases[] = {
        {"writable file, rewritten in place", true, true, WhenFolderIsReadOnly::WriteInPlace, 0},
        {"writable file, no writing in place", true, true, WhenFolderIsReadOnly::Fail, EACCES},
        {"read-only file", true, false, WhenFolderIsReadOnly::WriteInPlace, EACCES},
        {"no file", false, false, WhenFolderIsReadOnly::WriteInPlace, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree t;
        ASSERT_EQ(::chmod(t.root().constData(), 0755), 0);  // the user reaches the folder
        t.folder("app");
        const QByteArray app = t.at("app");
        if (c.fileThere) {
            t.file("app/muini.dat", "1,2\r\n");
            ASSERT_EQ(::chmod(t.at("app/muini.dat").constData(), c.fileWritable ? 0666 : 0444), 0);
        }
        ASSERT_EQ(::chmod(app.constData(), 0555), 0);
        // The forecast, then the real write: both as the user, and they agree.
        const int predicted =
            asUser([&] { return predictReplaceFailure(app, "muini.dat", 16, c.mode); });
        const int real =
            asUser([&] { return replaceFileErrno(app, "muini.dat", "2,3\r\n", c.mode); });
        ::chmod(app.constData(), 0755);
        EXPECT_EQ(predicted, c.expected);
        EXPECT_EQ(real, c.expected);
        if (c.fileThere) {
            EXPECT_EQ(readFile(t.at("app/muini.dat")),
                      QByteArray(c.expected == 0 ? "2,3\r\n" : "1,2\r\n"));
        }
    }
}

TEST(ReplacePrediction, AReadOnlyMountFailsEvenWithAWritableFile) {
    TempTree t;
    t.folder("app");
    t.file("app/muini.dat", "1,2\r\n");
    ASSERT_EQ(::chmod(t.at("app/muini.dat").constData(), 0666), 0);
    const Mount readOnly(t.at("app"), nullptr, nullptr, true);
    if (!readOnly.made) GTEST_SKIP() << "cannot make a read-only mount here (needs root)";
    EXPECT_EQ(
        predictReplaceFailure(t.at("app"), "muini.dat", 16, WhenFolderIsReadOnly::WriteInPlace),
        EROFS);
    EXPECT_EQ(
        replaceFileErrno(t.at("app"), "muini.dat", "2,3\r\n", WhenFolderIsReadOnly::WriteInPlace),
        EROFS);
}

TEST(ReplacePrediction, AFullFileSystemIsForetold) {
    TempTree t;
    t.folder("app");
    const Mount small(t.at("app"), "tmpfs", "size=64k");
    if (!small.made) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    t.file("app/muini.dat", "1,2\r\n");
    // Fill it up.
    const int fd = ::open(t.at("app/filler").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    ::close(fd);
    EXPECT_EQ(
        predictReplaceFailure(t.at("app"), "muini.dat", 16, WhenFolderIsReadOnly::WriteInPlace),
        ENOSPC);
    EXPECT_EQ(
        replaceFileErrno(t.at("app"), "muini.dat", "2,3\r\n", WhenFolderIsReadOnly::WriteInPlace),
        ENOSPC);
    EXPECT_EQ(readFile(t.at("app/muini.dat")), "1,2\r\n");
    EXPECT_EQ(contents(t.at("app")), (QStringList{"filler", "muini.dat"}));
}

}  // namespace
