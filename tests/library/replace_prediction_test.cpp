// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The start-up's forecast of the close's write: it must say what replaceFile will really do, in
// a folder that takes no new file (as a user, not root), on a read-only mount and on a full
// file system. The mounts need root: without it those cases are skipped.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <functional>

#include "library/file_replace.h"
#include "library/folder_handle.h"
#include "temp_tree.h"

using sorvinta::FolderHandle;
using sorvinta::foretellReplace;
using sorvinta::replaceFile;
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
        EXPECT_EQ(foretellReplace(FolderHandle(t.root()).fd(), "muini.dat", 16, mode).number(), 0);
    EXPECT_EQ(contents(t.root()), QStringList{"muini.dat"});
    EXPECT_EQ(readFile(t.at("muini.dat")), "1,2\r\n");
    // A folder that did not open: nothing to write into.
    EXPECT_EQ(foretellReplace(FolderHandle(t.at("missing")).fd(), "muini.dat", 16).number(), EBADF);
}

// In a folder that takes no new file, only a regular file of the user's own is rewritten in
// place: never one reached through a link (another user's link into the user's files), another
// user's file, or a FIFO.
TEST(ReplacePrediction, AFolderThatTakesNoNewFileAsTheUserSeesIt) {
    enum class There { Nothing, OwnFile, OwnReadOnlyFile, OthersFile, LinkToOwnFile, Fifo };
    struct Case {
        const char* name;
        There there;
        WhenFolderIsReadOnly mode;
        int expected;
    };
    const Case cases[] = {
        {"own writable file, rewritten in place", There::OwnFile,
         WhenFolderIsReadOnly::WriteInPlace, 0},
        {"own writable file, no writing in place", There::OwnFile, WhenFolderIsReadOnly::Fail,
         EACCES},
        {"own read-only file", There::OwnReadOnlyFile, WhenFolderIsReadOnly::WriteInPlace, EACCES},
        {"another user's writable file", There::OthersFile, WhenFolderIsReadOnly::WriteInPlace,
         EACCES},
        {"a link to a writable file of the user's", There::LinkToOwnFile,
         WhenFolderIsReadOnly::WriteInPlace, EACCES},
        {"a FIFO of the user's", There::Fifo, WhenFolderIsReadOnly::WriteInPlace, EEXIST},
        {"no file", There::Nothing, WhenFolderIsReadOnly::WriteInPlace, EACCES},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.there == There::OthersFile && !root) continue;  // needs a file of another user's
        TempTree t;
        ASSERT_EQ(::chmod(t.root().constData(), 0755), 0);  // the user reaches the folder
        t.folder("app");
        const QByteArray app = t.at("app");
        const QByteArray file =
            c.there == There::LinkToOwnFile ? t.at("own") : t.at("app/muini.dat");
        const bool regular = c.there != There::Nothing && c.there != There::Fifo;
        // As root the user is nobody: the user's own files are given to nobody.
        const uid_t owner = c.there == There::OthersFile ? 0 : root ? kNobody : ::geteuid();
        if (regular) {
            t.file(c.there == There::LinkToOwnFile ? "own" : "app/muini.dat", "1,2\r\n");
            ASSERT_EQ(::chmod(file.constData(), c.there == There::OwnReadOnlyFile ? 0444 : 0666),
                      0);
        }
        if (c.there == There::LinkToOwnFile) t.link(file, "app/muini.dat");
        if (c.there == There::Fifo) {
            ASSERT_EQ(::mkfifo(file.constData(), 0666), 0);
        }
        if (c.there != There::Nothing) {
            ASSERT_EQ(::lchown(file.constData(), owner, gid_t(-1)), 0);
        }
        ASSERT_EQ(::chmod(app.constData(), 0555), 0);
        // The forecast, then the real write: both as the user, and they agree.
        const int predicted = asUser([&] {
            return foretellReplace(FolderHandle(app).fd(), "muini.dat", 16, c.mode).number();
        });
        const int real = asUser([&] {
            return replaceFile(FolderHandle(app).fd(), "muini.dat", "2,3\r\n", c.mode).number();
        });
        ::chmod(app.constData(), 0755);
        EXPECT_EQ(predicted, c.expected);
        EXPECT_EQ(real, c.expected);
        if (regular) {
            EXPECT_EQ(readFile(file), QByteArray(c.expected == 0 ? "2,3\r\n" : "1,2\r\n"));
        }
    }
}

// In a folder that takes a new file, "muini.dat" as a link is replaced by a regular file and
// its target stays as it was; in its place a folder, a FIFO or a device is left alone and
// nothing is written.
TEST(ReplacePrediction, AWritableFolderReplacesALinkAndNothingButAFileOrALink) {
    enum class There { Link, Folder, Fifo, Device };
    const struct {
        const char* name;
        There there;
        int expected;
    } cases[] = {
        {"link", There::Link, 0},
        {"folder", There::Folder, EISDIR},
        {"FIFO", There::Fifo, EEXIST},
        {"device", There::Device, EEXIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree t;
        t.folder("app");
        t.file("target", "keep");
        const QByteArray at = t.at("app/muini.dat");
        switch (c.there) {
            case There::Link:
                t.link(t.at("target"), "app/muini.dat");
                break;
            case There::Folder:
                t.folder("app/muini.dat");
                break;
            case There::Fifo:
                ASSERT_EQ(::mkfifo(at.constData(), 0644), 0);
                break;
            case There::Device:  // a device node needs root
                if (::mknod(at.constData(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) continue;
                break;
        }
        const FolderHandle app(t.at("app"));
        EXPECT_EQ(foretellReplace(app.fd(), "muini.dat", 16).number(), c.expected);
        EXPECT_EQ(replaceFile(app.fd(), "muini.dat", "2,3\r\n").number(), c.expected);
        EXPECT_EQ(readFile(t.at("target")), "keep");
        struct stat st {};
        ASSERT_EQ(::lstat(at.constData(), &st), 0);
        if (c.expected == 0) {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(readFile(at), "2,3\r\n");
        }
        EXPECT_EQ(contents(t.at("app")), QStringList{"muini.dat"});  // no temporary left
    }
}

TEST(ReplacePrediction, AReadOnlyMountFailsEvenWithAWritableFile) {
    TempTree t;
    t.folder("app");
    t.file("app/muini.dat", "1,2\r\n");
    ASSERT_EQ(::chmod(t.at("app/muini.dat").constData(), 0666), 0);
    const Mount readOnly(t.at("app"), nullptr, nullptr, true);
    if (!readOnly.made) GTEST_SKIP() << "cannot make a read-only mount here (needs root)";
    EXPECT_EQ(foretellReplace(FolderHandle(t.at("app")).fd(), "muini.dat", 16,
                              WhenFolderIsReadOnly::WriteInPlace)
                  .number(),
              EROFS);
    EXPECT_EQ(replaceFile(FolderHandle(t.at("app")).fd(), "muini.dat", "2,3\r\n",
                          WhenFolderIsReadOnly::WriteInPlace)
                  .number(),
              EROFS);
}

// The folder's file system unmounted lazily while the program holds the folder: the write
// fails and says so, and nothing lands in the bare folder left at the mount point.
TEST(ReplacePrediction, AFolderWhoseShareWasUnmountedTakesNothing) {
    TempTree t;
    t.folder("app");
    Mount share(t.at("app"), "tmpfs", "size=64k");
    if (!share.made) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const FolderHandle app(t.at("app"));
    ASSERT_EQ(replaceFile(app.fd(), "muini.dat", "1,2\r\n").number(), 0);
    ASSERT_EQ(::umount2(t.at("app").constData(), MNT_DETACH), 0);
    share.made = false;
    EXPECT_EQ(foretellReplace(app.fd(), "muini.dat", 16).number(), ENODEV);
    EXPECT_EQ(
        replaceFile(app.fd(), "muini.dat", "2,3\r\n", WhenFolderIsReadOnly::WriteInPlace).number(),
        ENODEV);
    EXPECT_TRUE(contents(t.at("app")).isEmpty());
}

// What the mount list can tell: a folder whose mount has left the list is detached, unless the
// list lacks the root's own mount too (a chroot whose root is a plain folder lists only the
// mounts inside it, so every save there would fail for nothing).
TEST(ReplacePrediction, TheMountListTellsADetachedFolderOnlyWhereItListsTheRoot) {
    const QByteArray host =
        "21 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "37 21 0:33 / /mnt/share rw - fuse.share share rw\n";
    const QByteArray chroot =
        "40 39 0:5 / /proc rw - proc proc rw\n"
        "41 39 0:6 / /dev rw - devtmpfs udev rw\n";
    struct Case {
        const char* what;
        QByteArray list;
        long long folder, root;
        int want;
    } cases[] = {
        {"a folder on the root's file system", host, 21, 21, 0},
        {"a folder on a listed share", host, 37, 21, 0},
        {"a folder whose share was unmounted", host, 52, 21, ENODEV},
        {"a chroot whose root is no mount point", chroot, 21, 21, 0},
        {"no list", QByteArray(), 52, 21, 0},
        {"no mount id", host, -1, 21, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sorvinta::folderDetachedIn(c.list, c.folder, c.root), c.want) << c.what;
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
    EXPECT_EQ(foretellReplace(FolderHandle(t.at("app")).fd(), "muini.dat", 16,
                              WhenFolderIsReadOnly::WriteInPlace)
                  .number(),
              ENOSPC);
    EXPECT_EQ(replaceFile(FolderHandle(t.at("app")).fd(), "muini.dat", "2,3\r\n",
                          WhenFolderIsReadOnly::WriteInPlace)
                  .number(),
              ENOSPC);
    EXPECT_EQ(readFile(t.at("app/muini.dat")), "1,2\r\n");
    EXPECT_EQ(contents(t.at("app")), (QStringList{"filler", "muini.dat"}));
}

}  // namespace
