// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The music folder is the folder of the name the program was started by, when that name
// leads to the program itself (a link in a music folder to the installed program); any other
// start name, none, or one under /proc, gives the program file's own folder. It is fixed at its
// first use, and the package's and the system's folders are none.

#include "startup/music_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "testkit/temp_dir.h"

namespace sorvinta::testing {
namespace {

namespace fs = std::filesystem;

QByteArray bytes(const fs::path& p) {
    return QByteArray::fromStdString(p.string());
}

TEST(MusicFolder, IsTheFolderOfTheStartNameWhenItLeadsToTheProgram) {
    testkit::TempDir tmp("sorvinta-app-folder");
    const fs::path base = fs::canonical(tmp.path());
    const fs::path own = fs::canonical("/proc/self/exe");
    const fs::path music = base / "My Music", other = base / "other";
    fs::create_directories(music);
    fs::create_directories(other);
    fs::create_symlink(own, music / "sorvinta");
    fs::create_symlink("My Music", base / "music-link");  // a folder reached through a link
    fs::create_symlink("/bin/sh", other / "sorvinta");    // a link to another program

    const fs::path cwd = fs::current_path();
    fs::current_path(base);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (music.string() + ":/usr/bin").c_str(), 1);

    const struct {
        std::string startName;
        fs::path folder;
        QByteArray program;  // empty: the program file's own path
    } cases[] = {
        {(music / "sorvinta").string(), music, bytes(music / "sorvinta")},
        {"My Music/sorvinta", music, bytes(base / "My Music/sorvinta")},
        {"music-link/sorvinta", music, bytes(base / "music-link/sorvinta")},
        {"sorvinta", music, bytes(music / "sorvinta")},  // found on PATH, as a shell does
        {(other / "sorvinta").string(), own.parent_path(), {}},
        {"no/such/file", own.parent_path(), {}},
        {"", own.parent_path(), {}},
        {"/proc/self/exe", own.parent_path(), {}},  // a process's own files are no folder
        {"../../proc/self/exe", own.parent_path(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startName);
        noteStartName(c.startName.c_str());
        EXPECT_EQ(musicFolderPath().toStdString(), c.folder.string());
        EXPECT_EQ(programPath().toStdString(),
                  (c.program.isEmpty() ? bytes(own) : c.program).toStdString());
        // The descriptor holds the folder named.
        struct stat held {
        }, named{};
        ASSERT_EQ(::fstat(musicFolderFd(), &held), 0);
        ASSERT_EQ(::stat(c.folder.c_str(), &named), 0);
        EXPECT_EQ(held.st_ino, named.st_ino);
    }
    noteStartName(nullptr);
    EXPECT_EQ(musicFolderPath().toStdString(), own.parent_path().string());

    ::setenv("PATH", path.c_str(), 1);
    fs::current_path(cwd);
}

// Once fixed, the folder stays the one first opened, whatever the start name's link names later.
TEST(MusicFolder, IsFixedAtItsFirstUse) {
    testkit::TempDir tmp("sorvinta-app-folder");
    const fs::path base = fs::canonical(tmp.path());
    fs::create_directories(base / "a");
    fs::create_directories(base / "b");
    fs::create_symlink(fs::canonical("/proc/self/exe"), base / "a/sorvinta");
    fs::create_symlink(fs::canonical("/proc/self/exe"), base / "b/sorvinta");
    fs::create_directory_symlink("a", base / "music");
    noteStartName((base / "music/sorvinta").c_str());
    EXPECT_EQ(musicFolderPath().toStdString(), (base / "a").string());
    const int fd = musicFolderFd();
    fs::remove(base / "music");
    fs::create_directory_symlink("b", base / "music");
    fs::rename(base / "a", base / "a-renamed");
    EXPECT_EQ(musicFolderPath().toStdString(), (base / "a").string());
    EXPECT_EQ(musicFolderFd(), fd);
    struct stat held {
    }, renamed{};
    ASSERT_EQ(::fstat(fd, &held), 0);
    ASSERT_EQ(::stat((base / "a-renamed").c_str(), &renamed), 0);
    EXPECT_EQ(held.st_ino, renamed.st_ino);
    noteStartName(nullptr);
}

// Runs `body` in a child as a user who is not root where the test runs as root (nobody), as
// itself otherwise; gives what `body` returned, or -1.
int asUser(bool dropRoot, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (dropRoot && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(255);
        ::_exit(body() & 0xff);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The package's own folder and the system's folders are no music folders; a folder of the
// user's is, root's own writable one included.
TEST(MusicFolder, ThePackagesAndTheSystemsFoldersAreNoMusicFolders) {
    testkit::TempDir tmp("sorvinta-app-folder");
    const fs::path base = fs::canonical(tmp.path());
    ::chmod(base.c_str(), 0755);
    const fs::path music = base / "music", package = base / "package", system = base / "system";
    for (const fs::path& p : {music, package, system}) fs::create_directories(p);
    ::chmod(system.c_str(), 0555);  // owned by whoever runs the test: root in CI
    const QByteArray packagePath = bytes(package);
    const bool root = ::geteuid() == 0;
    const struct {
        fs::path folder;
        bool asOtherUser;  // run as nobody (root only)
        FolderRefusal expected;
    } cases[] = {
        {music, false, FolderRefusal::None},
        {package, false, FolderRefusal::PackageFolder},
        {package, true, FolderRefusal::PackageFolder},
        {system, false, FolderRefusal::None},  // root's own (root writes it), or the user's own
        {system, true, root ? FolderRefusal::SystemFolder : FolderRefusal::None},
        {fs::path("/usr/bin"), true, FolderRefusal::SystemFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string() + (c.asOtherUser ? " as another user" : ""));
        const int got = asUser(c.asOtherUser, [&] {
            const int fd = ::open(c.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            return int(judgeMusicFolder(fd, packagePath));
        });
        EXPECT_EQ(got, int(c.expected));
    }
}

}  // namespace
}  // namespace sorvinta::testing
