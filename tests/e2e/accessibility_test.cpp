// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program as keyboard and screen-reader users meet it (under Xvfb): a private session
// bus with at-spi2-core's accessibility bus on it, accessibility switched on as a screen reader
// does, and the real client library (pyatspi, through atspi_client.py) reading the tree,
// pressing buttons and hearing the events; the keys and the wheel through xdotool; Orca itself,
// headless, and what it says. Also the start without any display. Skips where at-spi2-core,
// pyatspi or dbus-daemon (or, for its own test, Orca) is missing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "testkit/media_fixtures.h"
#include "testkit/program_folder.h"
#include "testkit/temp_dir.h"
#include "testkit/traced_program.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWaitMs = 30000;
constexpr int kTracks = 6;

struct Ran {
    int code = -1;
    QByteArray out, err;
};

Ran run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    if (!p.waitForFinished(kWaitMs)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().trimmed();
    r.err = p.readAllStandardError();
    return r;
}

bool haveTools() {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    return QFile::exists("/usr/share/dbus-1/services/org.a11y.Bus.service") &&
           run("dbus-daemon", {"--version"}, env).code == 0 &&
           run("/usr/bin/python3", {"-c", "import pyatspi"}, env).code == 0;
}

// A session bus of the test's own; at-spi2-core's bus is activated on it when first asked for.
class PrivateBus {
  public:
    explicit PrivateBus(const fs::path& home) {
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.remove("XDG_RUNTIME_DIR");  // the accessibility bus's socket goes under HOME
        daemon.setProcessEnvironment(env);
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted() || !daemon.waitForReadyRead(kWaitMs)) return;
        address = daemon.readLine().trimmed();
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address));
    }
    ~PrivateBus() {
        daemon.terminate();
        daemon.waitForFinished();
    }
    // What a screen reader does when it starts: applications then join the accessibility bus.
    bool enableAccessibility() const {
        return run("gdbus",
                   {"call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                    "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                    "IsEnabled", "<true>"},
                   env)
                   .code == 0;
    }

    QProcess daemon;
    QByteArray address;
    QProcessEnvironment env;
};

// The client's answer to `args`, once the application is on the accessibility bus.
QJsonObject askClient(const PrivateBus& bus, qint64 pid, const QStringList& args) {
    QDeadlineTimer deadline(kWaitMs);
    for (;;) {
        const Ran r = run("/usr/bin/python3",
                          QStringList{ATSPI_CLIENT, QString::number(pid)} + args, bus.env);
        if (r.code == 0) return QJsonDocument::fromJson(r.out).object();
        if (r.code != 2 || deadline.hasExpired()) {
            ADD_FAILURE() << args.join(' ').toStdString() << ": status " << r.code << "\n"
                          << r.err.toStdString();
            return {};
        }
        QThread::msleep(200);
    }
}

// The texts of `names` that are not in Japanese: any ASCII letter left once a mnemonic "(C)"
// and a shortcut after a tab are taken away.
QStringList notInJapanese(const QStringList& names) {
    static const QRegularExpression mnemonic(QStringLiteral("\\(&?[A-Z]\\)"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    QStringList english;
    for (const QString& name : names) {
        QString words = name.section(QLatin1Char('\t'), 0, 0);
        words.remove(mnemonic);
        if (words.contains(letter)) english << name;
    }
    return english;
}

// What Orca said so far, one utterance an item, from its debug log (a second line of an
// utterance is indented in the log and joined here with a space; an utterance still being
// written is left out).
QByteArrayList spokenIn(const fs::path& log) {
    QFile file(QString::fromStdString(log.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray whole = file.readAll();
    QByteArrayList spoken;
    for (qsizetype a = whole.indexOf("SPEECH OUTPUT: '"); a >= 0;
         a = whole.indexOf("SPEECH OUTPUT: '", a + 1)) {
        const qsizetype from = a + 16;
        const qsizetype to = whole.indexOf('\'', from);
        if (to < 0) break;
        QByteArrayList lines = whole.mid(from, to - from).split('\n');
        for (QByteArray& l : lines) l = l.trimmed();
        spoken << lines.join(' ');
    }
    return spoken;
}

// Waits until Orca has said `words` (true), or gives up after the test's wait.
bool waitToHear(const fs::path& log, const QByteArray& words) {
    QDeadlineTimer deadline(kWaitMs);
    while (!spokenIn(log).contains(words)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
    return true;
}

class ScreenReader : public ::testing::Test, public testkit::ProgramFolder {
  protected:
    ScreenReader() : ProgramFolder(trackNames()) {}

    static std::vector<std::string> trackNames() {
        std::vector<std::string> names;
        for (int n = 1; n <= kTracks; ++n) names.push_back("a/t" + std::to_string(n) + ".mp2");
        return names;
    }

    void SetUp() override {
        if (!haveTools()) GTEST_SKIP() << "at-spi2-core, python3-pyatspi or dbus-daemon missing";
        ASSERT_FALSE(root.empty());
        fs::create_directory(root / "a");
        fs::create_directory(root / "home");
        std::string error;
        // Long enough that no track ends while the test runs; mono and stereo, two rates.
        for (int n = 1; n <= kTracks; ++n)
            ASSERT_TRUE(testkit::writeTone(root / ("a/t" + std::to_string(n) + ".mp2"),
                                           testkit::Encoding::Mp2, 120,
                                           {n % 2 ? 44100 : 48000, n % 2 ? 2 : 1, ""}, error))
                << error;
        ASSERT_TRUE(copyProgram(SORVINTA_PROGRAM));
        // Sequential order after track 1: the first track is 2.
        testkit::writeBytes(root / "muini.dat", "1,1\r\n");
    }

    QJsonObject ask(const PrivateBus& bus, qint64 pid, const QStringList& args) {
        return askClient(bus, pid, args);
    }
};

QString nowPlaying(int track) {
    return QStringLiteral("\\a\\t%1.mp2\n全 %2 曲").arg(track).arg(kTracks);
}

// The objects of a tree answer that have `role`, in reading order.
QJsonArray objectsWithRole(const QJsonObject& tree, const QString& role) {
    QJsonArray out;
    for (const auto& o : tree["objects"].toArray())
        if (o.toObject()["role"].toString() == role) out.append(o);
    return out;
}

TEST_F(ScreenReader, ReadsTheControlsAndTheTrackAndHearsItChange) {
    PrivateBus bus(root / "home");
    ASSERT_FALSE(bus.address.isEmpty());
    ASSERT_TRUE(bus.enableAccessibility());
    QProcessEnvironment env = bus.env;
    env.insert("SORVINTA_OUTPUT", "null");
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    testkit::TracedProgram player(program, {}, env);
    ASSERT_GE(player.waitForPrefix(0, "play " + element(2)), 0) << player.all.toStdString();
    const qint64 pid = player.process.processId();

    const QJsonObject tree = ask(bus, pid, {"tree"});
    ASSERT_FALSE(tree.isEmpty());
    // The application by its own name, described in words and not by its file.
    EXPECT_EQ(tree["name"].toString(), "Sorvinta");
    EXPECT_FALSE(tree["description"].toString().isEmpty());
    EXPECT_FALSE(tree["description"].toString().contains(program));
    ASSERT_EQ(objectsWithRole(tree, "frame").size(), 1);
    // The window by the program's name whenever it is read, also before the first tick's title.
    EXPECT_TRUE(
        objectsWithRole(tree, "frame")[0].toObject()["name"].toString().startsWith("Sorvinta"))
        << objectsWithRole(tree, "frame")[0].toObject()["name"].toString().toStdString();
    const QByteArray window =
        run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Sorvinta"}, env)
            .out.split('\n')
            .first();
    ASSERT_FALSE(window.isEmpty());

    // The controls of the client area in reading order, the printed lines after the buttons.
    QStringList seen;
    QJsonObject label;
    for (const auto& o : tree["objects"].toArray()) {
        const QJsonObject object = o.toObject();
        if (object["depth"].toInt() != 3 || object["role"].toString() == "menu item") continue;
        seen << object["role"].toString() + ": " + object["name"].toString();
        if (object["role"].toString() == "label") label = object;
    }
    EXPECT_EQ(seen.join(" | ").toStdString(),
              QStringList({"combo box: 再生順", "push button: 前の曲", "push button: 曲の最初から",
                           "push button: 一時停止", "push button: 再生", "push button: 次の曲",
                           "label: " + nowPlaying(2), "text: 曲番号", "scroll bar: 曲番号の選択"})
                  .join(" | ")
                  .toStdString());
    EXPECT_TRUE(label["readOnly"].toBool());
    EXPECT_FALSE(label["focusable"].toBool());
    EXPECT_TRUE(label["showing"].toBool());

    // ">>" pressed through its action: the trace moves on, the label tells of its new text.
    qsizetype at = player.mark();
    const QJsonObject pressed = ask(bus, pid, {"press", "次の曲"});
    ASSERT_GE(player.waitForPrefix(at, "Open " + element(3)), 0);
    bool told = false;
    for (const auto& e : pressed["events"].toArray()) {
        const QJsonObject event = e.toObject();
        told |= event["type"].toString() == "object:property-change:accessible-name" &&
                event["role"].toString() == "label" && event["name"].toString() == nowPlaying(3);
    }
    EXPECT_TRUE(told) << QJsonDocument(pressed).toJson().toStdString();
    const QJsonObject after = ask(bus, pid, {"tree"});
    EXPECT_EQ(objectsWithRole(after, "label")[0].toObject()["name"].toString(), nowPlaying(3));
    // The frame is the window, named by its title, which stays "Sorvinta" and the mode.
    EXPECT_EQ(run("xdotool", {"getwindowname", window}, env).out, "Sorvintaplaying");
    EXPECT_EQ(objectsWithRole(after, "frame")[0].toObject()["name"].toString(), "Sorvintaplaying");

    // The keys, from the real keyboard (XTEST) into the focused control.
    ASSERT_EQ(run("xdotool", {"windowfocus", "--sync", window}, env).code, 0);
    const auto focus = [&](const QString& name) {
        ASSERT_TRUE(ask(bus, pid, {"focus", name})["focused"].toBool()) << name.toStdString();
        QThread::msleep(300);
    };
    const auto box = [&] {
        return ask(bus, pid, {"text", "曲番号"})["text"].toString().toStdString();
    };
    const auto keys = [&](const QStringList& names) {
        ASSERT_EQ(run("xdotool", QStringList{"key", "--delay", "100"} + names, env).code, 0);
        QThread::msleep(300);
    };
    // The first focus is the first control of the tab order: the combo box and its text.
    {
        QStringList focused;
        QDeadlineTimer deadline(kWaitMs);
        while (focused.isEmpty() && !deadline.hasExpired()) {
            for (const auto& o : ask(bus, pid, {"tree"})["objects"].toArray())
                if (o.toObject()["focused"].toBool())
                    focused << o.toObject()["role"].toString() + ": " +
                                   o.toObject()["name"].toString();
            if (focused.isEmpty()) QThread::msleep(200);
        }
        EXPECT_EQ(focused.join(" | ").toStdString(), "combo box: 再生順 | text: 再生順");
    }
    focus("曲番号の選択");
    EXPECT_EQ(box(), "3");
    // Right moves the thumb right (a larger number), Left left; Up/Down keep Qt's way.
    const struct {
        const char* key;
        const char* shows;
    } steps[] = {{"Right", "4"}, {"Right", "5"}, {"Left", "4"}, {"Down", "5"},
                 {"Up", "4"},    {"Left", "3"},  {"Next", "4"}, {"Prior", "3"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        keys({s.key});
        EXPECT_EQ(box(), s.shows);
    }
    // The wheel over the bar keeps its way too: down adds one, up takes one away.
    const QByteArray geometry = run("xdotool", {"getwindowgeometry", "--shell", window}, env).out;
    int height = 0;
    for (const QByteArray& l : geometry.split('\n'))
        if (l.startsWith("HEIGHT=")) height = l.mid(7).toInt();
    ASSERT_GT(height, 64);  // the client area is the bottom 64 px, the menu bar above it
    ASSERT_EQ(run("xdotool",
                  {"mousemove", "--window", window, "388", QString::number(height - 64 + 56)}, env)
                  .code,
              0);
    const auto wheel = [&](const char* button) {
        ASSERT_EQ(run("xdotool", {"click", button}, env).code, 0);
        QThread::msleep(300);
    };
    wheel("5");
    EXPECT_EQ(box(), "4");
    wheel("4");
    EXPECT_EQ(box(), "3");

    // The cursor is what the next step starts from: "<" plays it, ">>" the one after.
    keys({"Right"});  // 4
    focus("曲の最初から");
    at = player.mark();
    keys({"Return"});
    ASSERT_GE(player.waitForPrefix(at, "Open " + element(4)), 0);
    focus("次の曲");
    at = player.mark();
    keys({"KP_Enter"});
    ASSERT_GE(player.waitForPrefix(at, "Open " + element(5)), 0);
    // Each Enter pressed its button once: one stop, one track opened.
    player.drain();
    EXPECT_EQ(player.countFrom(at, "stop "), 1);
    EXPECT_EQ(player.countFrom(at, "Open "), 1);

    // The play-order box's text field: its context menu (Qt's own) reads in Japanese, whatever
    // the locale (the test's is C).
    const QJsonArray items = ask(bus, pid,
                                 {"popup", "xdotool", "mousemove", "--window", window, "40",
                                  QString::number(height - 64 + 34), "click", "3"})["items"]
                                 .toArray();
    QStringList menu;
    for (const auto& item : items) menu << item.toString();
    EXPECT_GE(menu.size(), 5) << menu.join(" | ").toStdString();
    EXPECT_EQ(notInJapanese(menu).join(" | ").toStdString(), "") << menu.join(" | ").toStdString();
    keys({"Escape"});

    ASSERT_TRUE(player.send(SIGTERM));
    ASSERT_TRUE(player.finish());
    // No word of the unset runtime folder at any time.
    for (const QByteArray& line : player.other)
        EXPECT_FALSE(line.contains("XDG_RUNTIME_DIR")) << line.toStdString();
}

// Orca itself, speaking into its debug log (no speech synthesizer needed): what a blind user
// hears when the window comes up, when Tab and Enter work it, at track changes, and in flat
// review. Orca's customization file (in the settings folder the test gives it) makes the log
// written line by line, so each step waits until Orca has said what that step makes it say
// before the next key goes: a key Orca has not yet handled when it ends is never spoken.
TEST_F(ScreenReader, OrcaSaysTheWindowTheFocusTheButtonsAndEachNewTrack) {
    if (!QFile::exists("/usr/bin/orca")) GTEST_SKIP() << "orca missing";
    // Tracks 3 and 4 end by themselves while the window is active: three track changes, the
    // first by ">>", then 3 -> 4 -> 5 by the tracks' ends.
    std::string error;
    for (int n : {3, 4})
        ASSERT_TRUE(testkit::writeTone(root / ("a/t" + std::to_string(n) + ".mp2"),
                                       testkit::Encoding::Mp2, 2, error))
            << error;
    PrivateBus bus(root / "home");
    ASSERT_FALSE(bus.address.isEmpty());
    ASSERT_TRUE(bus.enableAccessibility());
    const fs::path log = root / "home" / "orca.log";
    // Orca runs once per user: it ends at once where another Orca of this user runs (a screen
    // reader user's own, or another test run's).
    if (run("pgrep", {"-u", QString::number(::getuid()), "-x", "orca"}, bus.env).code == 0)
        GTEST_SKIP() << "another Orca runs for this user";
    // Orca writes its log through a block buffer flushed when it ends; its customizations,
    // loaded at start after the log is opened, make the buffer flush at each line.
    const fs::path orcaSettings = root / "home" / "orca";
    fs::create_directories(orcaSettings);
    testkit::writeBytes(orcaSettings / "orca-customizations.py",
                        "from orca import debug\n"
                        "if debug.debugFile:\n"
                        "    debug.debugFile.reconfigure(line_buffering=True)\n");
    QProcess orca;
    QProcessEnvironment orcaEnv = bus.env;
    orcaEnv.insert("LANG", "C.UTF-8");  // its own words in English
    orca.setProcessEnvironment(orcaEnv);
    orca.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    orca.start("/usr/bin/orca", {"--debug-file", QString::fromStdString(log.string()), "-u",
                                 QString::fromStdString(orcaSettings.string())});
    ASSERT_TRUE(orca.waitForStarted());
    // Orca is ready once it listens for windows becoming active (the registry's list).
    const QByteArray a11yBus = run("gdbus",
                                   {"call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                    "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"},
                                   bus.env)
                                   .out;
    const QString address = QString::fromUtf8(a11yBus.mid(2, a11yBus.lastIndexOf('\'') - 2));
    ASSERT_FALSE(address.isEmpty()) << a11yBus.toStdString();
    QDeadlineTimer ready(4 * kWaitMs);  // Orca starts slowly on a loaded machine (Python, GTK)
    while (!run("gdbus",
                {"call", "--address", address, "--dest", "org.a11y.atspi.Registry", "--object-path",
                 "/org/a11y/atspi/registry", "--method",
                 "org.a11y.atspi.Registry.GetRegisteredEvents"},
                bus.env)
                .out.contains("Window:Activate")) {
        if (orca.state() == QProcess::NotRunning)
            GTEST_SKIP() << "Orca ended at once: another Orca of this user started meanwhile";
        ASSERT_FALSE(ready.hasExpired()) << "orca did not start listening";
        QThread::msleep(200);
    }

    QProcessEnvironment env = bus.env;
    env.insert("SORVINTA_OUTPUT", "null");
    testkit::TracedProgram player(program, {}, env);
    ASSERT_GE(player.waitForPrefix(0, "play " + element(2)), 0) << player.all.toStdString();
    const QByteArray window =
        run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Sorvinta"}, env)
            .out.split('\n')
            .first();
    ASSERT_EQ(run("xdotool", {"windowfocus", "--sync", window}, env).code, 0);
    // The window's announcement ends with the focused control's description.
    EXPECT_TRUE(waitToHear(log, "曲を選ぶ順番を選びます：ランダム、順番、逆順."));
    ASSERT_EQ(run("xdotool", {"key", "Tab"}, env).code, 0);
    EXPECT_TRUE(waitToHear(log, "次の曲に進みます."));
    const qsizetype at = player.mark();
    ASSERT_EQ(run("xdotool", {"key", "Return"}, env).code, 0);
    EXPECT_GE(player.waitForPrefix(at, "Open " + element(3)), 0);
    EXPECT_GE(player.waitForPrefix(at, "play " + element(5)), 0) << player.all.toStdString();
    EXPECT_TRUE(waitToHear(log, "notification \\a\\t5.mp2."));
    // Flat review (the keypad, NumLock off): the line of the focus, then the line above it,
    // where the track is printed.
    ASSERT_EQ(run("xdotool", {"key", "KP_Up"}, env).code, 0);
    EXPECT_TRUE(waitToHear(log, "再生順 前の曲 曲の最初から 一時停止 再生 次の曲"));
    ASSERT_EQ(run("xdotool", {"key", "KP_Home"}, env).code, 0);
    EXPECT_TRUE(waitToHear(log, "\\a\\t5.mp2 全 6 曲"));
    orca.terminate();
    if (!orca.waitForFinished(kWaitMs)) {
        orca.kill();
        orca.waitForFinished();
    }
    ASSERT_TRUE(player.send(SIGTERM));
    ASSERT_TRUE(player.finish());

    const QByteArrayList spoken = spokenIn(log);
    QFile logFile(QString::fromStdString(log.string()));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QByteArray whole = logFile.readAll();
    const std::string heard = spoken.join(" / ").toStdString();
    std::printf("Orca said: %s\n", heard.c_str());
    // The window is announced by the program's name, never by the title it has before the
    // first tick.
    EXPECT_FALSE(whole.contains("Form1")) << heard;
    const auto frame = std::find_if(spoken.begin(), spoken.end(),
                                    [](const QByteArray& u) { return u.endsWith(" frame."); });
    ASSERT_NE(frame, spoken.end()) << heard;
    EXPECT_TRUE(frame->startsWith("Sorvinta")) << heard;
    // The first control with its value and description; after Tab the next control of the tab
    // order; the review reads the row of controls and the track.
    for (const char* words :
         {"再生順 editable combo box.", "順番.", "曲を選ぶ順番を選びます：ランダム、順番、逆順.",
          "次の曲 push button.", "次の曲に進みます.",
          "再生順 前の曲 曲の最初から 一時停止 再生 次の曲"})
        EXPECT_TRUE(spoken.contains(words)) << words << " not in: " << heard;
    // Each new track's line, by itself, in the order the tracks came; no title spoken right
    // after it cuts it short.
    qsizetype from = 0;
    for (int n : {3, 4, 5}) {
        SCOPED_TRACE(n);
        const QByteArray notice = QStringLiteral("notification \\a\\t%1.mp2.").arg(n).toUtf8();
        const qsizetype told = spoken.indexOf(notice, from);
        ASSERT_GE(told, 0) << heard;
        EXPECT_FALSE(spoken.value(told + 1).startsWith("Sorvinta")) << heard;
        from = told + 1;
    }
    // Flat review reads the printed lines.
    EXPECT_TRUE(spoken.contains("\\a\\t5.mp2 全 6 曲")) << heard;
}

// The folder chooser of the package reads entirely in Japanese, as its title does, under an
// English locale too: Qt's own labels and buttons through Qt's Japanese translation.
TEST(FolderChooser, ReadsInJapaneseWhateverTheLocale) {
    if (!haveTools()) GTEST_SKIP() << "at-spi2-core, python3-pyatspi or dbus-daemon missing";
    testkit::TempDir dir("sorvinta-chooser");
    ASSERT_FALSE(dir.path().empty());
    const fs::path home = dir.path() / "home";
    fs::create_directories(home / "Music");
    PrivateBus bus(home);
    ASSERT_FALSE(bus.address.isEmpty());
    ASSERT_TRUE(bus.enableAccessibility());
    QProcessEnvironment env = bus.env;
    env.insert("LANG", "C.UTF-8");
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QProcess chooser;
    chooser.setProcessEnvironment(env);
    chooser.start(CHOOSER_PROGRAM, {});
    ASSERT_TRUE(chooser.waitForStarted());
    // The dialog is made whole before it shows: once it is on the bus, so are its controls.
    QJsonObject tree;
    QDeadlineTimer deadline(kWaitMs);
    while (
        objectsWithRole(tree = askClient(bus, chooser.processId(), {"tree"}), "dialog").isEmpty() &&
        !deadline.hasExpired())
        QThread::msleep(200);
    chooser.terminate();
    chooser.waitForFinished();

    QStringList names;
    for (const auto& o : tree["objects"].toArray()) {
        const QJsonObject object = o.toObject();
        const QString name = object["name"].toString();
        // The program's own names (the application, the title), and the folders' own names and
        // paths, are not Qt's texts.
        const QString role = object["role"].toString();
        if (role == "application" || role == "dialog" || name.startsWith('/') ||
            name == QString::fromStdString(home.filename().string()))
            continue;
        if (!name.isEmpty()) names << name;
    }
    for (const char* words : {"ディレクトリ:", "ファイルの種類:", "キャンセル"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(words)))
            << words << " not in " << names.join(" | ").toStdString();
    EXPECT_EQ(notInJapanese(names).join(" | ").toStdString(), "")
        << names.join(" | ").toStdString();
}

TEST(NoDisplay, OneLineStatusOneAndNothingTouched) {
    testkit::TempDir dir("sorvinta-no-display");
    const fs::path folder = dir.path();
    ASSERT_FALSE(folder.empty());
    fs::create_directory(folder / "a");
    std::string error;
    ASSERT_TRUE(testkit::writeTone(folder / "a" / "t.wav", testkit::Encoding::Wav, 0.5, error))
        << error;
    testkit::writeBytes(folder / "muini.dat", "2,1\r\n");
    const QString program = QString::fromStdString((folder / "sorvinta").string());
    fs::copy_file(SORVINTA_PROGRAM, program.toStdString());
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            names.push_back(
                e.path().string() + " " +
                std::to_string(fs::last_write_time(e.path()).time_since_epoch().count()));
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();

    QProcessEnvironment none = testkit::silentOutputEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        none.remove(v);
    // No display named, and one named where no X server listens (a display left over from a
    // session that has ended).
    QProcessEnvironment gone = none;
    gone.insert("DISPLAY", ":64999");
    for (const QProcessEnvironment& env : {none, gone}) {
        SCOPED_TRACE(env.value("DISPLAY", "(none)").toStdString());
        const Ran alone = run(program, {}, env);
        EXPECT_EQ(alone.code, 1);
        EXPECT_EQ(alone.err.count('\n'), 1) << alone.err.toStdString();
        EXPECT_TRUE(alone.err.contains("needs a graphical session")) << alone.err.toStdString();
        EXPECT_TRUE(alone.out.isEmpty());
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(testkit::readBytes(folder / "muini.dat"), "2,1\r\n");
    }

    // While a copy plays, a second start without a display ends as every second start does:
    // silently.
    QProcessEnvironment playEnv = testkit::silentOutputEnvironment();
    playEnv.insert("QT_QPA_PLATFORM", "offscreen");
    playEnv.remove("XDG_RUNTIME_DIR");
    testkit::TracedProgram playing(program, {}, playEnv);
    ASSERT_GE(playing.waitForPrefix(0, "play "), 0) << playing.all.toStdString();
    const Ran second = run(program, {}, none);
    EXPECT_NE(second.code, -1);
    EXPECT_TRUE(second.err.isEmpty()) << second.err.toStdString();
    ASSERT_TRUE(playing.send(SIGTERM));
    ASSERT_TRUE(playing.finish());
    // The playing copy, started with the runtime folder unset, never spoke of it either.
    EXPECT_FALSE(playing.all.contains("XDG_RUNTIME_DIR")) << playing.all.toStdString();
}

}  // namespace
