// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program on a private session bus, under Xvfb, with the real sound layer playing into
// its silent output. playerctl is the MPRIS client; the command trace on the program's standard
// error shows what each method sent; xdotool presses the media keys. A client of the test's own
// floods Raise, faster than any tool started per call could.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <tuple>

#include "desktop_session.h"
#include "testkit/media_fixtures.h"
#include "testkit/program_folder.h"
#include "testkit/tagged_tone.h"

namespace desktoptest {
namespace {

namespace fs = std::filesystem;
using testkit::Encoding;

// A music folder with the program file in it: a/t1.wav and a/t2.mp3 with tags, b/t3.mid and
// b/t4.mp2 without; 20 s each, so that nothing ends by itself while a test looks. Sequential
// order from track 0: the first track is 2.
class Library : public testkit::ProgramFolder {
  public:
    Library() : ProgramFolder({"a/t1.wav", "a/t2.mp3", "b/t3.mid", "b/t4.mp2"}) {
        std::error_code ec;
        std::string error;
        const auto tags = [](const char* title) {
            return std::vector<std::pair<std::string, std::string>>{
                {"title", title}, {"artist", "Ärtist"}, {"album", "Albüm"}};
        };
        ok = fs::create_directory(root / "a", ec) && fs::create_directory(root / "b", ec) &&
             testkit::writeTaggedTone(root / "a" / "t1.wav", Encoding::Wav, 20,
                                      {48000, 1, tags("Ein Titel")}, error) &&
             testkit::writeTaggedTone(root / "a" / "t2.mp3", Encoding::Mp3, 20,
                                      {22050, 1, tags("Tïtle – 題名")}, error) &&
             testkit::writeMidi(root / "b" / "t3.mid", testkit::melody(20)) &&
             testkit::writeTaggedTone(root / "b" / "t4.mp2", Encoding::Mp2, 20, {48000, 2, {}},
                                      error) &&
             testkit::writeBytes(root / "muini.dat", "1,0\r\n") && copyProgram(SORVINTA_PROGRAM);
    }

    bool ok = false;
};

class Session : public ::testing::Test, protected ProgramEnvironment {
  protected:
    void SetUp() override {
        ASSERT_TRUE(valid());
        env.remove("DBUS_SESSION_BUS_ADDRESS");  // no bus at all until a test starts one
    }
    void useBus(const PrivateBus& bus) {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon gave no address";
        useBusAt(bus.address());
    }
    QByteArray playerctl(const QStringList& args, const QString& player = "sorvinta") {
        return run("playerctl", QStringList{"-p", player} + args, env);
    }
    QByteArray busCall(const QString& dest, const QString& method, const QStringList& args = {}) {
        return run("dbus-send",
                   QStringList{"--session", "--print-reply", "--dest=" + dest,
                               "/org/mpris/MediaPlayer2", method} +
                       args,
                   env);
    }
    QByteArray property(const char* name) {
        return busCall("org.mpris.MediaPlayer2.sorvinta", "org.freedesktop.DBus.Properties.Get",
                       {"string:org.mpris.MediaPlayer2.Player", QString("string:") + name});
    }
    // The program's window (the first visible one whose title starts with "Sorvinta").
    QByteArray windowOf(qint64 pid) {
        QByteArray id;
        waitUntil([&] {
            id = run("xdotool",
                     {"search", "--onlyvisible", "--pid", QString::number(pid), "--name",
                      "^Sorvinta"},
                     env)
                     .split('\n')
                     .first();
            return !id.isEmpty();
        });
        return id;
    }
    // Starts a program and waits until it plays track `first` and shows Playing on the bus.
    void waitPlaying(Program& p, const Library& lib, int first, bool bus = true) {
        ASSERT_GE(p.waitForPrefix(0, "play " + lib.element(first)), 0) << "it did not start";
        if (bus) {
            ASSERT_TRUE(waitUntil([&] { return playerctl({"status"}) == "Playing"; }));
        }
    }
};

// Reads what dbus-monitor prints into `seen` until it holds every one of `texts` (5 s at most).
bool monitorSees(QProcess& monitor, QByteArray& seen, std::initializer_list<QByteArray> texts) {
    return waitUntil(
        [&] {
            monitor.waitForReadyRead(50);
            seen += monitor.readAllStandardOutput();
            return std::all_of(texts.begin(), texts.end(),
                               [&](const QByteArray& t) { return seen.contains(t); });
        },
        5000);
}

TEST_F(Session, StatusMetadataAndQuit) {
    PrivateBus bus;
    useBus(bus);
    Library lib;
    ASSERT_TRUE(lib.ok);
    Program p(lib.program, env);
    waitPlaying(p, lib, 2);
    EXPECT_TRUE(run("playerctl", {"-l"}, env).split('\n').contains("sorvinta"));

    const QString format =
        "{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{xesam:url}}";
    EXPECT_EQ(QString::fromUtf8(playerctl({"metadata", "--format", format})),
              "'/org/sorvinta/Track/2'|Tïtle – 題名|Ärtist|Albüm|file://" +
                  QString::fromLatin1(lib.path(2).toPercentEncoding("/")));
    // The mp3 states 20 s and the encoder's padding.
    const qint64 length = playerctl({"metadata", "mpris:length"}).toLongLong();
    EXPECT_GE(length, 20000000);
    EXPECT_LE(length, 20100000);
    const double position = playerctl({"position"}).toDouble();
    EXPECT_GT(position, 0.0);
    EXPECT_LT(position, 20.0);
    EXPECT_EQ(playerctl({"loop"}), "Playlist");
    playerctl({"loop", "None"});  // ignored: playback is endless
    EXPECT_EQ(playerctl({"loop"}), "Playlist");
    EXPECT_EQ(playerctl({"shuffle"}), "Off");
    EXPECT_EQ(playerctl({"volume"}), "1.000000");
    for (const char* name : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanControl"})
        EXPECT_TRUE(property(name).contains("boolean true")) << name;
    EXPECT_TRUE(property("CanSeek").contains("boolean false"));
    const QByteArray identity =
        busCall("org.mpris.MediaPlayer2.sorvinta", "org.freedesktop.DBus.Properties.Get",
                {"string:org.mpris.MediaPlayer2", "string:Identity"});
    EXPECT_TRUE(identity.contains("\"Sorvinta\"")) << identity.constData();
    // The launcher's entry for this folder, as scripts/add-to-desktop.sh names it.
    const QByteArray entry =
        busCall("org.mpris.MediaPlayer2.sorvinta", "org.freedesktop.DBus.Properties.Get",
                {"string:org.mpris.MediaPlayer2", "string:DesktopEntry"});
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(lib.root.string()),
                                                     QCryptographicHash::Sha256);
    EXPECT_TRUE(entry.contains("\"sorvinta-" + hash.toHex().left(16) + "\"")) << entry.constData();

    // The next track: MIDI, without tags; its length is that of its last event (19.98 s).
    playerctl({"next"});
    ASSERT_GE(p.waitForPrefix(0, "play " + lib.element(3)), 0);
    ASSERT_TRUE(waitUntil([&] { return playerctl({"metadata", "title"}) == "t3"; }));
    EXPECT_EQ(playerctl({"metadata", "album"}), "b");
    EXPECT_EQ(playerctl({"metadata", "artist"}), "");
    const qint64 midiLength = playerctl({"metadata", "mpris:length"}).toLongLong();
    EXPECT_GE(midiLength, 19950000);
    EXPECT_LE(midiLength, 20010000);

    // Quit: the orderly shutdown, as closing the window.
    const qsizetype mark = p.mark();
    busCall("org.mpris.MediaPlayer2.sorvinta", "org.mpris.MediaPlayer2.Quit");
    ASSERT_TRUE(p.process.waitForFinished(kWaitMs));
    EXPECT_EQ(p.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.process.exitCode(), 0);
    const QByteArrayList last = p.commands(mark);
    ASSERT_GE(last.size(), 2);
    EXPECT_EQ(last[last.size() - 2], "stop " + lib.element(3));
    EXPECT_EQ(last.last(), "close " + lib.element(3));
    EXPECT_EQ(testkit::readBytes(lib.root / "muini.dat"), "1,3\r\n");
    EXPECT_TRUE(p.other.isEmpty()) << p.other.join('\n').constData();
}

TEST_F(Session, MethodsLandAsTheButtonsAndChangesAreSignalled) {
    PrivateBus bus;
    useBus(bus);
    Library lib;
    ASSERT_TRUE(lib.ok);
    Program p(lib.program, env);
    waitPlaying(p, lib, 2);
    QProcess follow;
    follow.setProcessEnvironment(env);
    follow.start("playerctl", {"-p", "sorvinta", "--follow", "status"});
    QProcess followTitle;
    followTitle.setProcessEnvironment(env);
    followTitle.start("playerctl", {"-p", "sorvinta", "--follow", "metadata", "title"});
    QProcess monitor;  // every PropertiesChanged, to see what a change of order signals
    monitor.setProcessEnvironment(env);
    monitor.start("dbus-monitor", {"--session", "type='signal',member='PropertiesChanged'"});
    ASSERT_TRUE(follow.waitForStarted() && followTitle.waitForStarted() &&
                monitor.waitForStarted());
    QByteArray seen, titles;
    auto followed = [&](QProcess& f, QByteArray& into, const QByteArray& line) {
        return waitUntil([&] {
            f.waitForReadyRead(50);
            into += f.readAllStandardOutput();
            return into.split('\n').contains(line);
        });
    };
    ASSERT_TRUE(followed(follow, seen, "Playing"));

    // Each method: what it sends (the playing element is track 2), and the status after it.
    // A status query after each method returns only once the method has run.
    const QByteArray el = lib.element(2);
    struct Step {
        const char* method;
        QByteArrayList sent;
        const char* status;
    } steps[] = {
        {"pause", {"pause " + el}, "Paused"},  // the last scanned file is an mp2: "pause "
        {"pause", {}, "Paused"},
        {"stop", {}, "Paused"},
        {"play", {"play " + el}, "Playing"},
        {"play", {}, "Playing"},  // where ">" would restart the track
        {"play-pause", {"pause " + el}, "Paused"},
        {"play-pause", {"play " + el}, "Playing"},
        {"stop", {"pause " + el}, "Paused"},
        {"play", {"play " + el}, "Playing"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.method);
        const qsizetype mark = p.mark();
        playerctl({s.method});
        EXPECT_EQ(playerctl({"status"}).toStdString(), s.status);
        EXPECT_EQ(p.commands(mark), s.sent);
    }
    seen.clear();
    playerctl({"pause"});
    EXPECT_TRUE(followed(follow, seen, "Paused")) << seen.constData();
    playerctl({"play"});
    EXPECT_TRUE(followed(follow, seen, "Playing")) << seen.constData();

    // ">>" and "<<" in sequential order: 2 -> 3, then back to 2.
    qsizetype mark = p.mark();
    playerctl({"next"});
    EXPECT_EQ(p.commands(mark).value(0), "stop " + el);
    ASSERT_GE(p.waitForPrefix(mark, "play " + lib.element(3)), 0);
    EXPECT_TRUE(followed(followTitle, titles, "t3")) << titles.constData();
    mark = p.mark();
    playerctl({"previous"});
    ASSERT_GE(p.waitForPrefix(mark, "play " + el), 0);
    EXPECT_EQ(p.commands(mark).value(0), "stop " + lib.element(3));
    EXPECT_TRUE(followed(followTitle, titles, "Tïtle – 題名")) << titles.constData();

    // Shuffle is random order: "<<" does nothing there; off again, ">>" goes to the next.
    monitor.readAllStandardOutput();
    playerctl({"shuffle", "On"});
    EXPECT_EQ(playerctl({"shuffle"}), "On");
    EXPECT_TRUE(property("CanGoPrevious").contains("boolean false"));
    QByteArray signalled;
    EXPECT_TRUE(monitorSees(monitor, signalled, {"\"Shuffle\"", "\"CanGoPrevious\""}))
        << signalled.constData();
    mark = p.mark();
    playerctl({"previous"});
    playerctl({"status"});
    EXPECT_EQ(p.commands(mark), QByteArrayList{});
    playerctl({"shuffle", "Off"});
    EXPECT_EQ(playerctl({"shuffle"}), "Off");
    mark = p.mark();
    playerctl({"next"});
    ASSERT_GE(p.waitForPrefix(mark, "play " + lib.element(3)), 0);

    for (QProcess* tool : {&follow, &followTitle, &monitor}) {
        tool->kill();
        tool->waitForFinished();
    }
}

// Methods and property writes sent without waiting for an answer, as scripts and media-key
// daemons send them: dbus-send without --print-reply sends a signal to the object unless told
// --type=method_call, and then a call that wants no reply. Each lands as the call would.
TEST_F(Session, CallsThatWaitForNoAnswerAreObeyed) {
    PrivateBus bus;
    useBus(bus);
    Library lib;
    ASSERT_TRUE(lib.ok);
    Program p(lib.program, env);
    waitPlaying(p, lib, 2);
    const QByteArray el = lib.element(2);
    const QString player = "org.mpris.MediaPlayer2.Player.";
    const QString set = "org.freedesktop.DBus.Properties.Set";
    const QStringList shuffle = {"string:org.mpris.MediaPlayer2.Player", "string:Shuffle"};
    struct Step {
        QString member;
        QStringList args;
        QByteArrayList sent;
        const char* status;
        const char* shuffle;
    };
    const Step steps[] = {
        {player + "Pause", {}, {"pause " + el}, "Paused", "Off"},
        {player + "Play", {}, {"play " + el}, "Playing", "Off"},
        {player + "PlayPause", {}, {"pause " + el}, "Paused", "Off"},
        {player + "PlayPause", {}, {"play " + el}, "Playing", "Off"},
        {player + "Stop", {}, {"pause " + el}, "Paused", "Off"},
        {player + "Play", {}, {"play " + el}, "Playing", "Off"},
        {set, shuffle + QStringList{"variant:boolean:true"}, {}, "Playing", "On"},
        {set, shuffle + QStringList{"variant:string:no"}, {}, "Playing", "On"},  // wrong type
        {set, shuffle + QStringList{"variant:boolean:false"}, {}, "Playing", "Off"},
    };
    for (const char* type : {"--type=signal", "--type=method_call"}) {
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(type) + " " + s.member.toStdString() + " " +
                         s.args.join(' ').toStdString());
            const qsizetype mark = p.mark();
            run("dbus-send",
                QStringList{"--session", type, "--dest=org.mpris.MediaPlayer2.sorvinta",
                            "/org/mpris/MediaPlayer2", s.member} +
                    s.args,
                env);
            // A query after it is answered only once it has been carried out.
            EXPECT_EQ(playerctl({"status"}).toStdString(), s.status);
            EXPECT_EQ(playerctl({"shuffle"}).toStdString(), s.shuffle);
            EXPECT_EQ(p.commands(mark), s.sent);
        }
    }
    // ">>" as a signal, and Quit: the orderly shutdown.
    qsizetype mark = p.mark();
    run("dbus-send",
        {"--session", "--dest=org.mpris.MediaPlayer2.sorvinta", "/org/mpris/MediaPlayer2",
         player + "Next"},
        env);
    ASSERT_GE(p.waitForPrefix(mark, "play " + lib.element(3)), 0);
    mark = p.mark();
    run("dbus-send",
        {"--session", "--dest=org.mpris.MediaPlayer2.sorvinta", "/org/mpris/MediaPlayer2",
         "org.mpris.MediaPlayer2.Quit"},
        env);
    ASSERT_TRUE(p.process.waitForFinished(kWaitMs));
    EXPECT_EQ(p.process.exitCode(), 0);
    EXPECT_EQ(p.commands(mark).value(0), "stop " + lib.element(3));
    EXPECT_EQ(testkit::readBytes(lib.root / "muini.dat"), "1,3\r\n");
}

// A property write answered by the program: gdbus call's output and error text together.
QByteArray setProperty(const QProcessEnvironment& env, const QString& interface,
                       const QString& name, const QString& value) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("gdbus", {"call", "--session", "--dest", "org.mpris.MediaPlayer2.sorvinta",
                      "--object-path", "/org/mpris/MediaPlayer2", "--method",
                      "org.freedesktop.DBus.Properties.Set", interface, name, value});
    if (!p.waitForFinished(kWaitMs)) p.kill();
    p.waitForFinished();
    return p.readAll().trimmed();
}

TEST_F(Session, PropertyWritesOfTheWrongTypeAreRefused) {
    PrivateBus bus;
    useBus(bus);
    Library lib;
    ASSERT_TRUE(lib.ok);
    Program p(lib.program, env);
    waitPlaying(p, lib, 2);
    const QString player = "org.mpris.MediaPlayer2.Player";
    // Each value is a D-Bus variant in GVariant text: basic types of the wrong kind, and
    // containers around a value of the right kind.
    struct Write {
        const char* property;
        const char* value;
    } wrong[] = {
        {"Shuffle", "<'yes'>"},   {"Shuffle", "<int32 1>"},     {"Shuffle", "<byte 1>"},
        {"Shuffle", "<[true]>"},  {"Shuffle", "<(true,)>"},     {"Shuffle", "<<true>>"},
        {"LoopStatus", "<true>"}, {"LoopStatus", "<['None']>"}, {"LoopStatus", "<objectpath '/a'>"},
        {"Rate", "<'2.0'>"},      {"Rate", "<int32 2>"},        {"Rate", "<uint64 2>"},
        {"Volume", "<int32 0>"},  {"Volume", "<'0.5'>"},        {"Volume", "<{'a': 0.5}>"},
    };
    for (const Write& w : wrong) {
        SCOPED_TRACE(std::string(w.property) + " = " + w.value);
        const qsizetype mark = p.mark();
        const QByteArray answer = setProperty(env, player, w.property, w.value);
        EXPECT_TRUE(answer.contains("org.freedesktop.DBus.Error.InvalidArgs"))
            << answer.constData();
        EXPECT_EQ(playerctl({"shuffle"}), "Off");
        EXPECT_EQ(playerctl({"loop"}), "Playlist");
        EXPECT_TRUE(property("Rate").contains("double 1")) << property("Rate").constData();
        EXPECT_EQ(playerctl({"volume"}), "1.000000");
        EXPECT_EQ(p.commands(mark), QByteArrayList{});
    }
    // Read-only and unknown properties keep their own errors, whatever the type.
    EXPECT_TRUE(setProperty(env, player, "CanGoNext", "<'no'>")
                    .contains("org.freedesktop.DBus.Error.PropertyReadOnly"));
    EXPECT_TRUE(setProperty(env, player, "Colour", "<true>")
                    .contains("org.freedesktop.DBus.Error.UnknownProperty"));

    // The right types work as before: Shuffle switches the order, the others are taken and
    // change nothing.
    EXPECT_EQ(setProperty(env, player, "Shuffle", "<true>"), "()");
    EXPECT_EQ(playerctl({"shuffle"}), "On");
    EXPECT_EQ(setProperty(env, player, "Volume", "<0.5>"), "()");
    EXPECT_EQ(playerctl({"volume"}), "1.000000");
    EXPECT_EQ(setProperty(env, player, "LoopStatus", "<'None'>"), "()");
    EXPECT_EQ(playerctl({"loop"}), "Playlist");
    // Reads and introspection are as Qt D-Bus gives them.
    const QByteArray all =
        busCall("org.mpris.MediaPlayer2.sorvinta", "org.freedesktop.DBus.Properties.GetAll",
                {"string:org.mpris.MediaPlayer2"});
    EXPECT_TRUE(all.contains("\"Identity\"") && all.contains("\"CanRaise\"")) << all.constData();
    const QByteArray xml = busCall("org.mpris.MediaPlayer2.sorvinta",
                                   "org.freedesktop.DBus.Introspectable.Introspect");
    EXPECT_EQ(xml.count("<interface name=\"org.freedesktop.DBus.Properties\">"), 1)
        << xml.constData();
    EXPECT_TRUE(xml.contains("<interface name=\"org.mpris.MediaPlayer2.Player\">"))
        << xml.constData();
}

TEST_F(Session, ARaiseFloodDoesNotStarveTheMonitor) {
    PrivateBus bus;
    useBus(bus);
    Library lib;
    ASSERT_TRUE(lib.ok);
    Program p(lib.program, env);
    waitPlaying(p, lib, 2);
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "raise-flood");
    ASSERT_TRUE(client.isConnected());
    // Raise without waiting for the replies, about 10 000 a second for 4 s, while the ticks
    // of the monitor are stamped as they come in the trace. A show and raise of the window for
    // each call (no coalescing) leaves the monitor a tick or so a second.
    const QDBusMessage raise =
        QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.sorvinta", "/org/mpris/MediaPlayer2",
                                       "org.mpris.MediaPlayer2", "Raise");
    std::vector<qint64> ticks;
    QByteArray pending;
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    while (clock.elapsed() < 4000) {
        while (sent < clock.elapsed() * 10) {
            client.send(raise);
            ++sent;
        }
        p.process.waitForReadyRead(1);
        pending += p.process.readAllStandardError();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line.startsWith("sorvinta.mci: status ") && line.contains(" mode =>"))
                ticks.push_back(clock.elapsed());
        }
    }
    QDBusConnection::disconnectFromBus("raise-flood");
    // The gaps from the flood's start to the first tick and from the last one to its end count.
    ticks.insert(ticks.begin(), 0);
    ticks.push_back(clock.elapsed());
    qint64 longest = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        longest = std::max(longest, ticks[i] - ticks[i - 1]);
    std::printf("%d Raise calls; %zu ticks, longest gap %lld ms\n", sent, ticks.size(),
                static_cast<long long>(longest));
    EXPECT_GT(ticks.size(), 20u);
    EXPECT_LT(longest, 300);
    EXPECT_EQ(playerctl({"status"}), "Playing");
}

TEST_F(Session, MediaKeysAndTheSecondStart) {
    PrivateBus bus;
    useBus(bus);
    Library lib;
    ASSERT_TRUE(lib.ok);
    Program p(lib.program, env);
    waitPlaying(p, lib, 2);
    const QByteArray window = windowOf(p.process.processId());
    ASSERT_FALSE(window.isEmpty());
    run("xdotool", {"windowfocus", "--sync", window}, env);

    qsizetype mark = p.mark();
    run("xdotool", {"key", "XF86AudioNext"}, env);
    ASSERT_GE(p.waitForPrefix(mark, "play " + lib.element(3)), 0);
    EXPECT_EQ(p.commands(mark).value(0), "stop " + lib.element(2));
    struct Key {
        const char* key;
        const char* sent;  // verb, for track 3; empty: nothing
        const char* status;
    } keys[] = {
        {"XF86AudioPlay", "pause", "Paused"},  // the play key toggles
        {"XF86AudioPlay", "play", "Playing"}, {"XF86AudioPause", "pause", "Paused"},
        {"XF86AudioPause", "", "Paused"},     {"XF86AudioPlay", "play", "Playing"},
        {"XF86AudioStop", "pause", "Paused"},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.key);
        mark = p.mark();
        run("xdotool", {"key", k.key}, env);
        EXPECT_TRUE(waitUntil([&] { return playerctl({"status"}) == k.status; }, 5000));
        const QByteArray verb = k.sent;
        EXPECT_EQ(p.commands(mark),
                  verb.isEmpty() ? QByteArrayList{} : QByteArrayList{verb + ' ' + lib.element(3)});
    }
    mark = p.mark();
    run("xdotool", {"key", "XF86AudioPrev"}, env);  // "<<" from 3, paused: released, then 2
    ASSERT_GE(p.waitForPrefix(mark, "play " + lib.element(2)), 0);
    EXPECT_EQ(p.commands(mark).mid(0, 2),
              (QByteArrayList{"play " + lib.element(3), "stop " + lib.element(3)}));

    // "<" starts the same track again: clients hear of the jump of its position.
    QProcess monitor;
    monitor.setProcessEnvironment(env);
    monitor.start("dbus-monitor", {"--session", "type='signal',member='Seeked'"});
    ASSERT_TRUE(monitor.waitForStarted());
    QThread::msleep(300);  // the monitor's match is in place
    const QByteArray geometry = run("xdotool", {"getwindowgeometry", "--shell", window}, env);
    int height = 0;
    for (const QByteArray& l : geometry.split('\n'))
        if (l.startsWith("HEIGHT=")) height = l.mid(7).toInt();
    ASSERT_GT(height, 64);
    mark = p.mark();
    run("xdotool",
        {"mousemove", "--window", window, "264", QString::number(height - 64 + 36), "click", "1"},
        env);
    ASSERT_GE(p.waitForPrefix(mark, "play " + lib.element(2)), 0);
    QByteArray seeked;
    EXPECT_TRUE(monitorSees(monitor, seeked, {"member=Seeked", "int64 0"})) << seeked.constData();
    monitor.kill();
    monitor.waitForFinished();

    // A second start of the same file raises the window and ends, touching nothing. The focus
    // goes elsewhere first; the pointer over the window gives the program a fresh event time,
    // without which the X server ignores a focus request from a program (no window manager).
    const QByteArray root = run("xwininfo", {"-root"}, env).split('\n').first().split(' ').value(3);
    run("xdotool", {"windowfocus", "--sync", root}, env);
    run("xdotool", {"mousemove", "--window", window, "20", "20"}, env);
    ASSERT_NE(run("xdotool", {"getwindowfocus"}, env).toLongLong(), window.toLongLong());
    mark = p.mark();
    {
        Program second(lib.program, env);
        ASSERT_TRUE(second.process.waitForFinished(kWaitMs));
        EXPECT_EQ(second.process.exitCode(), 0);
        second.collect();
        EXPECT_TRUE(second.lines.isEmpty());
        EXPECT_TRUE(second.other.isEmpty()) << second.other.join('\n').constData();
    }
    EXPECT_TRUE(waitUntil(
        [&] { return run("xdotool", {"getwindowfocus"}, env).toLongLong() == window.toLongLong(); },
        5000));
    EXPECT_EQ(testkit::readBytes(lib.root / "muini.dat"), "1,0\r\n");
    EXPECT_EQ(p.process.state(), QProcess::Running);
    EXPECT_EQ(p.commands(mark), QByteArrayList{});
}

TEST_F(Session, CopiesOfOtherFilesTakeInstanceNamesAndEachSecondStartRaisesItsOwn) {
    PrivateBus bus;
    useBus(bus);
    Library a, b;
    ASSERT_TRUE(a.ok && b.ok);
    Program pa(a.program, env);
    waitPlaying(pa, a, 2);
    Program pb(b.program, env);
    ASSERT_GE(pb.waitForPrefix(0, "play " + b.element(2)), 0);
    const QString instance = "sorvinta.instance" + QString::number(pb.process.processId());
    ASSERT_TRUE(waitUntil([&] { return playerctl({"status"}, instance) == "Playing"; }));
    const QByteArrayList players = run("playerctl", {"-l"}, env).split('\n');
    EXPECT_TRUE(players.contains("sorvinta"));
    EXPECT_TRUE(players.contains(instance.toUtf8()));
    // Each answers for its own library.
    EXPECT_EQ(playerctl({"metadata", "xesam:url"}, instance),
              "file://" + b.path(2).toPercentEncoding("/"));
    playerctl({"next"}, instance);
    ASSERT_GE(pb.waitForPrefix(0, "play " + b.element(3)), 0);
    const QByteArrayList played = pa.commands(0);
    EXPECT_EQ(std::count_if(played.begin(), played.end(),
                            [](const QByteArray& c) { return c.startsWith("play "); }),
              1)
        << "the other copy went on";

    const QByteArray windowA = windowOf(pa.process.processId());
    const QByteArray windowB = windowOf(pb.process.processId());
    ASSERT_FALSE(windowA.isEmpty() || windowB.isEmpty());
    // Side by side, so that the pointer can be over either (there is no window manager).
    run("xdotool", {"windowmove", "--sync", windowB, "0", "300"}, env);
    for (const auto& [lib, window, other] :
         {std::tuple{&b, windowB, windowA}, std::tuple{&a, windowA, windowB}}) {
        run("xdotool", {"windowfocus", "--sync", other}, env);
        run("xdotool", {"mousemove", "--window", window, "20", "20"}, env);
        Program second(lib->program, env);
        ASSERT_TRUE(second.process.waitForFinished(kWaitMs));
        EXPECT_TRUE(waitUntil(
            [&, target = window] {
                return run("xdotool", {"getwindowfocus"}, env).toLongLong() == target.toLongLong();
            },
            5000))
            << "the second start of " << lib->program.toStdString();
    }
}

TEST_F(Session, WithoutABusItPlaysAsBefore) {
    // No address at all, and an address where no bus listens. With no address libdbus forks
    // from Qt's bus thread to start a bus of its own; a sanitizer's allocator is not safe in
    // such a child (it can hang at its first malloc, before the exec), so the sanitizer build
    // tries the address where nobody listens only.
    for (const char* address : {"", "unix:path=/nonexistent/sorvinta-bus"}) {
        SCOPED_TRACE(address);
#ifdef SORVINTA_SANITIZED
        if (!*address) continue;
#endif
        if (*address) env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        Library lib;
        ASSERT_TRUE(lib.ok);
        Program p(lib.program, env);
        waitPlaying(p, lib, 2, false);
        const QByteArray window = windowOf(p.process.processId());
        ASSERT_FALSE(window.isEmpty());
        run("xdotool", {"windowfocus", "--sync", window}, env);
        const qsizetype mark = p.mark();
        run("xdotool", {"key", "XF86AudioNext"}, env);  // the media keys still work
        ASSERT_GE(p.waitForPrefix(mark, "play " + lib.element(3)), 0);
        {
            Program second(lib.program, env);
            ASSERT_TRUE(second.process.waitForFinished(kWaitMs));
            EXPECT_EQ(second.process.exitCode(), 0);
            second.collect();
            EXPECT_TRUE(second.lines.isEmpty() && second.other.isEmpty());
        }
        EXPECT_EQ(p.process.state(), QProcess::Running);
        p.collect();
        EXPECT_LE(p.other.size(), 1) << p.other.join('\n').constData();
    }
}

}  // namespace
}  // namespace desktoptest
