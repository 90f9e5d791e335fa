// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program in a real window (under Xvfb), with the real sound layer playing into its
// silent output. The test follows what it plays through the command trace on its standard
// error, works its buttons, menu and combo box with xdotool, and closes it as a window manager
// would. Waits are generous and on trace lines, never on timings.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <functional>

#include "run_tool.h"
#include "testkit/media_fixtures.h"
#include "testkit/program_folder.h"
#include "testkit/traced_program.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWaitMs = 30000;

// The running program and the trace lines it has written so far.
struct Program : testkit::TracedProgram {
    explicit Program(const QString& file, const QStringList& args = {})
        : TracedProgram(file, args, testkit::silentOutputEnvironment()) {}
};

using testsupport::run;

using testkit::elementOf;

class EndToEnd : public ::testing::Test, public testkit::ProgramFolder {
  protected:
    EndToEnd() : ProgramFolder({"a/t1.wav", "a/t2.mp3", "b/t3.mid", "b/t4.mp2"}) {}
    void SetUp() override {
        ASSERT_FALSE(root.empty());
        fs::create_directory(root / "a");
        fs::create_directory(root / "b");
        std::string error;
        ASSERT_TRUE(testkit::writeTone(root / "a" / "t1.wav", testkit::Encoding::Wav, 1.0, error))
            << error;
        ASSERT_TRUE(testkit::writeTone(root / "a" / "t2.mp3", testkit::Encoding::Mp3, 1.5, error))
            << error;
        ASSERT_TRUE(testkit::writeMidi(root / "b" / "t3.mid", testkit::melody(1.5)));
        ASSERT_TRUE(testkit::writeTone(root / "b" / "t4.mp2", testkit::Encoding::Mp2, 1.0, error))
            << error;
        ASSERT_TRUE(copyProgram(SORVINTA_PROGRAM));
        // Sequential order from track 0: the first track is 2.
        testkit::writeBytes(root / "muini.dat", "1,0\r\n");
    }

    static int nextOf(int n, int order) { return order == 1 ? n % 4 + 1 : (n + 2) % 4 + 1; }
};

TEST_F(EndToEnd, PlaysThroughAndAnswersTheControls) {
    Program player(program);
    qsizetype at = player.waitForPrefix(0, "play " + element(2));
    ASSERT_GE(at, 0) << "the first track did not start";
    // The next three tracks, one after the other without end.
    for (int n : {3, 4, 1}) {
        at = player.waitForPrefix(at, "Open " + element(n));
        ASSERT_GE(at, 0) << "no advance to track " << n;
        at = player.waitForPrefix(at, "play " + element(n));
        ASSERT_GE(at, 0);
    }

    // A second copy of the same program file ends at once and touches nothing.
    {
        Program second(program);
        ASSERT_TRUE(second.process.waitForFinished(kWaitMs));
        EXPECT_EQ(second.process.exitCode(), 0);
        second.collect();
        EXPECT_TRUE(second.lines.isEmpty());
        EXPECT_EQ(testkit::readBytes(root / "muini.dat"), "1,0\r\n");
        EXPECT_EQ(player.process.state(), QProcess::Running);
    }

    const QByteArray window =
        run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Sorvinta"})
            .split('\n')
            .first();
    ASSERT_FALSE(window.isEmpty());
    // The client area is the bottom 64 px of the window; the menu bar is above it.
    const QByteArray geometry = run("xdotool", {"getwindowgeometry", "--shell", window});
    int height = 0;
    for (const QByteArray& l : geometry.split('\n'))
        if (l.startsWith("HEIGHT=")) height = l.mid(7).toInt();
    ASSERT_GT(height, 64);
    const int top = height - 64;
    auto click = [&](int x, int y) {
        run("xdotool", {"mousemove", "--window", window, QString::number(x),
                        QString::number(top + y), "click", "1"});
    };
    auto menuItem = [&](int downs) {  // opens "メニュー" and chooses the item
        run("xdotool",
            {"mousemove", "--window", window, "20", QString::number(top / 2), "click", "1"});
        QThread::msleep(300);
        QStringList keys = {"key", "--delay", "100"};
        for (int i = 0; i < downs; ++i) keys << "Down";
        run("xdotool", keys << "Return");
    };
    // The track the first "stop " from `from` on was sent for, and the track opened after it.
    auto stopAndNext = [&](qsizetype from, int* stopped, int* opened) {
        qsizetype s = player.waitForPrefix(from, "stop ");
        ASSERT_GE(s, 0) << "no stop";
        *stopped = trackOf(elementOf(player.lines[s]));
        qsizetype o = player.waitForPrefix(s, "Open ");
        ASSERT_GE(o, 0) << "no advance after the stop";
        *opened = trackOf(elementOf(player.lines[o]));
        at = o;
    };
    int stopped = 0, opened = 0;

    // ">>": the track after the one it stopped.
    click(544 + 56, 24 + 12);
    stopAndNext(at, &stopped, &opened);
    EXPECT_EQ(opened, nextOf(stopped, 1));

    // "| |" pauses (the last scanned file is an mp2): nothing advances; ">" resumes.
    player.collect();
    qsizetype mark = player.lines.size();
    click(320 + 56, 24 + 12);
    qsizetype p = player.waitForPrefix(mark, "pause ");
    ASSERT_GE(p, 0);
    const QByteArray pausedElement = elementOf(player.lines[p]);
    EXPECT_EQ(player.waitForPrefix(p, "Open ", 3000), -1) << "advanced while paused";
    player.collect();
    mark = player.lines.size();
    click(432 + 56, 24 + 12);
    ASSERT_GE(player.waitForPrefix(mark, "play " + pausedElement), 0);
    at = player.waitForPrefix(mark, "Open ");  // it plays on to the next track
    ASSERT_GE(at, 0);

    // The menu: "最初から順番に再生" lands on track 2, "最後から逆順に再生" on track 3.
    player.collect();
    menuItem(2);
    stopAndNext(player.lines.size(), &stopped, &opened);
    EXPECT_EQ(opened, 2);
    player.collect();
    menuItem(3);
    stopAndNext(player.lines.size(), &stopped, &opened);
    EXPECT_EQ(opened, 3);
    // Reverse order plays on downwards.
    at = player.waitForPrefix(at + 1, "Open ");
    ASSERT_GE(at, 0);
    EXPECT_EQ(trackOf(elementOf(player.lines[at])), 2);

    // Typing a name into the combo box: sequential order from the next track on.
    click(40, 24 + 10);
    run("xdotool", {"key", "ctrl+a"});
    run("xdotool", {"type", "--delay", "100", "順番"});
    QThread::msleep(500);
    click(544 + 56, 24 + 12);
    stopAndNext(player.lines.size(), &stopped, &opened);
    EXPECT_EQ(opened, nextOf(stopped, 1));

    // The list export writes four records.
    menuItem(4);
    const fs::path list = root / "list.csv";
    for (int i = 0; i < 100 && !fs::exists(list); ++i) QThread::msleep(100);
    EXPECT_EQ(testkit::readBytes(list),
              "1,\"\\a\\t1.wav\r\"\r\n2,\"\\a\\t2.mp3\r\"\r\n3,\"\\b\\t3.mid\r\"\r\n"
              "4,\"\\b\\t4.mp2\r\"\r\n");

    // Closing the window as a window manager does: stop, close, settings, end.
    player.collect();
    mark = player.lines.size();
    run(QStringLiteral(WM_CLOSE_PROGRAM), {window});
    ASSERT_TRUE(player.process.waitForFinished(kWaitMs));
    EXPECT_EQ(player.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.process.exitCode(), 0);
    player.collect();
    ASSERT_GE(player.lines.size(), mark + 2);
    const QByteArray last = elementOf(player.lines.last());
    EXPECT_TRUE(player.lines[player.lines.size() - 2].startsWith("stop " + last));
    EXPECT_TRUE(player.lines.last().startsWith("close " + last));
    // The saved track is the one playing at the end (the cursor), in sequential order.
    EXPECT_EQ(testkit::readBytes(root / "muini.dat"),
              "1," + std::to_string(trackOf(last)) + "\r\n");
}

}  // namespace
