// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program (under Xvfb, silent output) and the folder it plays, as other users and
// links make it: a shared folder of another user's whose "muini.dat" links into the user's own
// files, a start name whose folder link is swapped back and forth during start-up, start names
// that lead nowhere sensible, and a folder of the system's. Users are made for the test
// (useradd, as root; skipped otherwise) and removed afterwards.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "testkit/media_fixtures.h"
#include "testkit/temp_dir.h"
#include "testkit/traced_program.h"

namespace {

namespace fs = std::filesystem;
using testkit::TracedProgram;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(testkit::kProgramWaitMs) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

// A user made for the test, removed with the object; `made` is false where none can be made.
struct TestUser {
    explicit TestUser(const std::string& role)
        : name("sorvt-" + role + "-" + std::to_string(::getpid() % 100000)) {
        if (::geteuid() != 0) return;
        run("userdel", {QString::fromStdString(name)});  // a leftover of a killed run
        if (!run("useradd", {"--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin",
                             QString::fromStdString(name)}))
            return;
        const passwd* pw = ::getpwnam(name.c_str());
        if (!pw) return;
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        made = true;
    }
    ~TestUser() {
        if (made) run("userdel", {QString::fromStdString(name)});
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    // setpriv's arguments that run `program` as this user (it execs: the pid stays the program's).
    QStringList runs(const QString& program) const {
        return {"--reuid=" + QString::number(uid), "--regid=" + QString::number(gid),
                "--clear-groups", "--", program};
    }
    // The environment of a start as this user: its own home, no session bus of anyone's.
    QProcessEnvironment environment(const fs::path& home) const {
        QProcessEnvironment env = testkit::silentOutputEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("USER", QString::fromStdString(name));
        env.remove("XDG_RUNTIME_DIR");
        return env;
    }

    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    bool made = false;
};

void own(const fs::path& path, uid_t uid, gid_t gid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
}

// The window of the program with `pid` once shown and titled, or empty.
QByteArray windowOf(TracedProgram& program) {
    return program
        .runBeside("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                               QString::number(program.process.processId()), "--name", "^Sorvinta"})
        .split('\n')
        .first();
}

// The path of the first track played, from the trace; empty if none played.
QByteArray firstPlayed(TracedProgram& program) {
    const qsizetype at = program.waitForPrefix(0, "play \"");
    return at < 0 ? QByteArray() : testkit::elementOf(program.lines[at]).mid(1).chopped(1);
}

bool writeTrack(const fs::path& path) {
    std::string error;
    fs::create_directories(path.parent_path());
    return testkit::writeTone(path, testkit::Encoding::Wav, 5.0, error);
}

// Another user's shared folder (mode 755: the user may read it, not write it) with a copy of
// the program and a "muini.dat" that its owner made a link to a file of the user's own. The user
// starts that folder's program and ends it by a close of the window, then by SIGTERM: the
// user's file stays byte for byte as it was, and the program says that the place is not saved.
TEST(MusicFolder, AnotherUsersLinkNeverGetsTheUsersFileWritten) {
    TestUser owner("own"), user("use");
    if (!owner.made || !user.made) GTEST_SKIP() << "cannot add users here (needs root, useradd)";
    testkit::TempDir tmp("sorvinta-shared");
    const fs::path base = tmp.path();
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    const fs::path home = base / "home", shared = base / "shared";
    fs::create_directories(home);
    own(home, user.uid, user.gid);
    const fs::path precious = home / "notes.txt";
    const std::string content = "the user's own notes\n";
    ASSERT_TRUE(testkit::writeBytes(precious, content));
    ASSERT_EQ(::chmod(precious.c_str(), 0644), 0);
    own(precious, user.uid, user.gid);

    ASSERT_TRUE(writeTrack(shared / "a" / "one.wav"));
    fs::copy_file(SORVINTA_PROGRAM, shared / "sorvinta");
    fs::create_symlink(precious, shared / "muini.dat");
    for (const fs::path& p : {shared, shared / "a", shared / "a" / "one.wav", shared / "sorvinta",
                              shared / "muini.dat"})
        own(p, owner.uid, owner.gid);
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((shared / "a").c_str(), 0755), 0);

    const QString program = QString::fromStdString((shared / "sorvinta").string());
    for (const bool byClose : {true, false}) {
        SCOPED_TRACE(byClose ? "closed" : "SIGTERM");
        TracedProgram player("setpriv", user.runs(program), user.environment(home));
        const QByteArray played = firstPlayed(player);
        ASSERT_EQ(played.toStdString(), (shared / "a" / "one.wav").string())
            << player.all.toStdString();
        if (byClose) {
            const QByteArray window = windowOf(player);
            ASSERT_FALSE(window.isEmpty()) << player.all.toStdString();
            player.runBeside(QStringLiteral(WM_CLOSE_PROGRAM), {QString::fromLatin1(window)});
        } else {
            ASSERT_TRUE(player.send(SIGTERM));
        }
        ASSERT_TRUE(player.finish()) << player.all.toStdString();
        EXPECT_EQ(player.process.exitCode(), 1);  // the place could not be saved
        EXPECT_TRUE(player.all.contains("muini.dat cannot be written")) << player.all.toStdString();
        EXPECT_EQ(readAll(precious), content);
        EXPECT_TRUE(fs::is_symlink(shared / "muini.dat"));
    }
}

// The start name's folder is a link that another process swaps between two music folders all
// through twenty starts: each run locks, plays and saves one and the same folder.
TEST(MusicFolder, ALinkSwappedDuringStartUpNeverSplitsTheFolder) {
    testkit::TempDir tmp("sorvinta-swap");
    const fs::path base = fs::canonical(tmp.path());
    const fs::path folders[] = {base / "A", base / "B"};
    for (const fs::path& f : folders) {
        ASSERT_TRUE(writeTrack(f / "m" / ("in-" + f.filename().string() + ".wav")));
        fs::create_symlink(SORVINTA_PROGRAM, f / "sorvinta");
    }
    const fs::path link = base / "music";
    fs::create_directory_symlink("A", link);
    std::atomic<bool> swapping{true};
    std::thread swapper([&] {
        for (int i = 0; swapping; ++i) {
            const fs::path fresh = base / "music.new";
            std::error_code ec;
            fs::remove(fresh, ec);
            fs::create_directory_symlink(i % 2 ? "A" : "B", fresh, ec);
            fs::rename(fresh, link, ec);  // one step: the name always leads somewhere
        }
    });
    const QString program = QString::fromStdString((link / "sorvinta").string());
    for (int start = 0; start < 20; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        for (const fs::path& f : folders) fs::remove(f / "muini.dat");
        TracedProgram player(program, {}, testkit::silentOutputEnvironment());
        const QByteArray played = firstPlayed(player);
        ASSERT_FALSE(played.isEmpty()) << player.all.toStdString();
        const fs::path playedFolder = fs::path(played.toStdString()).parent_path().parent_path();
        // The folder locked is the one whose lock cannot be had beside the running program.
        int locked = 0, lockedIndex = -1;
        for (int i = 0; i < 2; ++i) {
            const int fd = ::open(folders[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ++locked;
                lockedIndex = i;
            }
            ::close(fd);
        }
        ASSERT_TRUE(player.send(SIGTERM));
        ASSERT_TRUE(player.finish()) << player.all.toStdString();
        EXPECT_EQ(player.process.exitCode(), 0) << player.all.toStdString();
        ASSERT_EQ(locked, 1);
        EXPECT_EQ(playedFolder, folders[lockedIndex]);
        EXPECT_TRUE(fs::exists(folders[lockedIndex] / "muini.dat"));
        EXPECT_FALSE(fs::exists(folders[1 - lockedIndex] / "muini.dat"));
    }
    swapping = false;
    swapper.join();
}

// The share the music folder is on is unmounted lazily while the program plays: the close
// cannot save the place and says so (status 1), and nothing is written into the bare folder
// left at the mount point.
TEST(MusicFolder, AShareUnmountedWhilePlayingTakesNothingAtTheClose) {
    testkit::TempDir tmp("sorvinta-unmount");
    const fs::path share = fs::canonical(tmp.path());
    if (::mount("tmpfs", share.c_str(), "tmpfs", 0, "size=512m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    bool mounted = true;
    struct Unmount {
        const fs::path& at;
        bool& mounted;
        ~Unmount() {
            if (mounted) ::umount2(at.c_str(), MNT_DETACH);
        }
    } unmount{share, mounted};
    ASSERT_TRUE(writeTrack(share / "a" / "one.wav"));
    fs::copy_file(SORVINTA_PROGRAM, share / "sorvinta");
    TracedProgram player(QString::fromStdString((share / "sorvinta").string()), {},
                         testkit::silentOutputEnvironment());
    ASSERT_FALSE(firstPlayed(player).isEmpty()) << player.all.toStdString();
    ASSERT_EQ(::umount2(share.c_str(), MNT_DETACH), 0);
    mounted = false;
    ASSERT_TRUE(player.send(SIGTERM));
    ASSERT_TRUE(player.finish()) << player.all.toStdString();
    EXPECT_EQ(player.process.exitCode(), 1) << player.all.toStdString();
    EXPECT_TRUE(player.all.contains("muini.dat")) << player.all.toStdString();
    EXPECT_TRUE(fs::is_empty(share));
}

// Start names under /proc and the empty name count as none: the program file's own folder is
// the music folder.
TEST(MusicFolder, AStartNameUnderProcOrEmptyMeansTheProgramFilesFolder) {
    testkit::TempDir tmp("sorvinta-start-name");
    const fs::path folder = fs::canonical(tmp.path());
    ASSERT_TRUE(writeTrack(folder / "a" / "one.wav"));
    fs::copy_file(SORVINTA_PROGRAM, folder / "sorvinta");
    for (const char* startName : {"/proc/self/exe", "", "/proc/self/cwd/sorvinta"}) {
        SCOPED_TRACE(std::string("start name \"") + startName + '"');
        // bash's exec -a gives the program the start name.
        TracedProgram player("bash",
                             {"-c", "cd \"$2\" && exec -a \"$1\" \"$0\"",
                              QString::fromStdString((folder / "sorvinta").string()), startName,
                              QString::fromStdString(folder.string())},
                             testkit::silentOutputEnvironment());
        EXPECT_EQ(firstPlayed(player).toStdString(), (folder / "a" / "one.wav").string())
            << player.all.toStdString();
        ASSERT_TRUE(player.send(SIGTERM));
        ASSERT_TRUE(player.finish());
        EXPECT_EQ(player.process.exitCode(), 0) << player.all.toStdString();
        EXPECT_TRUE(fs::exists(folder / "muini.dat"));
        fs::remove(folder / "muini.dat");
    }
}

// A folder of the system's (root's, not writable by the user; the installed program's own
// folder is one): the program says how to choose a music folder and ends with status 2, writing
// nothing, with a display or without.
TEST(MusicFolder, AFolderOfTheSystemsIsNoMusicFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of root's needs root to be made";
    TestUser user("sys");
    if (!user.made) GTEST_SKIP() << "cannot add a user here (useradd)";
    testkit::TempDir tmp("sorvinta-system");
    const fs::path base = tmp.path();
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    const fs::path folder = base / "lib-sorvinta";
    ASSERT_TRUE(writeTrack(folder / "a" / "one.wav"));
    fs::copy_file(SORVINTA_PROGRAM, folder / "sorvinta");
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(::chmod((folder / "a").c_str(), 0555), 0);
    const QString program = QString::fromStdString((folder / "sorvinta").string());
    for (const bool display : {true, false}) {
        SCOPED_TRACE(display ? "with a display" : "without a display");
        QProcessEnvironment env = user.environment(base);
        if (!display) env.remove("DISPLAY");
        TracedProgram player("setpriv", user.runs(program), env);
        ASSERT_TRUE(player.finish()) << player.all.toStdString();
        EXPECT_EQ(player.process.exitCode(), 2) << player.all.toStdString();
        EXPECT_EQ(player.countFrom(0, "open "), 0);
        const QByteArrayList said = player.all.trimmed().split('\n');
        ASSERT_EQ(said.size(), 1) << player.all.toStdString();
        EXPECT_TRUE(said[0].contains("not taken as a music folder")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("sorvinta-add-to-desktop")) << said[0].toStdString();
        EXPECT_EQ(said[0].contains("folder chooser"), display) << said[0].toStdString();
    }
    ::chmod(folder.c_str(), 0755);
    ::chmod((folder / "a").c_str(), 0755);
    EXPECT_FALSE(fs::exists(folder / "muini.dat"));
}

}  // namespace
