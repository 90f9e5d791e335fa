// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The launcher: sorvinta-add-to-desktop and the `sorvinta` command. scripts/add-to-desktop.sh on
// music folders with awkward names, its desktop entry read and its Exec line taken apart as the
// freedesktop desktop entry standard says, and the program started from it under Xvfb: it plays the
// folder, its window's WM_CLASS is the entry's StartupWMClass and it carries the icon up to
// 256 pixels. A table of folder names launched through GLib (gtk-launch, Gio) and KDE
// (kioclient5) where they are installed; a user's own `sorvinta` file or link, the user's edits of
// an entry and a folder in which nothing plays, all left as they are. Also the command line
// (--help, --version), which must not start the player.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "testkit/media_fixtures.h"
#include "testkit/traced_program.h"

namespace {

namespace fs = std::filesystem;
using testkit::TracedProgram;

struct Ran {
    int code = -1;
    QByteArray out, err;
};

Ran run(const QString& program, const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The keys of the [Desktop Entry] group, values as written (still escaped).
std::map<QString, QString> readEntry(const fs::path& file) {
    std::map<QString, QString> keys;
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return keys;
    bool inGroup = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith('[')) inGroup = line == QStringLiteral("[Desktop Entry]");
        const qsizetype eq = line.indexOf('=');
        if (inGroup && eq > 0) keys[line.left(eq).trimmed()] = line.mid(eq + 1);
    }
    return keys;
}

// A string value without its escapes (\s \n \t \r \\).
QString unescapeValue(const QString& v) {
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const QChar c = v[++i];
        out += c == 's'   ? QChar(' ')
               : c == 'n' ? QChar('\n')
               : c == 't' ? QChar('\t')
               : c == 'r' ? QChar('\r')
                          : c;
    }
    return out;
}

// The arguments of an Exec value: unescaped, split at unquoted spaces, double quotes with \",
// \`, \$ and \\ inside, "%%" a literal "%". An empty list if the line breaks the rules.
QStringList execArguments(const QString& value) {
    const QString v = unescapeValue(value);
    QStringList args;
    QString arg;
    bool inArg = false;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c == ' ') {
            if (inArg) args << arg;
            arg.clear();
            inArg = false;
        } else if (c == '"') {
            inArg = true;
            for (++i;; ++i) {
                if (i >= v.size()) return {};  // unterminated
                if (v[i] == '"') break;
                if (v[i] == '\\') {
                    if (i + 1 >= v.size() || !QStringLiteral("\"`$\\").contains(v[i + 1]))
                        return {};
                    ++i;
                }
                arg += v[i];
            }
        } else {
            // Unquoted: the reserved characters may not appear.
            if (QStringLiteral("\t\n\"'\\><~|&;$*?#()`").contains(c)) return {};
            arg += c;
            inArg = true;
        }
    }
    if (inArg) args << arg;
    for (QString& a : args) {
        QString expanded;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i] != '%') {
                expanded += a[i];
            } else if (i + 1 < a.size() && a[i + 1] == '%') {
                expanded += '%';
                ++i;
            } else {
                return {};  // the entry uses no other field code
            }
        }
        a = expanded;
    }
    return args;
}

QByteArray windowOf(const QString& classPattern) {
    const Ran r = run("xdotool", {"search", "--sync", "--onlyvisible", "--class", classPattern});
    if (r.out.trimmed().isEmpty())
        std::fprintf(stderr, "xdotool: code %d: %s\n", r.code, r.err.constData());
    return r.out.trimmed().split('\n').first();
}

// Keeps one client on the test's X server for the whole run. When its last client leaves, Xvfb
// resets, and a client that connects meanwhile (the next xdotool, the next player, one after
// another here) finds no display.
class XServerHold : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("DISPLAY")) return;
        spy_.start("xprop", {"-root", "-spy"});
        spy_.waitForStarted();
    }
    void TearDown() override {
        spy_.kill();
        spy_.waitForFinished();
    }

  private:
    QProcess spy_;
};
[[maybe_unused]] ::testing::Environment* const kXServerHold =
    ::testing::AddGlobalTestEnvironment(new XServerHold);

const QString kAddCommand = SOURCE_DIR "/src/app/sorvinta-add-to-desktop";
const QString kSorvintaCommand = SOURCE_DIR "/src/app/sorvinta-command";

QString qpath(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// The entry's name and the window's class for a folder: "sorvinta-" and 16 hex digits of the
// SHA-256 of its path.
QString entryId(const fs::path& folder) {
    return QStringLiteral("sorvinta-") +
           QCryptographicHash::hash(QFile::encodeName(qpath(folder)), QCryptographicHash::Sha256)
               .toHex()
               .left(16);
}

// A desktop of the test's own: entries under data/applications, the build's program standing
// for the installed one, the silent output for every player started.
struct Desk {
    QTemporaryDir tmp;
    fs::path base, data;
    QProcessEnvironment env = testkit::silentOutputEnvironment();

    Desk() {
        base = fs::canonical(tmp.path().toStdString());
        data = base / "data";
        fs::create_directories(base / "home");
        env.insert("HOME", qpath(base / "home"));
        env.insert("XDG_DATA_HOME", qpath(data));
        env.insert("SORVINTA_PROGRAM", SORVINTA_PROGRAM);
        env.remove("SESSION_MANAGER");
    }
    fs::path entryFile(const fs::path& folder) const {
        return data / "applications" / (entryId(folder).toStdString() + ".desktop");
    }
    Ran add(const QStringList& args) const { return run(kAddCommand, args, env); }
    // A music folder `name` with one short track in its subfolder "a" and a place to keep.
    fs::path musicFolder(const std::string& name) const {
        const fs::path folder = base / name;
        fs::create_directories(folder / "a");
        std::string error;
        EXPECT_TRUE(testkit::writeTone(folder / "a" / "t.wav", testkit::Encoding::Wav, 2.0, error))
            << error;
        testkit::writeBytes(folder / "muini.dat", "1,0\r\n");
        return folder;
    }
};

// Every entry under `dir` with its content (a file), its target (a link) or "folder", to show
// that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> items;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const fs::file_status st = fs::symlink_status(e.path());
        items[e.path().string()] = fs::is_symlink(st) ? "-> " + fs::read_symlink(e.path()).string()
                                   : fs::is_directory(st) ? std::string("folder")
                                                          : testkit::readBytes(e.path());
    }
    return items;
}

// Waits until process `pid`, which is not the test's child, has ended; false after `ms`.
bool waitForEnd(pid_t pid, int ms) {
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, ms) == 1;
    ::close(fd);
    return ended;
}

// The pid of a window's program.
pid_t pidOfWindow(const QByteArray& window) {
    return pid_t(run("xdotool", {"getwindowpid", window}).out.trimmed().toInt());
}

TEST(Launcher, AddsAFolderToTheDesktopAndStartsFromItsEntry) {
    const char* names[] = {"My Music ミュージック", "曲 100% $HOME 'x' back\\slash"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const fs::path base = fs::canonical(tmp.path().toStdString());
        const fs::path home = base / "home", data = base / "data", folder = base / name;
        fs::create_directories(home);
        fs::create_directories(folder / "a");
        std::string error;
        ASSERT_TRUE(testkit::writeTone(folder / "a" / "曲.mp3", testkit::Encoding::Mp3, 1.0, error))
            << error;
        testkit::writeBytes(folder / "muini.dat", "1,0\r\n");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString(data.string()));
        env.insert("SORVINTA_PROGRAM", SORVINTA_PROGRAM);
        const Ran added = run(SOURCE_DIR "/scripts/add-to-desktop.sh",
                              {QString::fromStdString(folder.string())}, env);
        ASSERT_EQ(added.code, 0) << added.err.toStdString();

        // The program file, copied into the folder.
        const fs::path target = folder / "sorvinta";
        ASSERT_TRUE(fs::exists(target));
        EXPECT_EQ(testkit::readBytes(target), testkit::readBytes(SORVINTA_PROGRAM));
        EXPECT_TRUE((fs::status(target).permissions() & fs::perms::owner_exec) != fs::perms::none);

        // The icon: the project's vector image and PNGs of each size.
        const fs::path icons = data / "icons" / "hicolor";
        EXPECT_EQ(testkit::readBytes(icons / "scalable" / "apps" / "sorvinta.svg"),
                  testkit::readBytes(SOURCE_DIR "/data/sorvinta.svg"));
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const auto png = icons / (std::to_string(size) + "x" + std::to_string(size)) / "apps" /
                             "sorvinta.png";
            QImageReader reader(QString::fromStdString(png.string()));
            EXPECT_EQ(reader.format(), "png") << png;
            EXPECT_EQ(reader.size(), QSize(size, size)) << png;
        }

        // The entry, named after the folder's path as the program names its window class.
        const QByteArray folderBytes = QFile::encodeName(QString::fromStdString(folder.string()));
        const QString id =
            QStringLiteral("sorvinta-") +
            QCryptographicHash::hash(folderBytes, QCryptographicHash::Sha256).toHex().left(16);
        const fs::path entryFile = data / "applications" / (id.toStdString() + ".desktop");
        ASSERT_TRUE(fs::exists(entryFile));
        const Ran valid =
            run("desktop-file-validate", {QString::fromStdString(entryFile.string())});
        EXPECT_EQ(valid.code, 0) << valid.out.toStdString() << valid.err.toStdString();
        EXPECT_TRUE(valid.out.isEmpty()) << valid.out.toStdString();  // not even a hint
        auto entry = readEntry(entryFile);
        EXPECT_EQ(entry["Type"], QStringLiteral("Application"));
        EXPECT_EQ(unescapeValue(entry["Name"]),
                  QStringLiteral("Sorvinta (%1)").arg(QString::fromUtf8(name)));
        EXPECT_EQ(entry["Icon"], QStringLiteral("sorvinta"));
        EXPECT_EQ(entry["StartupWMClass"], id);
        EXPECT_EQ(entry["Categories"], QStringLiteral("AudioVideo;Audio;Player;"));
        EXPECT_EQ(unescapeValue(entry["X-Sorvinta-Folder"]), qpath(folder));
        // The command with the folder; the copy made is the entry's own (its SHA-256 noted).
        const QStringList argv = execArguments(entry["Exec"]);
        ASSERT_EQ(argv, (QStringList{kSorvintaCommand, qpath(folder)}))
            << entry["Exec"].toStdString();
        EXPECT_EQ(entry["X-Sorvinta-Copy-SHA256"],
                  QCryptographicHash::hash(QByteArray::fromStdString(testkit::readBytes(target)),
                                           QCryptographicHash::Sha256)
                      .toHex());

        // Started from its Exec line, it plays the folder's music in a window of that class.
        // As a menu starts it: the same desktop, no program named in the environment.
        QProcessEnvironment playEnv = env;
        playEnv.remove("SORVINTA_PROGRAM");
        playEnv.insert("SORVINTA_OUTPUT", "null");
        playEnv.remove("SESSION_MANAGER");
        TracedProgram player(argv.first(), argv.mid(1), playEnv);
        const QByteArray track =
            QFile::encodeName(QString::fromStdString((folder / "a" / "曲.mp3").string()));
        ASSERT_GE(player.waitForPrefix(0, "play \"" + track + '"'), 0) << player.all.toStdString();
        const QByteArray window = windowOf('^' + QRegularExpression::escape(id) + '$');
        ASSERT_FALSE(window.isEmpty());
        const Ran wmClass = run("xprop", {"-id", window, "WM_CLASS"});
        EXPECT_TRUE(wmClass.out.trimmed().endsWith(", \"" + id.toUtf8() + '"'))
            << wmClass.out.toStdString();
        const Ran icon = run("xprop", {"-len", "1000000", "-id", window, "_NET_WM_ICON"});
        for (const char* size : {"16 x 16", "48 x 48", "256 x 256"})
            EXPECT_TRUE(icon.out.contains(QByteArray("Icon (") + size + "):")) << size;

        // It ends in order, and the place is kept in its folder.
        ASSERT_TRUE(player.send(SIGTERM)) << player.all.toStdString();
        ASSERT_TRUE(player.finish());
        EXPECT_EQ(player.process.exitCode(), 0);
        EXPECT_EQ(testkit::readBytes(folder / "muini.dat"), "1,1\r\n");
    }
}

// The installed command links the program into each folder: two folders linked to one program
// file play at once, each its own tracks under its own window class and settings file; a second
// start through a folder's link while its copy plays only hands over; --remove takes the link and
// the entry away and leaves the user's files.
TEST(Launcher, FoldersLinkedToOneProgramPlayAtOnceEachItsOwn) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path base = fs::canonical(tmp.path().toStdString());
    const fs::path data = base / "data", program = base / "installed" / "sorvinta";
    fs::create_directories(program.parent_path());
    fs::copy_file(SORVINTA_PROGRAM, program);  // stands for /usr/lib/sorvinta/sorvinta
    fs::copy_file(fs::path(SORVINTA_PROGRAM).parent_path() / "sorvinta-choose-folder",
                  program.parent_path() / "sorvinta-choose-folder");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString(data.string()));
    env.insert("SORVINTA_PROGRAM", QString::fromStdString(program.string()));
    const QString command = SOURCE_DIR "/src/app/sorvinta-add-to-desktop";

    struct Folder {
        fs::path root;
        QString entry, id;
        std::unique_ptr<TracedProgram> player;
    };
    std::vector<Folder> folders(2);
    QProcessEnvironment playEnv = testkit::silentOutputEnvironment();
    playEnv.remove("SESSION_MANAGER");
    playEnv.insert("SORVINTA_PROGRAM", QString::fromStdString(program.string()));
    for (int i = 0; i < 2; ++i) {
        Folder& f = folders[std::size_t(i)];
        f.root = base / ("Music " + std::to_string(i));
        fs::create_directories(f.root / "a");
        std::string error;
        ASSERT_TRUE(testkit::writeTone(f.root / "a" / "t.wav", testkit::Encoding::Wav, 30.0, error))
            << error;
        testkit::writeBytes(f.root / "muini.dat", "1,0\r\n");
        const Ran added = run(command, {QString::fromStdString(f.root.string())}, env);
        ASSERT_EQ(added.code, 0) << added.err.toStdString();
        ASSERT_TRUE(fs::is_symlink(f.root / "sorvinta"));
        EXPECT_EQ(fs::read_symlink(f.root / "sorvinta"), program);
        f.id = QStringLiteral("sorvinta-") +
               QCryptographicHash::hash(QFile::encodeName(QString::fromStdString(f.root.string())),
                                        QCryptographicHash::Sha256)
                   .toHex()
                   .left(16);
        f.entry =
            QString::fromStdString((data / "applications").string()) + '/' + f.id + ".desktop";
        const QStringList argv = execArguments(readEntry(f.entry.toStdString())["Exec"]);
        ASSERT_EQ(argv, (QStringList{kSorvintaCommand, qpath(f.root)}));
        f.player = std::make_unique<TracedProgram>(argv.first(), argv.mid(1), playEnv);
    }
    for (Folder& f : folders) {
        const QByteArray track =
            QFile::encodeName(QString::fromStdString((f.root / "a" / "t.wav").string()));
        ASSERT_GE(f.player->waitForPrefix(0, "play \"" + track + '"'), 0)
            << f.player->all.toStdString();
        EXPECT_FALSE(windowOf('^' + QRegularExpression::escape(f.id) + '$').isEmpty())
            << f.id.toStdString();
    }

    // A second start through the first folder's link hands over to the copy that plays there.
    const Ran second =
        run(QString::fromStdString((folders[0].root / "sorvinta").string()), {}, playEnv);
    EXPECT_EQ(second.code, 0);
    EXPECT_FALSE(second.err.contains("play ")) << second.err.toStdString();

    for (Folder& f : folders) {
        ASSERT_TRUE(f.player->send(SIGTERM)) << f.player->all.toStdString();
        ASSERT_TRUE(f.player->finish());
        EXPECT_EQ(f.player->process.exitCode(), 0);
        EXPECT_EQ(testkit::readBytes(f.root / "muini.dat"), "1,1\r\n");
    }

    // --remove: the link and the entry go, the music and the settings file stay.
    const Ran removed =
        run(command, {"--remove", QString::fromStdString(folders[0].root.string())}, env);
    EXPECT_EQ(removed.code, 0) << removed.err.toStdString();
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders[0].root / "sorvinta")));
    EXPECT_FALSE(fs::exists(folders[0].entry.toStdString()));
    EXPECT_TRUE(fs::exists(folders[0].root / "muini.dat"));
    EXPECT_TRUE(fs::exists(folders[0].root / "a" / "t.wav"));
    EXPECT_TRUE(fs::is_symlink(folders[1].root / "sorvinta"));
    EXPECT_TRUE(fs::exists(program));
}

// Folder names with every character a shell, a desktop entry or a field code gives a meaning to:
// each entry is valid, its Exec line gives the command exactly the folder by the desktop entry
// rules, Gio loads it, and gtk-launch (GLib) and kioclient5 (KDE, where installed) start the
// player of exactly that folder: its argv is the folder's link alone, its window has the folder's
// class, and it keeps its place in that folder.
TEST(Launcher, EveryFolderNameLaunchesFromItsEntry) {
    Desk desk;
    const std::string names[] = {
        "two  spaces",        "it's \"quoted\"",        "$HOME $(id) ${PATH}",
        "back`id`tick",       "100% %f %% %u",          "a;b & c | d > e",
        "new\nline",          "ends in a newline\n",    "tab\tand\rreturn",
        "曲 ミュージック",    std::string(250, 'n'),    "back\\slash \\\\ \\n",
        "~tilde #hash *?[x]", " leading and trailing ",
    };
    struct Launcher {
        QString program;
        std::function<QStringList(const QString& id, const QString& file)> args;
    };
    std::vector<Launcher> launchers{
        {"gtk-launch", [](const QString& id, const QString&) { return QStringList{id}; }}};
    if (!QStandardPaths::findExecutable("kioclient5").isEmpty())
        launchers.push_back({"kioclient5", [](const QString&, const QString& file) {
                                 return QStringList{"exec", file};
                             }});
    else
        std::printf("kioclient5 is not installed: KDE's launcher is not tried\n");
    ASSERT_FALSE(QStandardPaths::findExecutable("gtk-launch").isEmpty());

    for (const std::string& name : names) {
        SCOPED_TRACE(QByteArray::fromStdString(name).toPercentEncoding(" ").toStdString());
        const fs::path folder = desk.musicFolder(name);
        const Ran added = desk.add({qpath(folder)});
        ASSERT_EQ(added.code, 0) << added.err.toStdString();
        const fs::path file = desk.entryFile(folder);
        const Ran valid = run("desktop-file-validate", {qpath(file)});
        EXPECT_EQ(valid.code, 0) << valid.out.toStdString();
        EXPECT_TRUE(valid.out.isEmpty()) << valid.out.toStdString();
        auto entry = readEntry(file);
        EXPECT_EQ(unescapeValue(entry["X-Sorvinta-Folder"]), qpath(folder));
        EXPECT_EQ(execArguments(entry["Exec"]), (QStringList{kSorvintaCommand, qpath(folder)}))
            << entry["Exec"].toStdString();
        const Ran gio = run("/usr/bin/python3",
                            {"-c",
                             "import sys, gi\n"
                             "gi.require_version('Gio', '2.0')\n"
                             "from gi.repository import Gio\n"
                             "try: info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
                             "except TypeError: info = None\n"
                             "print('loaded' if info else 'refused')\n",
                             qpath(file)});
        EXPECT_EQ(gio.out.trimmed(), "loaded") << gio.err.toStdString();

        const QString id = entryId(folder);
        const QByteArray link = QFile::encodeName(qpath(folder / "sorvinta"));
        for (const Launcher& launcher : launchers) {
            SCOPED_TRACE(launcher.program.toStdString());
            testkit::writeBytes(folder / "muini.dat", "1,0\r\n");
            // The launcher ends once the player runs; the player keeps its output, a file.
            QProcess launch;
            launch.setProcessEnvironment(desk.env);
            launch.setStandardOutputFile(qpath(desk.base / "launch.out"));
            launch.setStandardErrorFile(qpath(desk.base / "launch.err"));
            launch.start(launcher.program, launcher.args(id, qpath(file)));
            ASSERT_TRUE(launch.waitForFinished(60000));
            ASSERT_EQ(launch.exitCode(), 0) << testkit::readBytes(desk.base / "launch.err");
            const QByteArray window = windowOf('^' + QRegularExpression::escape(id) + '$');
            ASSERT_FALSE(window.isEmpty());
            const pid_t pid = pidOfWindow(window);
            ASSERT_GT(pid, 0);
            EXPECT_EQ(QByteArray::fromStdString(
                          testkit::readBytes("/proc/" + std::to_string(pid) + "/cmdline")),
                      link + '\0');
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
            ASSERT_TRUE(waitForEnd(pid, testkit::kProgramWaitMs));
            EXPECT_EQ(testkit::readBytes(folder / "muini.dat"), "1,1\r\n");
        }
        fs::remove_all(folder);
    }
}

// A path that a desktop entry cannot hold (not UTF-8, a control character) gets nothing.
TEST(Launcher, RefusesAFolderNoEntryCanName) {
    Desk desk;
    for (const std::string& name : {std::string("bell\a"), std::string("latin1 \xe9t\xe9")}) {
        SCOPED_TRACE(QByteArray::fromStdString(name).toPercentEncoding(" ").toStdString());
        const fs::path folder = desk.base / name;
        fs::create_directories(folder / "a");
        testkit::writeBytes(folder / "a" / "t.mp3", "");
        const auto before = snapshot(folder);
        // Named through a link: an argument of the test's processes is text.
        const fs::path alias = desk.base / "alias";
        fs::remove(alias);
        fs::create_directory_symlink(folder, alias);
        const Ran r = run(kAddCommand, {qpath(alias)}, desk.env);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("a desktop entry cannot name it")) << r.err.toStdString();
        EXPECT_EQ(snapshot(folder), before);
        EXPECT_FALSE(fs::exists(desk.data));
        fs::remove_all(folder);
    }
}

// A `sorvinta` of the user's own in the folder: adding refuses and changes nothing, --remove
// and the `sorvinta` command leave it, each saying so.
TEST(Launcher, LeavesTheUsersOwnSorvintaAsItIs) {
    Desk desk;
    const std::string program = testkit::readBytes(SORVINTA_PROGRAM);
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a text file", [](const fs::path& t) { testkit::writeBytes(t, "my notes\n"); }},
        {"a link elsewhere", [](const fs::path& t) { fs::create_symlink("/usr/bin/env", t); }},
        {"a dangling link",
         [](const fs::path& t) { fs::create_symlink(t.parent_path() / "gone", t); }},
        {"a folder", [](const fs::path& t) { fs::create_directory(t); }},
        {"another build of the program",
         [&](const fs::path& t) { testkit::writeBytes(t, program + "another"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = desk.musicFolder(c.what);
        c.make(folder / "sorvinta");
        const auto before = snapshot(folder);
        for (const QStringList& args :
             {QStringList{}, QStringList{"--copy"}, QStringList{"--force"}}) {
            const Ran r = desk.add(args + QStringList{qpath(folder)});
            EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
            EXPECT_TRUE(
                r.err.contains("is already there and is not Sorvinta's link or copy: "
                               "nothing changed"))
                << r.err.toStdString();
        }
        const Ran played = run(kSorvintaCommand, {qpath(folder)}, desk.env);
        EXPECT_EQ(played.code, 1);
        EXPECT_TRUE(played.err.contains("is not Sorvinta's link or copy"))
            << played.err.toStdString();
        const Ran removed = desk.add({"--remove", qpath(folder)});
        EXPECT_EQ(removed.code, 1);
        EXPECT_TRUE(removed.err.contains("sorvinta is not Sorvinta's link or copy: left as it is"))
            << removed.err.toStdString();
        EXPECT_EQ(snapshot(folder), before);
        EXPECT_FALSE(fs::exists(desk.data / "applications"));
    }
}

// A second run over the folder's entry changes only the lines it owns (Exec, Icon, the copy's
// sum) and, when they are right, not the file at all; an older copy of its own is still its own;
// an entry it did not write for that folder stays as it is.
TEST(Launcher, KeepsTheUsersEditsOfTheEntry) {
    Desk desk;
    const fs::path folder = desk.musicFolder("Edited");
    ASSERT_EQ(desk.add({qpath(folder)}).code, 0);
    const fs::path file = desk.entryFile(folder);
    const std::string written = testkit::readBytes(file);
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const std::string execLine = "Exec=" + readEntry(file)["Exec"].toStdString() + "\n";
    // The user names the entry, adds keywords and a comment, and breaks the two owned lines.
    std::string edited = replaced(written, "Name=Sorvinta (Edited)\n", "Name=Evening music\n");
    edited = replaced(edited, "Icon=sorvinta\n", "Icon=/nowhere/icon.png\n");
    edited = replaced(edited, execLine, "Exec=true\n") + "# my note\nKeywords=evening;\n";
    testkit::writeBytes(file, edited);

    const Ran again = desk.add({qpath(folder)});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    const std::string restored = replaced(
        replaced(edited, "Icon=/nowhere/icon.png\n", "Icon=sorvinta\n"), "Exec=true\n", execLine);
    EXPECT_EQ(testkit::readBytes(file), restored);

    // Right as it is: the file is not written.
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const Ran same = desk.add({qpath(folder)});
    EXPECT_EQ(same.code, 0);
    EXPECT_TRUE(same.out.contains("(up to date)")) << same.out.toStdString();
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(testkit::readBytes(file), restored);

    // A copy, then an upgraded program: the older copy is still the entry's own and is replaced.
    ASSERT_EQ(desk.add({"--copy", qpath(folder)}).code, 0);
    EXPECT_TRUE(readEntry(file).count("X-Sorvinta-Copy-SHA256"));
    const fs::path upgraded = desk.base / "upgraded" / "sorvinta";
    fs::create_directories(upgraded.parent_path());
    testkit::writeBytes(upgraded, testkit::readBytes(SORVINTA_PROGRAM) + "upgraded");
    fs::permissions(upgraded, fs::perms::owner_all);
    fs::copy_file(fs::path(SORVINTA_PROGRAM).parent_path() / "sorvinta-choose-folder",
                  upgraded.parent_path() / "sorvinta-choose-folder");
    QProcessEnvironment upgradedEnv = desk.env;
    upgradedEnv.insert("SORVINTA_PROGRAM", qpath(upgraded));
    const Ran recopied = run(kAddCommand, {"--copy", qpath(folder)}, upgradedEnv);
    ASSERT_EQ(recopied.code, 0) << recopied.err.toStdString();
    EXPECT_EQ(testkit::readBytes(folder / "sorvinta"), testkit::readBytes(upgraded));
    EXPECT_EQ(unescapeValue(readEntry(file)["Name"]), QStringLiteral("Evening music"));
    // Back to a link: the copy's sum goes, the user's lines stay.
    ASSERT_EQ(desk.add({qpath(folder)}).code, 0);
    EXPECT_TRUE(fs::is_symlink(folder / "sorvinta"));
    EXPECT_EQ(testkit::readBytes(file), restored);

    // --remove takes the link and the entry, nothing else.
    const Ran removed = desk.add({"--remove", qpath(folder)});
    EXPECT_EQ(removed.code, 0) << removed.err.toStdString();
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "sorvinta")));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(folder / "muini.dat"));

    // An entry at that name that was not written for this folder: left, and nothing added.
    for (const std::string& other :
         {std::string("[Desktop Entry]\nType=Application\nName=Mine\nExec=true\n"),
          replaced(written, "X-Sorvinta-Folder=" + folder.string(),
                   "X-Sorvinta-Folder=" + (desk.base / "Other").string())}) {
        testkit::writeBytes(file, other);
        const Ran refused = desk.add({qpath(folder)});
        EXPECT_EQ(refused.code, 1);
        EXPECT_TRUE(refused.err.contains("was not written for")) << refused.err.toStdString();
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "sorvinta")));
        const Ran left = desk.add({"--remove", qpath(folder)});
        EXPECT_EQ(left.code, 1);
        EXPECT_TRUE(left.err.contains("left as it is")) << left.err.toStdString();
        EXPECT_EQ(testkit::readBytes(file), other);
    }
}

// A folder in which the player would find nothing gets no link and no entry, and is told why
// with the counts of the empty-library notice; --force adds it all the same.
TEST(Launcher, FolderWithNothingToPlayGetsNoEntry) {
    Desk desk;
    const struct {
        const char* layout;
        std::vector<const char*> files;
        const char* why;
    } cases[] = {
        {"artist-album-track",
         {"Artist/Album/01.mp3"},
         "; 1 music file one level deeper was passed over"},
        {"upper-case",
         {"a/SONG.MP3", "a/b.Wav"},
         "; 2 music files with the suffix in other letter case (such as song.MP3) were passed "
         "over"},
        {"beside-the-program",
         {"t.mp3", "a/notes.txt"},
         "; 1 music file directly in the folder was passed over"},
        {"nothing", {"a/notes.txt"}, "in the folders directly inside it, one level deep. Nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const fs::path folder = desk.base / c.layout;
        for (const char* f : c.files) {
            fs::create_directories((folder / f).parent_path());
            testkit::writeBytes(folder / f, "");
        }
        const auto before = snapshot(folder);
        for (const QString& command : {kAddCommand, kSorvintaCommand}) {
            const Ran r = run(command, {qpath(folder)}, desk.env);
            EXPECT_EQ(r.code, 1);
            EXPECT_TRUE(
                r.err.contains(("nothing in " + folder.string() + " can be played").c_str()))
                << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.why)) << r.err.toStdString();
            EXPECT_EQ(snapshot(folder), before);
            EXPECT_FALSE(fs::exists(desk.data / "applications"));
        }
    }
    const fs::path forced = desk.base / "nothing";
    const Ran r = desk.add({"--force", qpath(forced)});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(fs::is_symlink(forced / "sorvinta"));
    EXPECT_TRUE(fs::exists(desk.entryFile(forced)));
}

// `sorvinta FOLDER` plays the folder through its link, adding the folder first when it has none;
// `sorvinta` alone asks with the chooser; the program's own folder is never a music folder.
TEST(Launcher, SorvintaCommandPlaysAFolderThroughItsLink) {
    Desk desk;
    const fs::path folder = desk.musicFolder("Command's folder");
    TracedProgram player(kSorvintaCommand, {qpath(folder)}, desk.env);
    const QByteArray track = QFile::encodeName(qpath(folder / "a" / "t.wav"));
    ASSERT_GE(player.waitForPrefix(0, "play \"" + track + '"'), 0) << player.all.toStdString();
    EXPECT_EQ(fs::read_symlink(folder / "sorvinta"), fs::path(SORVINTA_PROGRAM));
    EXPECT_EQ(unescapeValue(readEntry(desk.entryFile(folder))["X-Sorvinta-Folder"]), qpath(folder));
    EXPECT_FALSE(windowOf('^' + QRegularExpression::escape(entryId(folder)) + '$').isEmpty());
    // Again while it plays: the running copy is raised, nothing else starts.
    const auto before = snapshot(desk.base);
    const Ran again = run(kSorvintaCommand, {qpath(folder)}, desk.env);
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(snapshot(desk.base), before);
    ASSERT_TRUE(player.send(SIGTERM)) << player.all.toStdString();
    ASSERT_TRUE(player.finish());
    EXPECT_EQ(player.process.exitCode(), 0);
    EXPECT_EQ(testkit::readBytes(folder / "muini.dat"), "1,1\r\n");

    // The folder of the program file itself.
    const QString own = qpath(fs::path(SORVINTA_PROGRAM).parent_path());
    for (const QString& command : {kAddCommand, kSorvintaCommand}) {
        const Ran r = run(command, {own}, desk.env);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("is the program's own folder")) << r.err.toStdString();
    }

    // Alone: the chooser asks; closed, nothing is added.
    QProcess chooser;
    chooser.setProcessEnvironment(desk.env);
    chooser.start(kSorvintaCommand, {});
    const Ran asked = run(
        "xdotool", {"search", "--sync", "--onlyvisible", "--class", "^sorvinta-choose-folder$"});
    const QByteArray window = asked.out.trimmed().split('\n').first();
    ASSERT_FALSE(window.isEmpty());
    const pid_t pid = pidOfWindow(window);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(chooser.waitForFinished(testkit::kProgramWaitMs));
    EXPECT_EQ(chooser.exitCode(), 0) << chooser.readAllStandardError().toStdString();
    const auto entries = snapshot(desk.data / "applications");
    EXPECT_EQ(entries.size(), 1u);  // the one folder added above
}

TEST(Launcher, RefusesWhatIsNoFolder) {
    QTemporaryDir tmp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", tmp.path() + "/data");
    env.insert("SORVINTA_PROGRAM", SORVINTA_PROGRAM);
    for (const QStringList& args : {QStringList{}, QStringList{tmp.path() + "/missing"}}) {
        const Ran r = run(SOURCE_DIR "/scripts/add-to-desktop.sh", args, env);
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_FALSE(QDir(tmp.path() + "/data").exists());
}

TEST(CommandLine, HelpAndVersionAnswerWithoutAWindowOrAFile) {
    // No display at all: a window could not open, and QApplication would end the program.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(v);
    QTemporaryDir tmp;
    const fs::path folder = fs::canonical(tmp.path().toStdString());
    fs::create_directory(folder / "a");
    testkit::writeBytes(folder / "a" / "x.mp3", "not really");
    const QString program = QString::fromStdString((folder / "sorvinta").string());
    fs::copy_file(SORVINTA_PROGRAM, program.toStdString());
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();
    // A copy that plays holds the program file's lock: the answers do not care.
    QProcessEnvironment playEnv = testkit::silentOutputEnvironment();
    playEnv.insert("QT_QPA_PLATFORM", "offscreen");
    TracedProgram playing(program, {}, playEnv);
    ASSERT_GE(playing.waitForPrefix(0, "play "), 0);

    const struct {
        QStringList args;
        QByteArray expected;  // a line the answer holds
    } cases[] = {
        {{"--help"}, "Usage: sorvinta"},
        {{"--version"}, "sorvinta " SORVINTA_VERSION "\n"},
        {{"ignored", "--version", "--help"}, "sorvinta " SORVINTA_VERSION "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Ran r = run(program, c.args, env);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.expected)) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    const Ran help = run(program, {"--help"}, env);
    EXPECT_TRUE(help.out.contains("muini.dat"));
    EXPECT_TRUE(help.out.contains(QFile::encodeName(QString::fromStdString(folder.string()))));

    ASSERT_TRUE(playing.send(SIGTERM)) << playing.all.toStdString();
    ASSERT_TRUE(playing.finish());
    // Only the playing copy wrote its settings file.
    auto after = listing();
    std::erase(after, (folder / "muini.dat").string());
    EXPECT_EQ(after, before);
}

// The `sorvinta` command answers --help and --version without a player; alone and without a
// display it cannot ask for a folder and says so.
TEST(CommandLine, SorvintaCommandAnswersWithoutAPlayer) {
    QTemporaryDir tmp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(v);
    env.insert("XDG_DATA_HOME", tmp.path() + "/data");
    env.insert("SORVINTA_PROGRAM", SORVINTA_PROGRAM);
    const struct {
        QStringList args;
        int code;
        QByteArray out, err;  // what the answer holds
    } cases[] = {
        {{"--help"}, 0, "Usage: sorvinta [MUSIC_FOLDER | --help | --version]", ""},
        {{"--version"}, 0, "sorvinta " SORVINTA_VERSION "\n", ""},
        {{tmp.path(), "--version"}, 0, "sorvinta " SORVINTA_VERSION "\n", ""},
        {{}, 2, "", "name a music folder (no display to ask on)"},
        {{tmp.path(), tmp.path()}, 2, "", "usage: sorvinta"},
        {{"--remove"}, 2, "", "usage: sorvinta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Ran r = run(kSorvintaCommand, c.args, env);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.out)) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        if (c.err.isEmpty()) {
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
    }
    EXPECT_FALSE(QDir(tmp.path() + "/data").exists());
}

}  // namespace
