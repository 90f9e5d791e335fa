// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program under Xvfb on a private session bus whose notification service is the
// tests' recorder: what the user is told, once, in Japanese, and that a missing or hung service
// costs nothing. And that nothing of the user's beside the program is touched by a start, a
// close, a kill, or a kill in the middle of the close's write.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "desktop/desktop_notices.h"
#include "desktop_session.h"
#include "testkit/media_fixtures.h"
#include "testkit/program_folder.h"

namespace desktoptest {
namespace {

namespace fs = std::filesystem;

// One Notify call as the recorder printed it.
struct Notification {
    QString app, replacesId, icon, summary, body, desktopEntry, timeout;
};

// The tests' notification service (notification-recorder), on the bus of `env`.
class Recorder {
  public:
    // `how`: "" for a service that answers, "--hang" or "--error" (see the recorder).
    explicit Recorder(const QProcessEnvironment& env, const QString& how = {}) {
        process_.setProcessEnvironment(env);
        process_.start(NOTIFICATION_RECORDER, how.isEmpty() ? QStringList{} : QStringList{how});
        ready = process_.waitForStarted() && waitForLine() && lines_.takeFirst() == "ready";
    }
    ~Recorder() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    // Waits until `count` notifications came (or the wait ends); all that came.
    std::vector<Notification> waitFor(size_t count, int ms = kWaitMs) {
        QDeadlineTimer deadline(ms);
        while (seen_.size() < count && !deadline.hasExpired()) {
            process_.waitForReadyRead(50);
            read();
        }
        return seen_;
    }
    // What came within `ms`.
    std::vector<Notification> after(int ms) { return waitFor(size_t(-1), ms); }

    bool ready = false;

  private:
    bool waitForLine() {
        QDeadlineTimer deadline(kWaitMs);
        while (lines_.isEmpty() && !deadline.hasExpired()) {
            process_.waitForReadyRead(50);
            read();
        }
        return !lines_.isEmpty();
    }
    void read() {
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().chopped(1);
            const QStringList f = QString::fromUtf8(line).split('\t');
            if (f.size() == 7)
                seen_.push_back(
                    {f[0], f[1], f[2], f[3], QString(f[4]).replace("\\n", "\n"), f[5], f[6]});
            else
                lines_.append(line);
        }
    }
    QProcess process_;
    QByteArrayList lines_;
    std::vector<Notification> seen_;
};

// A music folder; tracks are written by the test.
class Folder : public testkit::ProgramFolder {
  public:
    explicit Folder(std::vector<std::string> tracks = {}) : ProgramFolder(std::move(tracks)) {}
    QString path() const { return QString::fromStdString(root.string()); }
    // The launcher's entry name for this folder.
    QString entryName() const {
        return "sorvinta-" + QCryptographicHash::hash(QByteArray::fromStdString(root.string()),
                                                      QCryptographicHash::Sha256)
                                 .toHex()
                                 .left(16);
    }
    bool track(const std::string& rel) {
        std::string error;
        std::error_code ec;
        fs::create_directories((root / rel).parent_path(), ec);
        return testkit::writeTone(root / rel, testkit::Encoding::Wav, 20, error);
    }
};

// A mount over a folder while the object lives (a read-only bind, or a tmpfs).
struct Mount {
    Mount(const fs::path& at, bool readOnlyBind) : at_(at.string()) {
        if (readOnlyBind)
            made = ::mount(at_.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr) == 0;
        else
            made = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=48m") == 0;
    }
    ~Mount() {
        if (made) ::umount2(at_.c_str(), MNT_DETACH);
    }
    std::string at_;
    bool made = false;
};

class Notices : public ::testing::Test, protected ProgramEnvironment {
  protected:
    void SetUp() override {
        ASSERT_TRUE(valid());
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon gave no address";
        useBusAt(bus.address());
    }
    // Starts the program of `folder` and waits until it plays or has shown its empty library
    // (the first tick's title).
    std::unique_ptr<Program> start(const Folder& folder) {
        auto p = std::make_unique<Program>(folder.program, env);
        EXPECT_GE(p->waitForPrefix(0, "status "), 0) << "it did not start";
        return p;
    }
    // Closes it as a log-out would and checks how it ended: status 0, or 1 where the close's
    // write of "muini.dat" failed.
    static void close(Program& p, int status = 0) {
        ASSERT_TRUE(p.send(SIGTERM));
        ASSERT_TRUE(p.finish());
        EXPECT_EQ(p.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.process.exitCode(), status);
    }
    static QByteArray stderrOf(const Program& p) { return p.other.join('\n'); }

    PrivateBus bus{PrivateBus::Services::None};  // "no service" means none
};

TEST_F(Notices, AnEmptyLibraryIsToldOnceWithWhereItLookedAndWhatItPassedOver) {
    Folder folder;
    ASSERT_TRUE(folder.copyProgram(SORVINTA_PROGRAM));
    ASSERT_TRUE(folder.track("a/deeper/song.mp3") && folder.track("a/SONG.MP3") &&
                folder.track("b/Other.Wav"));
    Recorder recorder(env);
    ASSERT_TRUE(recorder.ready);
    auto p = start(folder);
    const auto shown = recorder.waitFor(1);
    ASSERT_EQ(shown.size(), 1u);
    const Notification& n = shown[0];
    EXPECT_EQ(n.app, "Sorvinta");
    EXPECT_EQ(n.replacesId, "0");
    EXPECT_EQ(n.icon, "sorvinta");
    EXPECT_EQ(n.desktopEntry, folder.entryName());
    EXPECT_EQ(n.summary, QStringLiteral("演奏できるファイルがありません"));
    EXPECT_TRUE(n.body.contains(QStringLiteral("フォルダ: ") + folder.path()))
        << n.body.toStdString();
    EXPECT_TRUE(n.body.contains(QStringLiteral("wav, wma, mp3, mp2, mid, midi")))
        << n.body.toStdString();
    EXPECT_TRUE(n.body.contains(QStringLiteral("もう 1 階層下のフォルダにある音楽ファイル 1 個")))
        << n.body.toStdString();
    EXPECT_TRUE(n.body.contains(QStringLiteral("大文字・小文字が違うファイル 2 個")))
        << n.body.toStdString();
    close(*p);
    EXPECT_TRUE(stderrOf(*p).contains("sorvinta: no playable file found (" +
                                      folder.path().toUtf8() + "); looked for names ending in"))
        << stderrOf(*p).constData();
    EXPECT_TRUE(stderrOf(*p).contains("2 music files with the suffix in other letter case"));
    EXPECT_EQ(recorder.after(300).size(), 1u);  // once
}

TEST_F(Notices, MusicPassedOverInALibraryThatPlaysIsToldOnceAndAgainAfterAChange) {
    Folder folder({"a/t1.wav"});
    ASSERT_TRUE(folder.copyProgram(SORVINTA_PROGRAM));
    ASSERT_TRUE(folder.track("a/t1.wav") && folder.track("a/deeper/song.mp3") &&
                folder.track("a/SONG.MP3"));
    QTemporaryDir state;
    env.insert("XDG_STATE_HOME", state.path());
    Recorder recorder(env);
    ASSERT_TRUE(recorder.ready);
    const auto startAndClose = [&](size_t toldBefore) {
        auto p = start(folder);
        EXPECT_GE(p->waitForPrefix(0, "play " + folder.element(1)), 0) << "it does not play";
        recorder.waitFor(toldBefore + 1, 3000);
        close(*p);
        return stderrOf(*p);
    };
    // The first start tells it, with the counts, and plays on.
    QByteArray said = startAndClose(0);
    auto shown = recorder.after(0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, QStringLiteral("再生の対象外の音楽ファイルがあります"));
    for (const QString& line : {QStringLiteral("フォルダ: ") + folder.path(),
                                QStringLiteral("もう 1 階層下のフォルダにある音楽ファイル 1 個"),
                                QStringLiteral("大文字・小文字が違うファイル 1 個")})
        EXPECT_TRUE(shown[0].body.contains(line)) << shown[0].body.toStdString();
    EXPECT_TRUE(said.contains("sorvinta: music files were passed over (" + folder.path().toUtf8() +
                              "); 1 music file one level deeper was passed over"))
        << said.constData();
    // The second start, nothing changed: nothing told.
    said = startAndClose(1);
    EXPECT_EQ(recorder.after(0).size(), 1u);
    EXPECT_FALSE(said.contains("passed over")) << said.constData();
    // One more file in other letter case: told again, with the new count.
    ASSERT_TRUE(folder.track("a/Other.Wav"));
    startAndClose(1);
    shown = recorder.after(0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].body.contains(QStringLiteral("大文字・小文字が違うファイル 2 個")))
        << shown[1].body.toStdString();
    // Remembered in the state folder, not in the music folder.
    EXPECT_EQ(QDir(state.path() + "/sorvinta").entryList(QDir::Files).size(), 1);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.root))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "muini.dat", "sorvinta"}));
}

TEST_F(Notices, AFolderThatCannotTakeTheCloseWriteIsToldAtStartUpAndPlaybackGoesOn) {
    struct Case {
        const char* name;
        bool readOnly;  // else a full file system
        const char* reason;
    };
    for (const Case c : {Case{"read-only mount", true, "読み取り専用の場所です"},
                         Case{"full file system", false, "ディスクに空きがありません"}}) {
        SCOPED_TRACE(c.name);
        Folder folder({"a/t1.wav"});
        std::unique_ptr<Mount> mount;
        if (!c.readOnly) {
            mount = std::make_unique<Mount>(folder.root, false);
            if (!mount->made) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        }
        ASSERT_TRUE(folder.copyProgram(SORVINTA_PROGRAM) && folder.track("a/t1.wav") &&
                    testkit::writeBytes(folder.root / "muini.dat", "1,0\r\n"));
        if (c.readOnly) {
            ::chmod((folder.root / "muini.dat").c_str(), 0666);  // writable, yet not on this mount
            mount = std::make_unique<Mount>(folder.root, true);
            if (!mount->made) GTEST_SKIP() << "cannot make a read-only mount here (needs root)";
        } else {
            // Fill the file system up.
            FILE* filler = std::fopen((folder.root / "filler").c_str(), "wb");
            ASSERT_TRUE(filler);
            const std::string block(65536, 'x');
            while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
            }
            std::fclose(filler);
        }
        Recorder recorder(env);
        ASSERT_TRUE(recorder.ready);
        auto p = start(folder);
        EXPECT_GE(p->waitForPrefix(0, "play " + folder.element(1)), 0) << "it does not play";
        const auto shown = recorder.waitFor(1);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].summary, QStringLiteral("再生位置を保存できません"));
        EXPECT_TRUE(shown[0].body.contains(QStringLiteral("フォルダ: ") + folder.path()));
        EXPECT_TRUE(shown[0].body.contains(QStringLiteral("理由: ") + c.reason))
            << shown[0].body.toStdString();
        close(*p, 1);  // the write failed as foretold: told once, at start-up
        EXPECT_TRUE(stderrOf(*p).contains("sorvinta: the place will not be saved at the close"));
        EXPECT_EQ(testkit::readBytes(folder.root / "muini.dat"), "1,0\r\n");
        EXPECT_EQ(recorder.after(300).size(), 1u);
    }
}

TEST_F(Notices, AWritableFolderIsNoCauseAndNothingIsLeftOfTheLook) {
    Folder folder({"a/t1.wav"});
    ASSERT_TRUE(folder.copyProgram(SORVINTA_PROGRAM) && folder.track("a/t1.wav"));
    Recorder recorder(env);
    ASSERT_TRUE(recorder.ready);
    auto p = start(folder);
    EXPECT_GE(p->waitForPrefix(0, "play " + folder.element(1)), 0);
    EXPECT_TRUE(recorder.after(1000).empty());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.root))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "sorvinta"}));
    close(*p);
}

TEST_F(Notices, WithoutAServiceOrWithAHungOneStderrSaysItAndNothingWaits) {
    for (const bool hung : {false, true}) {
        SCOPED_TRACE(hung ? "hung service" : "no service");
        Folder folder;
        ASSERT_TRUE(folder.copyProgram(SORVINTA_PROGRAM) && folder.track("a/deeper/x.wav"));
        std::unique_ptr<Recorder> recorder;
        if (hung) {
            recorder = std::make_unique<Recorder>(env, "--hang");
            ASSERT_TRUE(recorder->ready);
        }
        auto p = start(folder);
        if (hung) {
            ASSERT_EQ(recorder->waitFor(1).size(), 1u);  // sent, never answered
        }
        // The monitor goes on ticking meanwhile.
        const qsizetype from = p->mark();
        EXPECT_GE(p->waitForPrefix(from, "status "), 0);
        EXPECT_GE(p->waitForPrefix(p->mark(), "status "), 0);
        close(*p);
        EXPECT_TRUE(stderrOf(*p).contains("sorvinta: no playable file found"));
        EXPECT_EQ(testkit::readBytes(folder.root / "muini.dat"), "0,1\r\n");
    }
}

// A notice that still holds (an empty library) is shown when a notification service appears
// only after the program has told it.
TEST_F(Notices, WhatStillHoldsIsShownWhenAServiceAppearsLater) {
    Folder folder;
    ASSERT_TRUE(folder.copyProgram(SORVINTA_PROGRAM) && folder.track("a/deeper/x.wav"));
    auto p = start(folder);
    ASSERT_TRUE(waitUntil([&] {
        p->process.waitForReadyRead(50);
        p->collect();
        return stderrOf(*p).contains("sorvinta: no playable file found");
    })) << stderrOf(*p).constData();
    Recorder recorder(env);
    ASSERT_TRUE(recorder.ready);
    const auto shown = recorder.waitFor(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, QStringLiteral("演奏できるファイルがありません"));
    EXPECT_EQ(shown[0].replacesId, "0");
    close(*p);
    EXPECT_EQ(recorder.after(300).size(), 1u);
}

// A second start for a folder whose lock is held by a copy that does not answer the raise (one
// that hangs, or still ends after it gave up its bus name) says so, on stderr and in a
// notification, and ends with status 1 touching nothing; once the copy answers again, a second
// start raises it and ends silently.
TEST_F(Notices, ASecondStartThatGetsNoAnswerSaysSo) {
    Folder folder({"a/t1.wav"});
    ASSERT_TRUE(folder.copyProgram(SORVINTA_PROGRAM) && folder.track("a/t1.wav") &&
                testkit::writeBytes(folder.root / "muini.dat", "1,0\r\n"));
    Recorder recorder(env);
    ASSERT_TRUE(recorder.ready);
    std::vector<Notification> told;
    // Starts the program again and checks how it ended.
    const auto secondStart = [&](int status) {
        Program second(folder.program, env);
        ASSERT_TRUE(second.finish());
        EXPECT_EQ(second.process.exitCode(), status);
        EXPECT_TRUE(second.lines.isEmpty()) << "it touched the sound device";
        const bool said = stderrOf(second).contains(
            "sorvinta: the copy of Sorvinta for this folder has not ended yet and does not "
            "answer");
        EXPECT_EQ(said, status != 0) << stderrOf(second).constData();
        if (status != 0) {
            told = recorder.waitFor(told.size() + 1);
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.back().summary,
                      QStringLiteral("前に起動した Sorvinta がまだ終わっていません"));
            EXPECT_TRUE(told.back().body.contains(QStringLiteral("フォルダ: ") + folder.path()))
                << told.back().body.toStdString();
        }
        EXPECT_EQ(testkit::readBytes(folder.root / "muini.dat"), "1,0\r\n");
    };
    {
        SCOPED_TRACE("the lock held, no copy on the bus");
        const int fd = ::open(folder.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        secondStart(1);
        ::close(fd);
    }
    {
        SCOPED_TRACE("a copy that has stopped answering");
        auto first = start(folder);
        ASSERT_GE(first->waitForPrefix(0, "play " + folder.element(1)), 0);
        ASSERT_TRUE(first->send(SIGSTOP));
        secondStart(1);
        ASSERT_TRUE(first->send(SIGCONT));
        secondStart(0);  // answered: raised
        EXPECT_EQ(recorder.after(0).size(), 2u);
        ASSERT_TRUE(first->send(SIGTERM));
        ASSERT_TRUE(first->finish());
        EXPECT_EQ(first->process.exitCode(), 0);
    }
}

// The sink itself on a bus of its own, with the recorder as the service.
class DesktopNoticesSink : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty());
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus("sink"); }
    QDBusConnection connection() { return QDBusConnection::connectToBus(bus.address(), "sink"); }
    // Runs the event loop (the sink's timers and the bus's signals) until the recorder has
    // `count` notifications; all it has.
    static std::vector<Notification> spinUntil(Recorder& recorder, size_t count) {
        std::vector<Notification> shown;
        waitUntil([&] {
            QCoreApplication::processEvents();
            shown = recorder.after(50);
            return shown.size() >= count;
        });
        return shown;
    }

    int argc = 1;
    char name[16] = "notices_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};            // the replies come through its event loop
    PrivateBus bus{PrivateBus::Services::None};  // "no service" means none
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

using sorvinta::DesktopNotices;
using sorvinta::Notice;

// The sound's going and its return share one bubble, which each notice replaces; another cause
// has a bubble of its own.
TEST_F(DesktopNoticesSink, TheSoundsGoingAndReturnShareABubble) {
    Recorder recorder(env);
    ASSERT_TRUE(recorder.ready);
    DesktopNotices notices("sorvinta-0123456789abcdef", "sorvinta", connection(),
                           std::chrono::milliseconds(0));
    const Notice sequence[] = {Notice::SoundServerGone, Notice::SoundServerBack,
                               Notice::EmptyLibrary, Notice::SoundServerGone,
                               Notice::SoundServerBack};
    for (const Notice cause : sequence) {
        notices.show(cause, QString::number(int(cause)), "body");
        notices.finish(kWaitMs);
        EXPECT_EQ(notices.pending(), 0);
    }
    const auto shown = recorder.waitFor(5);
    ASSERT_EQ(shown.size(), 5u);
    std::vector<QString> replaced;  // the recorder's ids count from 1
    for (const Notification& n : shown) replaced.push_back(n.replacesId);
    EXPECT_EQ(replaced, (std::vector<QString>{"0", "1", "0", "2", "4"}));
    EXPECT_EQ(shown[4].desktopEntry, "sorvinta-0123456789abcdef");
    EXPECT_EQ(shown[4].timeout, "-1");
}

// At most one notification of a cause within the gap, whatever the service answers: a notice
// that comes sooner is sent at the gap's end, and only if its bubble is to show something else
// by then; a failed call is not sent again.
TEST_F(DesktopNoticesSink, OneACauseWithinTheGapAlsoWhenTheServiceFails) {
    const Notice flapping[] = {Notice::SoundServerGone, Notice::SoundServerBack,
                               Notice::SoundServerGone, Notice::SoundServerBack,
                               Notice::SoundServerGone};
    {
        SCOPED_TRACE("a service that answers, a gap of 300 ms");
        Recorder recorder(env);
        ASSERT_TRUE(recorder.ready);
        DesktopNotices notices("e", "sorvinta", connection(), std::chrono::milliseconds(300));
        for (const Notice cause : flapping) notices.show(cause, QString::number(int(cause)), "b");
        // Gone and back at once; the last going once the gap is over, in the same bubble.
        const auto shown = spinUntil(recorder, 3);
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].summary, QString::number(int(Notice::SoundServerGone)));
        EXPECT_EQ(shown[1].summary, QString::number(int(Notice::SoundServerBack)));
        EXPECT_EQ(shown[2].summary, QString::number(int(Notice::SoundServerGone)));
        EXPECT_EQ(shown[2].replacesId, "2");
        notices.finish(kWaitMs);
    }
    QDBusConnection::disconnectFromBus("sink");
    {
        SCOPED_TRACE("a service that fails every call, a gap of a minute");
        Recorder recorder(env, "--error");
        ASSERT_TRUE(recorder.ready);
        DesktopNotices notices("e", "sorvinta", connection());
        for (int round = 0; round < 4; ++round)
            for (const Notice cause : flapping) {
                notices.show(cause, QString::number(int(cause)), "b");
                notices.finish(kWaitMs);
                EXPECT_EQ(notices.pending(), 0);
            }
        const auto shown = recorder.after(300);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].replacesId, "0");
        EXPECT_EQ(shown[1].replacesId, "0");
    }
}

// With no service the notices that still hold wait for one; when a service takes the name
// they are shown, and those of a moment gone by are not.
TEST_F(DesktopNoticesSink, WhatStillHoldsIsShownWhenAServiceAppears) {
    DesktopNotices notices("e", "sorvinta", connection());
    notices.show(Notice::EmptyLibrary, "empty", "b");
    notices.show(Notice::ListExportFailed, "export", "b");
    notices.show(Notice::SoundServerGone, "gone", "b");
    notices.show(Notice::SoundServerBack, "back", "b");  // the sound's bubble: back, of a moment
    notices.finish(kWaitMs);
    EXPECT_EQ(notices.pending(), 0);  // answered: ServiceUnknown
    notices.show(Notice::PlaceCannotBeSaved, "place", "b");
    EXPECT_EQ(notices.pending(), 0) << "sent although no service is there";

    Recorder recorder(env);
    ASSERT_TRUE(recorder.ready);
    ASSERT_EQ(spinUntil(recorder, 2).size(), 2u);
    notices.finish(kWaitMs);
    const auto shown = recorder.after(300);
    std::vector<QString> summaries;
    for (const Notification& n : shown) summaries.push_back(n.summary);
    std::sort(summaries.begin(), summaries.end());
    EXPECT_EQ(summaries, (std::vector<QString>{"empty", "place"}));
}

// The real program on a private PulseAudio server (null sink) whose server goes and comes back,
// against the recorder: a server restarted again and again tells nothing (each outage is short)
// or at most once a cause a minute; an outage that lasts is told, and its end in the same bubble.
// SOUND_NOTICES_REPORT=1 prints the counts.
class SoundServerNotices : public Notices {
  protected:
    void SetUp() override {
        Notices::SetUp();
        ASSERT_TRUE(home.isValid());
        env.remove("SORVINTA_OUTPUT");
        env.insert("HOME", home.path());
        ASSERT_TRUE(startServer()) << "the private sound server did not start (pulseaudio, "
                                      "pulseaudio-utils: scripts/deps.sh --test)";
    }
    void TearDown() override { stopServer(); }

    bool startServer() {
        server_ = std::make_unique<QProcess>();
        server_->setProcessEnvironment(env);
        server_->setStandardOutputFile(QProcess::nullDevice());
        server_->setStandardErrorFile(QProcess::nullDevice());
        server_->start("pulseaudio",
                       {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
                        "module-null-sink sink_name=out", "-L", "module-native-protocol-unix", "-L",
                        "module-always-sink"});
        if (!server_->waitForStarted()) return false;
        // Up once it answers pactl.
        return waitUntil([&] {
            QProcess pactl;
            pactl.setProcessEnvironment(env);
            pactl.start("pactl", {"info"});
            return pactl.waitForFinished(kWaitMs) && pactl.exitCode() == 0;
        });
    }
    void stopServer() {
        if (!server_) return;
        server_->terminate();
        if (!server_->waitForFinished(kWaitMs)) server_->kill();
        server_->waitForFinished();
        server_.reset();
    }
    // What the notices say on stderr (the sound output's own lines say less).
    static constexpr char kToldGone[] =
        "sorvinta: the sound server went away; playing silently until it is back";
    static constexpr char kToldBack[] =
        "sorvinta: the sound server is back; the sound plays on it again";
    // Waits until the program's stderr holds `text` `count` times.
    static bool said(Program& p, const QByteArray& text, int count) {
        return waitUntil([&] {
            p.process.waitForReadyRead(50);
            p.collect();
            return stderrOf(p).count(text) >= count;
        });
    }
    // One outage that lasts: the server stops until the program has said so, then comes back
    // until it has said that too (the `n`th of each).
    void lastingOutage(Program& p, int n) {
        stopServer();
        ASSERT_TRUE(said(p, kToldGone, n)) << stderrOf(p).constData();
        ASSERT_TRUE(startServer());
        ASSERT_TRUE(said(p, kToldBack, n)) << stderrOf(p).constData();
    }
    std::unique_ptr<Program> startPlaying(Folder& folder) {
        EXPECT_TRUE(folder.copyProgram(SORVINTA_PROGRAM) && folder.track("a/t1.wav") &&
                    testkit::writeBytes(folder.root / "muini.dat", "1,0\r\n"));
        auto p = start(folder);
        EXPECT_GE(p->waitForPrefix(0, "play " + folder.element(1)), 0) << "it does not play";
        return p;
    }
    static void report(const char* what, size_t count) {
        if (!qEnvironmentVariableIsEmpty("SOUND_NOTICES_REPORT"))
            std::printf("notifications %s: %zu\n", what, count);
    }

    QTemporaryDir home;
    std::unique_ptr<QProcess> server_;
};

const QString kGone = QStringLiteral("サウンドサーバーとの接続が切れました");
const QString kBack = QStringLiteral("サウンドサーバーにつながりました");

TEST_F(SoundServerNotices, AFlappingServerStaysCalmAndALastingOutageIsToldInOneBubble) {
    Folder folder({"a/t1.wav"});
    Recorder recorder(env);
    ASSERT_TRUE(recorder.ready);
    auto p = startPlaying(folder);
    // 20 restarts in 30 s.
    QElapsedTimer flapping;
    flapping.start();
    for (int i = 1; i <= 20; ++i) {
        stopServer();
        ASSERT_TRUE(startServer());
        const qint64 slotEnd = i * 1500;
        if (flapping.elapsed() < slotEnd) QThread::msleep(ulong(slotEnd - flapping.elapsed()));
    }
    const size_t whileFlapping = recorder.after(100).size();
    report("over 20 restarts in 30 s", whileFlapping);
    EXPECT_LE(whileFlapping, 2u) << "more than one a cause";
    ASSERT_NO_FATAL_FAILURE(lastingOutage(*p, stderrOf(*p).count(kToldGone) + 1));
    close(*p);
    const auto shown = recorder.after(300);
    report("over 20 restarts and an outage of 3 s", shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(shown[i].summary == kGone || shown[i].summary == kBack)
            << shown[i].summary.toStdString();
        EXPECT_EQ(shown[i].replacesId, QString::number(i)) << "not the one bubble";
    }
    if (whileFlapping == 0) {
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].summary, kGone);
        EXPECT_EQ(shown[1].summary, kBack);
    }
}

TEST_F(SoundServerNotices, AServiceThatFailsEveryCallGetsOneACause) {
    Folder folder({"a/t1.wav"});
    Recorder recorder(env, "--error");
    ASSERT_TRUE(recorder.ready);
    auto p = startPlaying(folder);
    for (int n = 1; n <= 2; ++n) ASSERT_NO_FATAL_FAILURE(lastingOutage(*p, n));
    close(*p);
    const auto shown = recorder.after(300);
    report("with a service that fails every call, over two outages", shown.size());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].summary, kGone);
    EXPECT_EQ(shown[1].summary, kBack);
    EXPECT_EQ(shown[1].replacesId, "0");  // no id came back to replace
}

// What a user keeps beside the program, and the bytes of each.
const std::map<std::string, std::string> kUsersFiles = {
    {".list.csv.old", "1,\"\\old\\list.mp3\r\"\r\n"},
    {".muini.dat.bak", "2,7\r\n"},
    {".list.csv.2024", "the list of 2024"},
    {".list.csv.Old", "Old"},
    {"muini.dat~", "1,5\r\n"},
    {".muini.dat.k2j4h", "an older naming's leftover"},
};

void expectUsersFilesWhole(const fs::path& root) {
    for (const auto& [name, bytes] : kUsersFiles)
        EXPECT_EQ(testkit::readBytes(root / name), bytes) << name;
}

TEST(UsersFiles, StayWholeThroughAStartACloseAKillAndAKillInTheCloseWrite) {
    const ProgramEnvironment session;
    ASSERT_TRUE(session.valid());
    const QProcessEnvironment& env = session.env;
    Folder folder({"a/t1.wav", "a/t2.wav"});
    ASSERT_TRUE(folder.copyProgram(SORVINTA_PROGRAM) && folder.track("a/t1.wav") &&
                folder.track("a/t2.wav") &&
                testkit::writeBytes(folder.root / "muini.dat", "1,0\r\n"));
    for (const auto& [name, bytes] : kUsersFiles)
        ASSERT_TRUE(testkit::writeBytes(folder.root / name, bytes));

    {  // a start and a close
        Program p(folder.program, env);
        ASSERT_GE(p.waitForPrefix(0, "play " + folder.element(1)), 0);
        ASSERT_TRUE(p.send(SIGTERM));
        ASSERT_TRUE(p.finish());
        EXPECT_EQ(testkit::readBytes(folder.root / "muini.dat"), "1,1\r\n");
        expectUsersFilesWhole(folder.root);
    }
    {  // a kill -9 while it plays
        Program p(folder.program, env);
        ASSERT_GE(p.waitForPrefix(0, "play " + folder.element(2)), 0);
        ASSERT_TRUE(p.send(SIGKILL));
        ASSERT_TRUE(p.finish());
        expectUsersFilesWhole(folder.root);
    }
    {  // killed in the middle of the close's write: from here on no file of it may grow, and
       // the first byte of the new settings kills it (SIGXFSZ), leaving its temporary file
        Program p(folder.program, env);
        ASSERT_GE(p.waitForPrefix(0, "play " + folder.element(2)), 0);
        const rlimit none{0, 0};
        ASSERT_EQ(::prlimit(pid_t(p.process.processId()), RLIMIT_FSIZE, &none, nullptr), 0);
        ASSERT_TRUE(p.send(SIGTERM));
        ASSERT_TRUE(p.finish());
        EXPECT_EQ(p.process.exitStatus(), QProcess::CrashExit);
        int temporaries = 0;
        for (const auto& e : fs::directory_iterator(folder.root))
            temporaries += e.path().filename().string().rfind(".muini.dat.sorvinta-tmp-", 0) == 0;
        EXPECT_EQ(temporaries, 1);
        EXPECT_EQ(testkit::readBytes(folder.root / "muini.dat"), "1,1\r\n");  // whole
        expectUsersFilesWhole(folder.root);
    }
    {  // the next start removes the leftover, and only that
        Program p(folder.program, env);
        ASSERT_GE(p.waitForPrefix(0, "play " + folder.element(2)), 0);
        ASSERT_TRUE(p.send(SIGTERM));
        ASSERT_TRUE(p.finish());
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.root))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = {"a", "muini.dat", "sorvinta"};
        for (const auto& [name, bytes] : kUsersFiles) expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        expectUsersFilesWhole(folder.root);
    }
}

}  // namespace
}  // namespace desktoptest
