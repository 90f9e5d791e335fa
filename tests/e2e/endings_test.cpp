// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Every way a desktop program is ended, done to the real program while it plays: each signal
// (kill, Ctrl+C, a closed terminal) into the silent output and into SDL's (dummy driver), the
// session manager's log-out, the display server going away, the Wayland compositor going away
// on a desktop that also has an X server. Each must run the shutdown of
// closing the window: stop and close of the current element, then "muini.dat" with the play
// order and that track. A signal ignored when the program started stays ignored.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "testkit/media_fixtures.h"
#include "testkit/program_folder.h"
#include "testkit/traced_program.h"

namespace {

namespace fs = std::filesystem;
using testkit::TracedProgram;

enum class Output { Null, SdlDummy };

QProcessEnvironment environmentFor(Output output) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("SORVINTA_OUTPUT");
    env.remove("SDL_AUDIODRIVER");
    env.remove("SESSION_MANAGER");  // never the desktop session of whoever runs the tests
    if (output == Output::Null) env.insert("SORVINTA_OUTPUT", "null");
    if (output == Output::SdlDummy) env.insert("SDL_AUDIODRIVER", "dummy");
    return env;
}

const char* nameOf(Output o) {
    return o == Output::Null ? "silent output" : "SDL dummy";
}

class Endings : public ::testing::Test, public testkit::ProgramFolder {
  protected:
    Endings() : ProgramFolder({"a/t1.wav", "a/t2.mp3", "b/t3.mid", "b/t4.wma"}) {}
    void SetUp() override {
        ASSERT_FALSE(root.empty());
        fs::create_directory(root / "a");
        fs::create_directory(root / "b");
        std::string error;
        using testkit::Encoding;
        ASSERT_TRUE(testkit::writeTone(root / "a" / "t1.wav", Encoding::Wav, 0.6, error)) << error;
        ASSERT_TRUE(testkit::writeTone(root / "a" / "t2.mp3", Encoding::Mp3, 0.6, error)) << error;
        ASSERT_TRUE(testkit::writeMidi(root / "b" / "t3.mid", testkit::melody(0.6)));
        ASSERT_TRUE(testkit::writeTone(root / "b" / "t4.wma", Encoding::Wma, 0.6, error)) << error;
        ASSERT_TRUE(copyProgram(SORVINTA_PROGRAM));
    }

    // Sequential order from track 0: the program starts at track 2 and plays on.
    void startSequential() { testkit::writeBytes(root / "muini.dat", "1,0\r\n"); }

    // Waits until the program has gone on from its first track to the next one.
    void waitUntilPlayingOn(TracedProgram& player) {
        const qsizetype at = player.waitForPrefix(0, "play " + element(2));
        ASSERT_GE(at, 0) << "the first track did not start\n" << player.all.toStdString();
        ASSERT_GE(player.waitForPrefix(at, "play " + element(3)), 0) << "no advance";
    }

    // The program ended as closing the window ends it: exit 0, its last two commands stop and
    // close the current element, and "muini.dat" holds sequential order and that track.
    void expectOrderlyEnd(TracedProgram& player, int exitCode = 0) {
        ASSERT_TRUE(player.finish()) << "still running";
        EXPECT_EQ(player.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(player.process.exitCode(), exitCode);
        ASSERT_GE(player.lines.size(), 2);
        const QByteArray last = testkit::elementOf(player.lines.last());
        const int track = trackOf(last);
        EXPECT_GE(track, 1) << last.toStdString();
        EXPECT_TRUE(player.lines[player.lines.size() - 2].startsWith("stop " + last))
            << player.lines[player.lines.size() - 2].toStdString();
        EXPECT_TRUE(player.lines.last().startsWith("close " + last));
        EXPECT_EQ(testkit::readBytes(root / "muini.dat"), "1," + std::to_string(track) + "\r\n");
    }
};

TEST_F(Endings, EachEndingSignalRunsTheShutdownWhateverOutputPlays) {
    for (Output output : {Output::Null, Output::SdlDummy}) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(nameOf(output)) + ", " + strsignal(signal));
            startSequential();
            TracedProgram player(program, {}, environmentFor(output));
            ASSERT_NO_FATAL_FAILURE(waitUntilPlayingOn(player));
            // The program's own handler has the signal, not a library's.
            EXPECT_TRUE(player.statusMask("SigCgt") & TracedProgram::bit(signal));
            ASSERT_TRUE(player.send(signal)) << "the program ended before the signal\n"
                                             << player.all.toStdString();
            ASSERT_NO_FATAL_FAILURE(expectOrderlyEnd(player));
        }
    }
}

TEST_F(Endings, ASignalIgnoredAtStartStaysIgnored) {
    // nohup ignores SIGHUP; a background job of a shell starts with SIGINT ignored.
    const struct {
        int signal;
        Output output;
    } cases[] = {{SIGHUP, Output::Null}, {SIGINT, Output::SdlDummy}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.output)) + ", " + strsignal(c.signal));
        startSequential();
        const int ignored = c.signal;
        TracedProgram player(program, {}, environmentFor(c.output),
                             [ignored] { ::signal(ignored, SIG_IGN); });
        ASSERT_NO_FATAL_FAILURE(waitUntilPlayingOn(player));
        EXPECT_TRUE(player.statusMask("SigIgn") & TracedProgram::bit(c.signal));
        player.collect();
        const qsizetype mark = player.lines.size();
        ASSERT_TRUE(player.send(c.signal)) << player.all.toStdString();
        // It plays on to the next track, and SIGTERM still ends it in order.
        ASSERT_GE(player.waitForPrefix(mark, "Open "), 0) << "stopped playing";
        EXPECT_EQ(player.process.state(), QProcess::Running);
        ASSERT_TRUE(player.send(SIGTERM)) << player.all.toStdString();
        ASSERT_NO_FATAL_FAILURE(expectOrderlyEnd(player));
    }
}

TEST_F(Endings, ASignalDuringStartUpEndsTheProgramOnceStartUpHasRun) {
    // Many files that are not music make the scan, which serves events, take a while.
    fs::create_directory(root / "c");
    for (int i = 0; i < 5000; ++i) std::ofstream(root / "c" / ("n" + std::to_string(i) + ".txt"));
    startSequential();
    TracedProgram player(program, {}, environmentFor(Output::Null));
    // As soon as the handler is in place (start-up begins right after).
    for (int i = 0; i < 30000 && !(player.statusMask("SigCgt") & TracedProgram::bit(SIGTERM)); ++i)
        ::usleep(100);
    ASSERT_TRUE(player.send(SIGTERM)) << player.all.toStdString();
    ASSERT_NO_FATAL_FAILURE(expectOrderlyEnd(player));
    // Start-up ran whole: it played its first track, which is the one saved.
    EXPECT_GE(player.waitForPrefix(0, "play " + element(2), 0), 0);
    EXPECT_EQ(testkit::readBytes(root / "muini.dat"), "1,2\r\n");
}

TEST_F(Endings, TheDisplayGoingAwayStillRunsTheShutdown) {
    // A display server of the test's own, which the test then stops (as a session's end does).
    QProcess server;
    server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray display;
    while (!display.contains('\n') && server.waitForReadyRead(testkit::kProgramWaitMs))
        display += server.readAllStandardOutput();
    ASSERT_FALSE(display.trimmed().isEmpty());
    startSequential();
    QProcessEnvironment env = environmentFor(Output::Null);
    env.insert("DISPLAY", ':' + QString::fromLatin1(display.trimmed()));
    env.remove("XAUTHORITY");
    TracedProgram player(program, {}, env);
    ASSERT_NO_FATAL_FAILURE(waitUntilPlayingOn(player));
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(testkit::kProgramWaitMs));
    ASSERT_NO_FATAL_FAILURE(
        expectOrderlyEnd(player, 1));  // Qt's exit(1) for a broken display connection
}

// A Wayland compositor of the test's own (weston, headless) in a runtime folder of its own; its
// socket is "<runtime>/sorvinta-test".
class Compositor {
  public:
    explicit Compositor(const QString& runtime) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start("weston", {"--backend=headless-backend.so", "--socket=sorvinta-test",
                                 "--idle-time=0", "--no-config"});
        process.waitForStarted();
        const QString socket = runtime + "/sorvinta-test";
        for (int i = 0;
             i < 300 && !QFileInfo::exists(socket) && process.state() == QProcess::Running; ++i)
            QThread::msleep(100);
        ready = QFileInfo::exists(socket);
    }
    ~Compositor() { stop(); }
    bool stop() {
        if (process.state() == QProcess::NotRunning) return true;
        process.terminate();
        return process.waitForFinished(testkit::kProgramWaitMs);
    }
    QProcess process;
    bool ready = false;
};

TEST_F(Endings, OnAWaylandDesktopTheWindowGoesToXAndOutlivesTheCompositor) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = environmentFor(Output::Null);
    ASSERT_FALSE(env.value("DISPLAY").isEmpty()) << "run under tests/with-xvfb.sh";
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("WAYLAND_DISPLAY", "sorvinta-test");
    env.insert("XDG_SESSION_TYPE", "wayland");  // where Qt, left alone, takes Wayland first
    env.remove("QT_QPA_PLATFORM");
    {
        Compositor compositor(runtime.path());
        ASSERT_TRUE(compositor.ready) << "weston did not start";
        startSequential();
        TracedProgram player(program, {}, env);
        ASSERT_NO_FATAL_FAILURE(waitUntilPlayingOn(player));
        ASSERT_TRUE(compositor.stop());
        // It plays on, on the X server, and ends in order there.
        const qsizetype mark = player.mark();
        ASSERT_GE(player.waitForPrefix(mark, "play "), 0) << player.all.toStdString();
        ASSERT_TRUE(player.send(SIGTERM)) << player.all.toStdString();
        ASSERT_NO_FATAL_FAILURE(expectOrderlyEnd(player));
    }
    {
        // The user's choice of Wayland stands: the window is on the compositor, and goes with it.
        Compositor compositor(runtime.path());
        ASSERT_TRUE(compositor.ready) << "weston did not start";
        env.insert("QT_QPA_PLATFORM", "wayland");
        startSequential();
        TracedProgram player(program, {}, env);
        ASSERT_NO_FATAL_FAILURE(waitUntilPlayingOn(player));
        ASSERT_TRUE(compositor.stop());
        EXPECT_TRUE(player.finish());
    }
}

TEST_F(Endings, TheSessionManagersLogOutRunsTheShutdown) {
    QProcess manager;
    manager.start(TEST_SESSION_MANAGER, QStringList{});
    ASSERT_TRUE(manager.waitForStarted());
    ASSERT_TRUE(manager.waitForReadyRead(testkit::kProgramWaitMs));
    const QByteArray address = manager.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    startSequential();
    QProcessEnvironment env = environmentFor(Output::Null);
    env.insert("SESSION_MANAGER", QString::fromLatin1(address));
    TracedProgram player(program, {}, env);
    ASSERT_NO_FATAL_FAILURE(waitUntilPlayingOn(player));
    QByteArray said;
    while (!said.contains("registered") && manager.waitForReadyRead(testkit::kProgramWaitMs))
        said += manager.readAll();
    ASSERT_TRUE(said.contains("registered")) << "the player did not join the session";
    manager.write("end\n");
    ASSERT_TRUE(manager.waitForBytesWritten(testkit::kProgramWaitMs));
    ASSERT_NO_FATAL_FAILURE(expectOrderlyEnd(player));
    while (!said.contains("closed") && manager.waitForReadyRead(testkit::kProgramWaitMs))
        said += manager.readAll();
    EXPECT_TRUE(said.contains("closed")) << said.toStdString();
    manager.closeWriteChannel();
    EXPECT_TRUE(manager.waitForFinished(testkit::kProgramWaitMs));
}

}  // namespace
