// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings file's bytes and how its items are read.

#include "playback/settings_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "library/folder_handle.h"
#include "playback/shutdown_save.h"

namespace sorvinta {
namespace {

TEST(SettingsFile, WritesOneLineOfTwoDecimalNumbers) {
    EXPECT_EQ(settingsBytes(1, 237), QByteArray("\x31\x2C\x32\x33\x37\x0D\x0A"));
    EXPECT_EQ(settingsBytes(2, -1), QByteArray("2,-1\r\n"));
    EXPECT_EQ(settingsBytes(0, 0), QByteArray("0,0\r\n"));
}

TEST(SettingsFile, ReadsTheFirstTwoItems) {
    struct Case {
        QByteArray bytes;
        int first, second;
    };
    const Case cases[] = {
        {"1,237\r\n", 1, 237},
        {"2,-4\r\n", 2, -4},
        {"1,237", 1, 237},      // no line end
        {"1\r\n5\r\n", 1, 5},   // a line break ends an item too
        {"1,5,9\r\n", 1, 5},    // only two items are read
        {" 2 , 3 \r\n", 2, 3},  // spaces around a number
        {"1,\r\n", 1, 0},       // an empty item reads as empty
        {",\r\n", 0, 0},
        {"99999999999,1\r\n", 2147483647, 1},
        // Content that is not two numbers counts as two empty items.
        {"", 0, 0},
        {"1\r\n", 0, 0},
        {"x,3\r\n", 0, 0},
        {"1,3x\r\n", 0, 0},
        {"1.5,2\r\n", 0, 0},
        {"-,2\r\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        const SettingsItems items = parseSettings(c.bytes);
        EXPECT_EQ(items.first, c.first);
        EXPECT_EQ(items.second, c.second);
    }
}

TEST(SettingsFile, LivesInAFolderWhoseNameIsNotUtf8) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/lib\xff\xfe";
    ASSERT_EQ(mkdir(folder.constData(), 0755), 0);
    EXPECT_FALSE(settingsFilePresent(FolderHandle(folder).fd()));

    ASSERT_TRUE(writeSettingsFile(FolderHandle(folder).fd(), 1, 237));
    EXPECT_TRUE(settingsFilePresent(FolderHandle(folder).fd()));
    const SettingsItems items = readSettingsFile(FolderHandle(folder).fd());
    EXPECT_EQ(items.first, 1);
    EXPECT_EQ(items.second, 237);
    ASSERT_TRUE(writeSettingsFile(FolderHandle(folder).fd(), 2,
                                  5));  // replaces, leaves no temporary file behind
    EXPECT_EQ(readSettingsFile(FolderHandle(folder).fd()).second, 5);

    // Qt cannot name this folder, so it is listed and removed by its bytes.
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.constData())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.' || std::strlen(e->d_name) > 2) names.push_back(e->d_name);
        closedir(d);
    }
    EXPECT_EQ(names, std::vector<std::string>{"muini.dat"});
    for (const std::string& name : names) unlink((folder + '/' + name.c_str()).constData());
    rmdir(folder.constData());
}

}  // namespace
}  // namespace sorvinta

namespace sorvinta {
namespace {

// The shutdown's bounded write: a folder that takes the file, and folders that answer with a
// failure, whose errno is what the user is told. (A folder that does not answer at all is a
// paused share: tests/e2e/slow_share_test.cpp.)
TEST(ShutdownSave, SavesOrSaysWhyNot) {
    QTemporaryDir dir, blocked;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray blockedFolder = QFile::encodeName(blocked.path());
    // A folder named "muini.dat" stands where the file would go: it is never replaced.
    ASSERT_EQ(::mkdir((blockedFolder + "/muini.dat").constData(), 0755), 0);
    const FolderHandle open(folder), withFolder(blockedFolder);
    ASSERT_TRUE(writeSettingsFile(open.fd(), 0, 0));
    const struct {
        const char* what;
        int folderFd;
        ShutdownSave::Outcome outcome;
        int error;
    } cases[] = {
        {"a folder that takes the file", open.fd(), ShutdownSave::Outcome::Saved, 0},
        {"a folder in its place", withFolder.fd(), ShutdownSave::Outcome::Failed, EISDIR},
        {"no folder", -1, ShutdownSave::Outcome::Failed, EBADF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ShutdownSave saved = saveSettingsWithin(c.folderFd, 2, 7, std::chrono::seconds(10));
        EXPECT_EQ(saved.outcome, c.outcome);
        EXPECT_EQ(saved.error.number, c.error);
    }
    EXPECT_EQ(readSettingsFile(open.fd()).second, 7);
    struct stat st {};
    ASSERT_EQ(::stat((blockedFolder + "/muini.dat").constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// What the shutdown is told matches what the write did to the file: a write that has not come to
// its replacing step by the limit is given up and may not replace the file; one that is
// replacing by then decides the outcome itself, if it ends within the second wait.
TEST(ShutdownSave, TheReportMatchesWhatTheWriteDid) {
    using namespace std::chrono_literals;
    using Outcome = ShutdownSave::Outcome;
    const struct {
        const char* name;
        bool atReplacingStep;  // the writer has passed its gate before the wait
        int endsWith;          // -1: it does not end by itself
        bool endsLate;         // it ends 100 ms after the wait began (the limit is 20 ms)
        Outcome outcome;
        int error;
    } cases[] = {
        {"replaced in time", true, 0, false, Outcome::Saved, 0},
        {"failed in time", false, EROFS, false, Outcome::Failed, EROFS},
        {"slow before replacing", false, -1, false, Outcome::NoAnswer, 0},
        {"slow while replacing", true, 0, true, Outcome::Saved, 0},
        {"failed while replacing, late", true, EIO, true, Outcome::Failed, EIO},
        {"stuck while replacing", true, -1, false, Outcome::NoAnswer, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRendezvous meeting;
        if (c.atReplacingStep) {
            ASSERT_TRUE(meeting.mayReplace());
        }
        if (c.endsWith >= 0 && !c.endsLate) meeting.finished(fsResultOf(c.endsWith));
        std::thread late;
        if (c.endsLate)
            late = std::thread([&meeting, &c] {
                std::this_thread::sleep_for(100ms);
                meeting.finished(fsResultOf(c.endsWith));
            });
        const ShutdownSave saved = meeting.wait(20ms, c.endsWith < 0 ? 20ms : 30s);
        if (late.joinable()) late.join();
        EXPECT_EQ(saved.outcome, c.outcome);
        EXPECT_EQ(saved.error.number, c.error);
        // A write given up before its replacing step may not take it any more.
        if (!c.atReplacingStep && c.outcome == Outcome::NoAnswer) {
            EXPECT_FALSE(meeting.mayReplace());
        }
    }
}

}  // namespace
}  // namespace sorvinta
