// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program (under Xvfb, silent output) over a library of 20000 broken files (random
// bytes named .wma) and one good 0.5 s track at its end, in sequential order. It follows the
// command trace: the first pass tries every broken file once without holding up the window (it
// is shown and titled while the pass goes on, and a close in the middle of it is honoured at
// once), and later passes try none of them again.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>

#include "testkit/media_fixtures.h"
#include "testkit/traced_program.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWaitMs = 60000;
constexpr int kBroken = 20000;

// The program with its command trace on standard error, and a close as a window manager's.
struct TracedProgram : testkit::TracedProgram {
    explicit TracedProgram(const QString& file)
        : testkit::TracedProgram(file, {}, testkit::silentOutputEnvironment()) {
        waitMs = kWaitMs;  // the first pass over 20000 files takes a while on a loaded machine
    }
    // The window once it is shown and titled (the first tick has run), or empty after waitMs.
    QByteArray findWindow() {
        return runBeside("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Sorvinta"})
            .split('\n')
            .first();
    }
    // Closes `window` as a window manager does and waits for the program to end.
    bool closeWindow(const QByteArray& window) {
        if (window.isEmpty()) return false;
        runBeside(QStringLiteral(WM_CLOSE_PROGRAM), {QString::fromLatin1(window)});
        const bool ended = process.waitForFinished(waitMs);
        collect();
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
};

class BrokenLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = fs::path(dir.path().toStdString());
        // 20 folders of 1000 broken files; the good track is the last of the library.
        QRandomGenerator random(7);
        for (int i = 0; i < kBroken; ++i) {
            const fs::path folder = root / ("b" + std::to_string(100 + i / 1000));
            if (i % 1000 == 0) fs::create_directory(folder);
            std::string bytes(size_t(64 + random.bounded(4000)), '\0');
            for (char& c : bytes) c = char(random.bounded(256));
            ASSERT_TRUE(testkit::writeBytes(folder / ("x" + std::to_string(i) + ".wma"), bytes));
        }
        fs::create_directory(root / "z");
        std::string error;
        ASSERT_TRUE(testkit::writeTone(root / "z" / "good.wav", testkit::Encoding::Wav, 0.5, error))
            << error;
        program = QString::fromStdString((root / "sorvinta").string());
        fs::copy_file(SORVINTA_PROGRAM, program.toStdString());
        // Sequential order from the last track: the first step wraps to track 1.
        testkit::writeBytes(root / "muini.dat", "1," + std::to_string(kBroken + 1) + "\r\n");
        good = "play \"" + QByteArray::fromStdString((root / "z" / "good.wav").string()) + '"';
    }

    QTemporaryDir dir;
    fs::path root;
    QString program;
    QByteArray good;  // the trace line that plays the good track
};

TEST_F(BrokenLibrary, EveryBrokenFileIsTriedOnceAndTheGoodTrackPlaysOnAndOn) {
    TracedProgram player(program);
    const qsizetype first =
        player.waitFor(0, [&](const QByteArray& l) { return l.startsWith(good); });
    ASSERT_GE(first, 0) << "the good track did not play";
    EXPECT_EQ(player.countFrom(0, "Open "), kBroken + 1);
    // The next passes go straight back to it: one try each, the good track's.
    qsizetype at = first;
    for (int pass = 0; pass < 3; ++pass) {
        const qsizetype next =
            player.waitFor(at + 1, [&](const QByteArray& l) { return l.startsWith(good); });
        ASSERT_GE(next, 0) << "pass " << pass;
        EXPECT_EQ(player.countFrom(at + 1, "Open ") - player.countFrom(next, "Open "), 1)
            << "pass " << pass;
        at = next;
    }
    ASSERT_TRUE(player.closeWindow(player.findWindow()));
    EXPECT_EQ(testkit::readBytes(root / "muini.dat"), "1," + std::to_string(kBroken + 1) + "\r\n");
}

TEST_F(BrokenLibrary, ACloseInTheMiddleOfTheFirstPassIsHonouredAtOnce) {
    TracedProgram player(program);
    // The window is up and titled while the first pass goes on: before the good track's turn.
    const QByteArray window = player.findWindow();
    ASSERT_FALSE(window.isEmpty()) << "no window shown and titled";
    EXPECT_EQ(player.countFrom(0, good), 0) << "the window came only after the first pass";
    // Some hundreds of broken files tried, the last hundred of them with the window up.
    const int wanted = std::max(300, player.countFrom(0, "Open ") + 100);
    int tried = 0;
    ASSERT_GE(
        player.waitFor(
            0, [&](const QByteArray& l) { return l.startsWith("Open ") && ++tried >= wanted; }),
        0);
    ASSERT_TRUE(player.closeWindow(window));
    // It ended well before the pass could have reached the good track, and nothing was tried
    // after the shutdown's stop and close.
    const int opens = player.countFrom(0, "Open ");
    EXPECT_LT(opens, kBroken / 2);
    ASSERT_GE(player.lines.size(), 2);
    EXPECT_TRUE(player.lines[player.lines.size() - 2].startsWith("stop "));
    EXPECT_TRUE(player.lines.last().startsWith("close "));
    EXPECT_EQ(player.countFrom(0, good), 0);
    // The settings hold the last track tried, so the next start goes on from there.
    const std::string saved = testkit::readBytes(root / "muini.dat");
    ASSERT_TRUE(saved.rfind("1,", 0) == 0) << saved;
    const int track = std::stoi(saved.substr(2));
    EXPECT_GE(track, 1);
    EXPECT_LE(track, opens);  // tracks 1..opens were tried
}

// A test waits on xdotool or wm-close through runBeside: the program, which writes a line for
// every file it tries, goes on meanwhile. (Run beside a trace nobody read, a wait for the window
// once stopped the program at a full pipe before the title had reached the X server.)
TEST(TracedProgram, AHelperRunsWhileTheTraceIsRead) {
    QTemporaryDir dir;
    const QString mark = dir.filePath("mark");
    // 1 MiB of trace lines, far more than a pipe holds, then a mark that the helper waits for.
    testkit::TracedProgram writer(
        "sh",
        {"-c", QStringLiteral("yes 'sorvinta.mci: Open \"x\" => error 5' | head -c 1048576 >&2; "
                              ": >'%1'; exec sleep 60")
                   .arg(mark)},
        QProcessEnvironment::systemEnvironment());
    writer.waitMs = 10000;
    const QString waitForMark =
        QStringLiteral("until [ -e '%1' ]; do sleep 0.01; done; echo marked").arg(mark);
    EXPECT_EQ(writer.runBeside("sh", {"-c", waitForMark}).toStdString(), "marked");
    EXPECT_GT(writer.countFrom(0, "Open "), 20000);
}

}  // namespace
