// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program (under Xvfb, silent output) in a music folder on a slow share: the tests' own
// FUSE passthrough (slow_share.py) adds a set latency to every file-system call and can be
// paused, as a NAS over Wi-Fi or a disk that spins down. The program file itself is on the share,
// as the program wants it. The tests follow the command trace, each line stamped as it arrives:
// the window goes on ticking while a track opens; a broken file is tried once and passed over;
// an ending while the share does not answer ends the program anyway, with the old "muini.dat"
// whole; an ending during a long scan is honoured. Skipped where FUSE cannot be mounted.
//
// SLOW_SHARE_REPORT=1 prints, at 20 and at 100 ms per call, the longest gap between ticks, the
// silence at each track change, the time from the start to the first sound and the calls the
// share had by then.

#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "library/library_scan.h"
#include "testkit/media_fixtures.h"
#include "testkit/temp_dir.h"
#include "testkit/traced_program.h"

namespace {

namespace fs = std::filesystem;
using testkit::TracedProgram;
constexpr int kWaitMs = 60000;

QByteArray run(const QString& program, const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(kWaitMs);
    return p.readAllStandardOutput().trimmed();
}

// The passthrough of `source` at a mount point of its own, for as long as the object lives.
class SlowShare {
  public:
    // Mounts; on failure `why` says what is missing (the test is then skipped). The listings
    // give each entry's kind, or with `kinds` false names only (every entry then costs the
    // program a look-up of its own).
    bool mount(const fs::path& source, int latencyMs, std::string& why, bool kinds = true) {
        if (!fs::exists("/dev/fuse")) return fail("no /dev/fuse", why);
        if (QProcess::execute("/usr/bin/python3", {"-c", "import fusepy"}) != 0)
            return fail("python3-fusepy is not installed", why);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!kinds) env.insert("SLOW_SHARE_NO_KINDS", "1");
        process_.setProcessEnvironment(env);
        process_.start("/usr/bin/python3",
                       {QStringLiteral(SLOW_SHARE_SCRIPT), QString::fromStdString(source.string()),
                        QString::fromStdString(dir_.path().string()), QString::number(latencyMs)});
        if (!answer("ready", 10000)) return fail("the FUSE mount did not come up", why);
        mounted_ = true;
        return true;
    }
    ~SlowShare() {
        if (process_.state() == QProcess::NotRunning) return;
        resume();
        if (mounted_) run("fusermount", {"-u", "-z", QString::fromStdString(dir_.path().string())});
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    // After "pause": the server goes on.
    void resume() {
        if (const qint64 pid = process_.processId(); pid > 0) ::kill(pid_t(pid), SIGCONT);
    }
    // "pause", "latency MS".
    bool command(const QByteArray& line) {
        process_.write(line + '\n');
        return answer("ok", 5000);
    }
    // How many calls of kind `op` (getattr, opendir, readdir, open, read...) the share has had
    // for each path so far: "op path" -> count.
    std::map<QByteArray, int> calls() {
        std::map<QByteArray, int> out;
        process_.write("calls\n");
        QDeadlineTimer deadline(5000);
        for (;;) {
            while (!process_.canReadLine()) {
                if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return out;
                process_.waitForReadyRead(50);
            }
            const QByteArray line = process_.readLine().trimmed();
            if (line == "ok") return out;
            const qsizetype last = line.lastIndexOf(' ');
            out[line.left(last)] = line.mid(last + 1).toInt();
        }
    }
    // The number of calls of all kinds.
    int callCount() {
        int n = 0;
        for (const auto& [what, count] : calls()) n += count;
        return n;
    }
    const fs::path& root() const { return dir_.path(); }

  private:
    static bool fail(const char* reason, std::string& why) {
        why = reason;
        return false;
    }
    bool answer(const QByteArray& word, int ms) {
        QDeadlineTimer deadline(ms);
        while (!process_.canReadLine()) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(50);
        }
        return process_.readLine().trimmed() == word;
    }

    testkit::TempDir dir_{"sorvinta-share"};
    QProcess process_;
    bool mounted_ = false;
};

// True once the main thread of process `pid` has ended (it is a zombie, or gone).
bool leaderEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

// Whether X window `window` is mapped and shown (false once it is unmapped or gone).
bool viewable(const QByteArray& window) {
    return run("xwininfo", {"-id", QString::fromLatin1(window)}).contains("Map State: IsViewable");
}

// Whether process `pid` holds a flock (as the program holds its folder's).
bool holdsFlock(qint64 pid) {
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QByteArrayList f = line.simplified().split(' ');
        if (f.size() > 4 && f[1] == "FLOCK" && f[4] == QByteArray::number(pid)) return true;
    }
    return false;
}

// A session bus of the test's own while the object lives.
class PrivateBus {
  public:
    PrivateBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (daemon_.waitForStarted() && daemon_.waitForReadyRead(kWaitMs))
            address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~PrivateBus() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
        daemon_.waitForFinished();
    }
    QProcessEnvironment environment(QProcessEnvironment env) const {
        env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        return env;
    }
    // The names of the program's on it: its MPRIS name and its folder's.
    QByteArrayList programNames() const {
        const QByteArray names = run("dbus-send",
                                     {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                      "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"},
                                     environment(QProcessEnvironment::systemEnvironment()));
        QByteArrayList ours;
        for (const QByteArray& line : names.split('\n'))
            if (line.contains("\"org.mpris.MediaPlayer2.sorvinta") ||
                line.contains("\"org.sorvinta.Sorvinta.Folder_"))
                ours << line.trimmed();
        return ours;
    }

  private:
    QProcess daemon_;
    QString address_;
};

// The trace with the time each line arrived, in ms since the program started.
struct TimedTrace {
    explicit TimedTrace(TracedProgram& p) : program(p) { clock.start(); }
    // Reads what comes until `done` says so, the program ends or `ms` pass.
    void pumpUntil(const std::function<bool()>& done, int ms = kWaitMs) {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired() &&
               program.process.state() != QProcess::NotRunning) {
            program.process.waitForReadyRead(10);
            program.collect();
            while (at.size() < std::size_t(program.lines.size())) at.push_back(clock.elapsed());
        }
    }
    // The index of the first line from `from` on that starts with `prefix`, or -1.
    qsizetype find(const QByteArray& prefix, qsizetype from = 0) const {
        for (qsizetype i = from; i < program.lines.size(); ++i)
            if (program.lines[i].startsWith(prefix)) return i;
        return -1;
    }
    int count(const QByteArray& prefix) const { return program.countFrom(0, prefix); }

    TracedProgram& program;
    QElapsedTimer clock;
    std::vector<qint64> at;  // per line of program.lines
};

class SlowShareTest : public ::testing::Test {
  protected:
    // The music folder: the program file, "muini.dat" with `settings`, and `tracks` (name,
    // encoding, rate, channels; an empty encoding name makes a broken file).
    struct Track {
        std::string name;
        testkit::Encoding encoding;
        int rate;
        int channels;
        bool broken = false;
        double seconds = 0.8;
    };
    void makeFolder(const std::vector<Track>& tracks, const std::string& settings) {
        ASSERT_FALSE(source_.path().empty());
        fs::copy_file(SORVINTA_PROGRAM, source_ / "sorvinta");
        fs::create_directory(source_ / "a");
        for (const Track& t : tracks) {
            std::string error;
            if (t.broken) {
                ASSERT_TRUE(testkit::writeBytes(source_ / "a" / t.name, std::string(8192, 'Z')));
                continue;
            }
            ASSERT_TRUE(testkit::writeTone(source_ / "a" / t.name, t.encoding, t.seconds,
                                           {t.rate, t.channels, {}}, error))
                << error;
        }
        ASSERT_TRUE(testkit::writeBytes(source_ / "muini.dat", settings));
    }
    // Mounts the folder at `latencyMs` per call (with `kinds` false, its listings give names
    // only); skips the test where FUSE is not available.
    void mount(int latencyMs, bool kinds = true) {
        std::string why;
        if (!share_.mount(source_.path(), latencyMs, why, kinds)) GTEST_SKIP() << why;
    }
    QString program() const {
        return QString::fromStdString((share_.root() / "sorvinta").string());
    }
    QByteArray element(const std::string& name) const {
        return '"' + QByteArray::fromStdString((share_.root() / "a" / name).string()) + '"';
    }
    QByteArray status(const std::string& name, const char* reply) const {
        return "status " + element(name) + " mode => " + reply;
    }

    testkit::TempDir source_{"sorvinta-share-source"};
    SlowShare share_;
};

using testkit::Encoding;

// Sequential order from the last track, so that the first to play is track 1.
std::string fromTheStart(std::size_t tracks) {
    return "1," + std::to_string(tracks) + "\r\n";
}

// What one run at a latency shows: the longest gap between two ticks once the first track
// plays, the silence at each track change (from the old track's last "playing" to the new
// one's first), and the time from the start to the first "playing".
struct Figures {
    qint64 longestTickGap = 0;
    std::vector<qint64> silences;
    qint64 firstSound = -1;
};

Figures figuresOf(const TimedTrace& trace, const std::vector<QByteArray>& elements) {
    Figures f;
    const QByteArrayList& lines = trace.program.lines;
    qint64 lastTick = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith("status ")) continue;
        const qint64 t = trace.at[std::size_t(i)];
        if (f.firstSound < 0 && lines[i].endsWith("=> playing")) f.firstSound = t;
        if (f.firstSound >= 0 && lastTick >= 0)
            f.longestTickGap = std::max(f.longestTickGap, t - lastTick);
        if (f.firstSound >= 0) lastTick = t;
    }
    for (std::size_t k = 0; k + 1 < elements.size(); ++k) {
        qint64 lastOld = -1, firstNew = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const qint64 t = trace.at[std::size_t(i)];
            if (lines[i] == "status " + elements[k] + " mode => playing") lastOld = t;
            if (firstNew < 0 && lastOld >= 0 &&
                lines[i] == "status " + elements[k + 1] + " mode => playing")
                firstNew = t;
        }
        if (lastOld >= 0 && firstNew >= 0) f.silences.push_back(firstNew - lastOld);
    }
    return f;
}

// At a latency that makes every open take over a second (a disk that is slow to wake), "Open"
// answers at once, and each track plays once its sound is there: the player goes on (its ticks
// find the element "not ready") while the open, at least three calls of 600 ms, is under way.
TEST_F(SlowShareTest, OpenDoesNotWaitForTheShare) {
    ASSERT_NO_FATAL_FAILURE(makeFolder({{"t1.mp3", Encoding::Mp3, 44100, 2},
                                        {"t2.wav", Encoding::Wav, 48000, 2},
                                        {"t3.wma", Encoding::Wma, 32000, 1}},
                                       fromTheStart(3)));
    ASSERT_NO_FATAL_FAILURE(mount(0));  // the program starts at local speed
    TracedProgram player(program(), {}, testkit::silentOutputEnvironment());
    player.waitMs = kWaitMs;
    TimedTrace trace(player);
    trace.pumpUntil([&] { return trace.find(status("t1.mp3", "playing")) >= 0; });
    ASSERT_GE(trace.find(status("t1.mp3", "playing")), 0) << player.all.toStdString();
    ASSERT_TRUE(share_.command("latency 600"));
    trace.pumpUntil([&] { return trace.find(status("t3.wma", "playing")) >= 0; });
    for (const char* name : {"t2.wav", "t3.wma"}) {
        SCOPED_TRACE(name);
        const qsizetype open = trace.find("Open " + element(name));
        ASSERT_GE(open, 0) << player.all.toStdString();
        ASSERT_LT(open + 1, player.lines.size());
        EXPECT_TRUE(player.lines[open + 1].startsWith("seek " + element(name)));
        EXPECT_FALSE(player.lines[open].contains("=> error"));
        const qsizetype waiting = trace.find(status(name, "not ready"), open);
        EXPECT_GT(waiting, open);
        EXPECT_GT(trace.find(status(name, "playing"), open), waiting);
    }
    ASSERT_TRUE(share_.command("latency 0"));
    ASSERT_TRUE(player.send(SIGTERM));
    ASSERT_TRUE(player.finish());
    EXPECT_EQ(player.process.exitCode(), 0);
}

// A broken file on the slow share is tried once (its open fails after "Open" has returned) and
// passed over on the next lap without a try.
TEST_F(SlowShareTest, ABrokenFileIsTriedOnceAndPassedOver) {
    ASSERT_NO_FATAL_FAILURE(makeFolder({{"t1.mp2", Encoding::Mp2, 48000, 1},
                                        {"t2.mp3", Encoding::Mp3, 44100, 2, true},
                                        {"t3.wav", Encoding::Wav, 22050, 1}},
                                       fromTheStart(3)));
    ASSERT_NO_FATAL_FAILURE(mount(0));
    TracedProgram player(program(), {}, testkit::silentOutputEnvironment());
    player.waitMs = kWaitMs;
    TimedTrace trace(player);
    trace.pumpUntil([&] { return trace.find(status("t1.mp2", "playing")) >= 0; });
    ASSERT_TRUE(share_.command("latency 300"));
    // Lap one: 1, 2 (fails), 3; lap two: 1, then 3 without trying 2.
    trace.pumpUntil([&] { return trace.count("Open " + element("t3.wav")) >= 2; });
    ASSERT_EQ(trace.count("Open " + element("t3.wav")), 2) << player.all.toStdString();
    EXPECT_EQ(trace.count("Open " + element("t2.mp3")), 1) << player.all.toStdString();
    // The failure was seen by a tick's query, after "Open" had succeeded.
    const qsizetype open = trace.find("Open " + element("t2.mp3"));
    ASSERT_GE(open, 0);
    EXPECT_FALSE(player.lines[open].contains("=> error"));
    EXPECT_GE(trace.find("status " + element("t2.mp3") + " mode => error 5", open), open);
    ASSERT_TRUE(share_.command("latency 0"));
    ASSERT_TRUE(player.send(SIGTERM));
    ASSERT_TRUE(player.finish());
}

// The share stops answering while a track plays: after SIGTERM, and after the window's close,
// the window leaves the screen, and the folder's lock and the bus names go, before the shutdown
// waits on the share; the program says so on stderr and leaves while the share still answers
// nothing (the save's own deadline), with exit status 1 and the old "muini.dat" whole.
TEST_F(SlowShareTest, AnEndingWhileTheShareDoesNotAnswerEndsAnyway) {
    const std::string old = fromTheStart(2);
    ASSERT_NO_FATAL_FAILURE(makeFolder({{"t1.mp3", Encoding::Mp3, 44100, 2, false, 6.0},
                                        {"t2.wma", Encoding::Wma, 44100, 2, false, 6.0}},
                                       old));
    ASSERT_NO_FATAL_FAILURE(mount(20));
    PrivateBus bus;
    for (const char* ending : {"SIGTERM", "close"}) {
        SCOPED_TRACE(ending);
        ASSERT_TRUE(share_.command("latency 20"));
        TracedProgram player(program(), {}, bus.environment(testkit::silentOutputEnvironment()));
        player.waitMs = kWaitMs;
        TimedTrace trace(player);
        trace.pumpUntil([&] { return trace.find(status("t1.mp3", "playing")) >= 0; });
        ASSERT_GE(trace.find(status("t1.mp3", "playing")), 0) << player.all.toStdString();
        const qint64 pid = player.process.processId();
        const QByteArray window = run("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                                                  QString::number(pid), "--name", "^Sorvinta"})
                                      .split('\n')
                                      .first();
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(viewable(window));
        ASSERT_TRUE(holdsFlock(pid));
        ASSERT_EQ(bus.programNames().size(), 2) << bus.programNames().join(' ').constData();
        ASSERT_TRUE(share_.command("pause"));
        QThread::msleep(300);
        QElapsedTimer endingTook;
        endingTook.start();
        if (std::string(ending) == "SIGTERM")
            ASSERT_TRUE(player.send(SIGTERM));
        else
            run(QStringLiteral(WM_CLOSE_PROGRAM), {window});
        // With the share still paused the program has said so and left: its main thread has
        // ended. The kernel then holds the exit until the server answers the flush of the files
        // still open on it (a FUSE close waits for its server whatever signal comes), so the
        // status comes once the share goes on; until then the process keeps its display
        // connection. (How long the ending took is a figure of the report, not a test.)
        bool left = false;
        qint64 offScreen = -1;
        while (!left && endingTook.elapsed() < 10000) {
            player.process.waitForReadyRead(20);
            player.collect();
            if (offScreen < 0 && !viewable(window)) offScreen = endingTook.elapsed();
            left = player.process.state() == QProcess::NotRunning ||
                   (leaderEnded(pid) && player.all.contains("the folder did not answer"));
        }
        const qint64 took = endingTook.elapsed();
        EXPECT_TRUE(left) << player.all.toStdString();
        // What the user and a next start see while the process still waits on the share.
        EXPECT_FALSE(viewable(window)) << "the window is still on the screen";
        EXPECT_FALSE(holdsFlock(pid)) << "the folder is still locked";
        EXPECT_TRUE(bus.programNames().isEmpty()) << bus.programNames().join(' ').constData();
        if (!qEnvironmentVariableIsEmpty("SLOW_SHARE_REPORT"))
            std::printf("%s: off the screen after %lld ms, left after %lld ms\n", ending,
                        static_cast<long long>(offScreen), static_cast<long long>(took));
        EXPECT_EQ(testkit::readBytes(source_ / "muini.dat"), old);  // read beside the share
        share_.resume();
        ASSERT_TRUE(player.process.waitForFinished(30000));
        EXPECT_EQ(player.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(player.process.exitCode(), 1);
        EXPECT_EQ(testkit::readBytes(source_ / "muini.dat"), old);
    }
}

// The share stops answering while a track plays: ">>" moves on to the next track, whose open
// does not answer either, and ">>" again skips it at once (its element "stopped", closed, the
// next one opened, all while the share is still paused). Once the share answers, that next
// track plays, and the skipped one never does.
TEST_F(SlowShareTest, AHangingTrackIsSkipped) {
    ASSERT_NO_FATAL_FAILURE(makeFolder({{"t1.mp3", Encoding::Mp3, 44100, 2, false, 6.0},
                                        {"t2.wav", Encoding::Wav, 48000, 2, false, 6.0},
                                        {"t3.mp2", Encoding::Mp2, 48000, 1, false, 6.0}},
                                       fromTheStart(3)));
    ASSERT_NO_FATAL_FAILURE(mount(0));
    TracedProgram player(program(), {}, testkit::silentOutputEnvironment());
    player.waitMs = kWaitMs;
    TimedTrace trace(player);
    trace.pumpUntil([&] { return trace.find(status("t1.mp3", "playing")) >= 0; });
    ASSERT_GE(trace.find(status("t1.mp3", "playing")), 0) << player.all.toStdString();
    const QByteArray window =
        run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Sorvinta"})
            .split('\n')
            .first();
    ASSERT_FALSE(window.isEmpty());
    int height = 0;
    for (const QByteArray& l : run("xdotool", {"getwindowgeometry", "--shell", window}).split('\n'))
        if (l.startsWith("HEIGHT=")) height = l.mid(7).toInt();
    ASSERT_GT(height, 64);
    auto next = [&] {  // ">>", in the client area at the window's bottom
        run("xdotool", {"mousemove", "--window", window, "600", QString::number(height - 64 + 36),
                        "click", "1"});
    };

    ASSERT_TRUE(share_.command("pause"));
    next();
    trace.pumpUntil([&] { return trace.find(status("t2.wav", "not ready")) >= 0; });
    const qsizetype hanging = trace.find(status("t2.wav", "not ready"));
    ASSERT_GE(hanging, 0) << player.all.toStdString();
    next();
    trace.pumpUntil([&] { return trace.find("Open " + element("t3.mp2"), hanging) >= 0; });
    const qsizetype stop = trace.find("stop " + element("t2.wav"), hanging);
    const qsizetype close = trace.find("close " + element("t2.wav"), hanging);
    const qsizetype open = trace.find("Open " + element("t3.mp2"), hanging);
    ASSERT_GE(open, 0) << "still stuck on the hanging track\n" << player.all.toStdString();
    EXPECT_GT(close, stop);
    EXPECT_GT(open, close);
    EXPECT_GE(trace.find(status("t2.wav", "stopped"), stop), stop);
    EXPECT_FALSE(player.lines[open].contains("=> error"));

    share_.resume();
    trace.pumpUntil([&] { return trace.find(status("t3.mp2", "playing"), open) >= 0; });
    EXPECT_GE(trace.find(status("t3.mp2", "playing"), open), open) << player.all.toStdString();
    EXPECT_EQ(trace.find(status("t2.wav", "playing")), -1);
    ASSERT_TRUE(player.send(SIGTERM));
    ASSERT_TRUE(player.finish());
    EXPECT_EQ(player.process.exitCode(), 0);
}

// On a share that answers slowly the shutdown's report matches what "muini.dat" holds at the
// end: "not saved" and status 1 only where the old content stayed, status 0 where it was
// replaced, also when the write finishes close to the deadline.
TEST_F(SlowShareTest, TheSavesReportMatchesTheFile) {
    const std::string old = "1,2\r\n";
    ASSERT_NO_FATAL_FAILURE(makeFolder({{"t1.mp3", Encoding::Mp3, 44100, 2, false, 6.0},
                                        {"t2.wma", Encoding::Wma, 44100, 2, false, 6.0}},
                                       old));
    ASSERT_NO_FATAL_FAILURE(mount(0));
    for (int latency : {200, 300, 400}) {
        SCOPED_TRACE(std::to_string(latency) + " ms a call");
        ASSERT_TRUE(testkit::writeBytes(source_ / "muini.dat", old));
        ASSERT_TRUE(share_.command("latency 0"));
        TracedProgram player(program(), {}, testkit::silentOutputEnvironment());
        player.waitMs = kWaitMs;
        ASSERT_GE(player.waitForPrefix(0, status("t1.mp3", "playing")), 0)
            << player.all.toStdString();
        ASSERT_TRUE(share_.command("latency " + QByteArray::number(latency)));
        ASSERT_TRUE(player.send(SIGTERM));
        ASSERT_TRUE(player.process.waitForFinished(30000));
        player.collect();
        const std::string now = testkit::readBytes(source_ / "muini.dat");
        const bool saved = now != old;
        if (saved) {
            EXPECT_EQ(now, "1,1\r\n");
        }
        EXPECT_EQ(player.process.exitCode(), saved ? 0 : 1) << player.all.toStdString();
        EXPECT_EQ(player.all.contains("the place was not saved"), !saved)
            << player.all.toStdString();
        std::printf("%d ms a call: %s\n", latency, saved ? "saved" : "not saved");
    }
}

// An ending signal during a long scan on the slow share: start-up stops where it is (nothing is
// opened) and the shutdown saves the state as it stood.
TEST_F(SlowShareTest, AnEndingDuringALongScanIsHonoured) {
    ASSERT_NO_FATAL_FAILURE(makeFolder({{"t1.mp3", Encoding::Mp3, 44100, 2}}, "7,5\r\n"));
    fs::create_directory(source_ / "b");
    for (int i = 0; i < 1500; ++i)
        ASSERT_TRUE(testkit::writeBytes(source_ / "b" / ("n" + std::to_string(i) + ".txt"), "x"));
    // A share whose listings give names only: the scan looks up every entry.
    ASSERT_NO_FATAL_FAILURE(mount(30, false));
    TracedProgram player(program(), {}, testkit::silentOutputEnvironment());
    player.waitMs = kWaitMs;
    // Once it ticks, the scan is under way (1500 files looked up at 30 ms: 45 s); from then on
    // every call costs 100 ms.
    ASSERT_GE(player.waitForPrefix(0, "status "), 0) << player.all.toStdString();
    ASSERT_TRUE(share_.command("latency 100"));
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(player.send(SIGTERM));
    ASSERT_TRUE(player.process.waitForFinished(kWaitMs)) << "it did not end";
    const qint64 took = since.elapsed();
    player.collect();
    // The scan would go on for minutes (1500 entries at 100 ms): it has stopped where it was,
    // and the shutdown saved the place. How long the stop and the save took is a figure, not a
    // test (about 1.5 s for the stop, a few share calls for the save).
    if (!qEnvironmentVariableIsEmpty("SLOW_SHARE_REPORT"))
        std::printf("an ending during the scan: left after %lld ms\n",
                    static_cast<long long>(took));
    EXPECT_EQ(player.process.exitCode(), 0);
    EXPECT_EQ(player.countFrom(0, "Open "), 0) << player.all.toStdString();
    EXPECT_EQ(testkit::readBytes(source_ / "muini.dat"), "2,5\r\n");
    // Where it stopped: most of b's entries were never looked up.
    int lookups = 0;
    for (const auto& [what, count] : share_.calls())
        if (what.startsWith("getattr /b/")) lookups += count;
    EXPECT_LT(lookups, 1500) << "the scan went on";
}

// In sequential order the next track is opened ahead while one plays: at 100 ms per call (an
// open costs seven calls or more) the next track's file has been opened on the share by the time
// a track's end is seen, and the change takes that file instead of opening it again (it costs the
// look-up of its path). With a session bus the player also reads each track's tags for the
// desktop, from the file the sound layer opened: each file is opened once in the lap.
TEST_F(SlowShareTest, ASequentialTrackChangeTakesTheFileOpenedAhead) {
    const std::vector<Track> tracks = {{"t1.wma", Encoding::Wma, 32000, 1, false, 5.0},
                                       {"t2.mp3", Encoding::Mp3, 44100, 2, false, 5.0},
                                       {"t3.wav", Encoding::Wav, 48000, 2, false, 5.0}};
    ASSERT_NO_FATAL_FAILURE(makeFolder(tracks, fromTheStart(tracks.size())));
    ASSERT_NO_FATAL_FAILURE(mount(100));
    PrivateBus bus;
    TracedProgram player(program(), {}, bus.environment(testkit::silentOutputEnvironment()));
    player.waitMs = kWaitMs;
    TimedTrace trace(player);
    // The share's calls as each track's end is first seen.
    std::vector<std::optional<std::map<QByteArray, int>>> atEnd(tracks.size());
    trace.pumpUntil(
        [&] {
            for (std::size_t k = 0; k < tracks.size(); ++k)
                if (!atEnd[k] && trace.find(status(tracks[k].name, "stopped")) >= 0)
                    atEnd[k] = share_.calls();
            return trace.find(status(tracks.back().name, "playing")) >= 0;
        },
        120000);
    ASSERT_GE(trace.find(status(tracks.back().name, "playing")), 0) << player.all.toStdString();
    const auto opens = [](const std::map<QByteArray, int>& calls, const std::string& name) {
        const auto it = calls.find(QByteArray::fromStdString("open /a/" + name));
        return it == calls.end() ? 0 : it->second;
    };
    for (std::size_t k = 0; k + 1 < tracks.size(); ++k) {
        SCOPED_TRACE(tracks[k + 1].name);
        ASSERT_TRUE(atEnd[k]) << player.all.toStdString();
        EXPECT_EQ(opens(*atEnd[k], tracks[k + 1].name), 1) << "not opened ahead";
    }
    player.send(SIGTERM);
    player.finish();
    const std::map<QByteArray, int> calls = share_.calls();
    for (const Track& t : tracks) EXPECT_EQ(opens(calls, t.name), 1) << t.name;
}

// The scan over the share finds what it finds beside it, in the same order, whether the
// listings give each entry's kind (only links are looked up) or give names only (every entry is
// looked up): links to folders and files, dangling links, names that sort by number, by folded
// case and by bytes.
TEST_F(SlowShareTest, TheScanOverTheShareFindsWhatItFindsBesideIt) {
    const fs::path& root = source_.path();
    const struct {
        const char* folder;
        std::vector<const char*> files;
    } folders[] = {
        {"b10", {"x.mp3", "X.mp3", "x2.wav", "x10.wav", "notes.txt", "y.MP3"}},
        {"B2", {"\xe6\x9b\xb2.mid", "a.midi", "\xc3\xa9.wma", "mp2"}},
        {"a", {"01.mp2", "1.mp2", "_1.mp2"}},
        {"empty", {}},
    };
    for (const auto& f : folders) {
        fs::create_directory(root / f.folder);
        for (const char* file : f.files)
            ASSERT_TRUE(testkit::writeBytes(root / f.folder / file, "x"));
    }
    fs::create_directory(root / "a" / "deeper");
    ASSERT_TRUE(testkit::writeBytes(root / "a" / "deeper" / "z.mp3", "x"));
    ASSERT_TRUE(testkit::writeBytes(root / "top.mp3", "x"));
    fs::create_directory_symlink("a", root / "link-to-a");
    fs::create_symlink("../b10/x.mp3", root / "B2" / "linked.mp3");
    fs::create_symlink("missing.mp3", root / "B2" / "dangling.mp3");
    fs::create_directory_symlink("../a", root / "B2" / "folder.mp3");
    fs::create_symlink("nowhere", root / "dangling-folder");
    ASSERT_NO_FATAL_FAILURE(mount(0));
    SlowShare namesOnly;
    std::string why;
    ASSERT_TRUE(namesOnly.mount(root, 0, why, false)) << why;

    const auto entries = [](const QByteArray& folder, QByteArray* lastAcceptedName) {
        const sorvinta::ScanResult r = sorvinta::scanLibrary(folder, {});
        std::vector<QByteArray> out;
        for (int n = 1; n <= r.tracks.count(); ++n) out.push_back(r.tracks.entry(n));
        *lastAcceptedName = r.lastAcceptedName;
        return out;
    };
    QByteArray obBeside, obOver, obNamesOnly;
    const auto beside = entries(QByteArray::fromStdString(root.string()), &obBeside);
    const auto over = entries(QByteArray::fromStdString(share_.root().string()), &obOver);
    const auto overNamesOnly =
        entries(QByteArray::fromStdString(namesOnly.root().string()), &obNamesOnly);
    // (The share's own names are UTF-8: the scan of other bytes has tests of its own.)
    const std::vector<QByteArray> expected = {
        "\\a\\01.mp2",         "\\a\\1.mp2",         "\\a\\_1.mp2",        "\\B2\\a.midi",
        "\\B2\\linked.mp3",    "\\B2\\mp2",          "\\B2\\\xc3\xa9.wma", "\\B2\\\xe6\x9b\xb2.mid",
        "\\b10\\X.mp3",        "\\b10\\x.mp3",       "\\b10\\x2.wav",      "\\b10\\x10.wav",
        "\\link-to-a\\01.mp2", "\\link-to-a\\1.mp2", "\\link-to-a\\_1.mp2"};
    EXPECT_EQ(beside, expected);
    EXPECT_EQ(over, beside);
    EXPECT_EQ(overNamesOnly, beside);
    EXPECT_EQ(obOver, obBeside);
    EXPECT_EQ(obNamesOnly, obBeside);
    // The share with kinds was asked about the links only; the other about every entry.
    const std::map<QByteArray, int> kindCalls = share_.calls(), nameCalls = namesOnly.calls();
    EXPECT_EQ(kindCalls.count("getattr /b10/notes.txt"), 0u);
    EXPECT_EQ(kindCalls.count("getattr /B2/linked.mp3"), 1u);
    EXPECT_EQ(nameCalls.count("getattr /b10/notes.txt"), 1u);
    EXPECT_EQ(obBeside, "_1.mp2");
}

// What start-up may ask of the share before it opens the first track (the folder of
// TheTicksKeepTheirPaceWhileTheScanRuns, eleven folders; the program file's own calls aside),
// on a share whose listings give the entries' kinds: 72 to 75 when this was written (four a
// subfolder: its look-up, open, listing and close). Looking up every entry would cost 60 more,
// listing the music folder again a few.
constexpr int kStartUpCallsToFirstOpen = 80;

// At 100 ms a call the window ticks at its pace while start-up reads the folder and scans it
// (at most one gap over 250 ms from the first tick to the first sound), and start-up lists the
// music folder once.
TEST_F(SlowShareTest, TheTicksKeepTheirPaceWhileTheScanRuns) {
    std::vector<Track> tracks;
    for (const char* name : {"t1.wav", "t2.wav", "t3.wav"})
        tracks.push_back({name, Encoding::Wav, 22050, 1, false, 3.0});
    ASSERT_NO_FATAL_FAILURE(makeFolder(tracks, fromTheStart(tracks.size())));
    // Folders enough that the scan outlasts the making of the window (which the folder's first
    // calls overlap): the ticks then run during start-up.
    for (const char* folder : {"b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}) {
        fs::create_directory(source_ / folder);
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(testkit::writeBytes(source_ / folder / ("n" + std::to_string(i) + ".txt"),
                                            "not music"));
    }
    ASSERT_NO_FATAL_FAILURE(mount(100));
    TracedProgram player(program(), {}, testkit::silentOutputEnvironment());
    player.waitMs = kWaitMs;
    TimedTrace trace(player);
    // The calls of start-up: counted once it has opened the first track (the save's forecast
    // waits for the first sound).
    trace.pumpUntil([&] { return trace.find("Open ") >= 0; }, 120000);
    const std::map<QByteArray, int> calls = share_.calls();
    trace.pumpUntil([&] { return trace.find(status("t1.wav", "playing")) >= 0; }, 120000);
    const qsizetype playing = trace.find(status("t1.wav", "playing"));
    ASSERT_GE(playing, 0) << player.all.toStdString();
    int longGaps = 0;
    qint64 last = -1;
    for (qsizetype i = 0; i <= playing; ++i) {
        if (!player.lines[i].startsWith("status ")) continue;
        const qint64 t = trace.at[std::size_t(i)];
        if (last >= 0 && t - last > 250) ++longGaps;
        last = t;
    }
    EXPECT_GE(trace.find("status "), 0);
    EXPECT_LT(trace.find("status "), trace.find("Open "));  // ticks came during start-up
    // Their pace is the plain build's: under a sanitizer every tick costs several times more.
#ifndef SORVINTA_SANITIZED
    EXPECT_LE(longGaps, 1) << player.all.toStdString();
#endif
    if (!qEnvironmentVariableIsEmpty("SLOW_SHARE_REPORT"))
        std::printf("ticks during start-up: %d gaps over 250 ms\n", longGaps);
    const auto count = [&](const char* what) {
        const auto it = calls.find(what);
        return it == calls.end() ? 0 : it->second;
    };
    // One listing of the music folder (small enough for one read of its entries) serves the
    // settings and the scan, and "muini.dat" is opened once. (The look at music the scan passed
    // over, on a thread of its own from the scan's end on, lists the folder once more.)
    EXPECT_LE(count("readdir /"), 2);
    EXPECT_EQ(count("open /muini.dat"), 1);
    // Start-up's own calls to the first open, the program file's aside (its pages are read in
    // the background): the folder's listing, the kinds, "muini.dat", the subfolders' listings
    // and the kernel's look-ups on the way. A call added there costs every start a round trip.
    int startUpCalls = 0;
    for (const auto& [what, n] : calls)
        if (!what.endsWith(" /sorvinta")) startUpCalls += n;
    EXPECT_LE(startUpCalls, kStartUpCallsToFirstOpen);
    if (!qEnvironmentVariableIsEmpty("SLOW_SHARE_REPORT"))
        std::printf("start-up: %d calls to the first open\n", startUpCalls);
    player.send(SIGTERM);
    player.finish();
}

// The figures of the report (SLOW_SHARE_REPORT=1): a lap of four tracks at 20 and 100 ms per call.
TEST_F(SlowShareTest, Figures) {
    if (qEnvironmentVariableIsEmpty("SLOW_SHARE_REPORT")) GTEST_SKIP() << "SLOW_SHARE_REPORT unset";
    // Tracks long enough for the next one to be opened ahead while they play.
    const std::vector<Track> tracks = {{"t1.mp3", Encoding::Mp3, 44100, 2, false, 5.0},
                                       {"t2.wav", Encoding::Wav, 48000, 2, false, 5.0},
                                       {"t3.wma", Encoding::Wma, 32000, 1, false, 5.0},
                                       {"t4.mp2", Encoding::Mp2, 48000, 1, false, 5.0}};
    ASSERT_NO_FATAL_FAILURE(makeFolder(tracks, fromTheStart(tracks.size())));
    ASSERT_NO_FATAL_FAILURE(mount(0));
    const QString programFile = qEnvironmentVariableIsEmpty("SLOW_SHARE_PROGRAM")
                                    ? program()
                                    : QString::fromLocal8Bit(qgetenv("SLOW_SHARE_PROGRAM"));
    if (programFile != program()) {
        fs::remove(source_ / "sorvinta");
        fs::copy_file(programFile.toStdString(), source_ / "sorvinta");
    }
    for (int latency : {20, 100}) {
        ASSERT_TRUE(testkit::writeBytes(source_ / "muini.dat", fromTheStart(tracks.size())));
        ASSERT_TRUE(share_.command("latency " + QByteArray::number(latency)));
        const int callsBefore = share_.callCount();
        TracedProgram player(program(), {}, testkit::silentOutputEnvironment());
        player.waitMs = kWaitMs;
        TimedTrace trace(player);
        std::vector<QByteArray> elements;
        for (const Track& t : tracks) elements.push_back(element(t.name));
        trace.pumpUntil([&] { return trace.find(status("t1.mp3", "playing")) >= 0; }, 120000);
        const int callsToFirstSound = share_.callCount() - callsBefore;
        trace.pumpUntil([&] { return trace.find(status("t4.mp2", "playing")) >= 0; }, 120000);
        const Figures f = figuresOf(trace, elements);
        std::string silences;
        for (qint64 s : f.silences) silences += " " + std::to_string(s);
        std::printf(
            "slow share %d ms/call: first sound %lld ms (%d calls), longest tick gap %lld ms, "
            "silences at track changes (ms):%s\n",
            latency, static_cast<long long>(f.firstSound), callsToFirstSound,
            static_cast<long long>(f.longestTickGap), silences.c_str());
        player.send(SIGTERM);
        player.finish();
    }
}

}  // namespace
