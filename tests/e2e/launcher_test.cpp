// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The launcher: scripts/add-to-desktop.sh on music folders with awkward names (spaces, Japanese,
// %, $, quotes, a backslash), its desktop entry read and its Exec line taken apart as the
// freedesktop desktop entry standard says, and the program started from it under Xvfb: it plays the
// folder, its window's WM_CLASS is the entry's StartupWMClass and it carries the icon up to
// 256 pixels. Also the command line (--help, --version), which must not start the player.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <filesystem>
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
    if (!p.waitForFinished(120000)) return r;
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
    return r.out.trimmed().split('\n').first();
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
        const QStringList argv = execArguments(entry["Exec"]);
        ASSERT_EQ(argv, QStringList{QString::fromStdString(target.string())})
            << entry["Exec"].toStdString();

        // Started from its Exec line, it plays the folder's music in a window of that class.
        QProcessEnvironment playEnv = QProcessEnvironment::systemEnvironment();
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
    QProcessEnvironment playEnv = QProcessEnvironment::systemEnvironment();
    playEnv.insert("SORVINTA_OUTPUT", "null");
    playEnv.remove("SESSION_MANAGER");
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
        ASSERT_EQ(argv, QStringList{QString::fromStdString((f.root / "sorvinta").string())});
        f.player = std::make_unique<TracedProgram>(argv.first(), QStringList{}, playEnv);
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
    QProcessEnvironment playEnv = QProcessEnvironment::systemEnvironment();
    playEnv.insert("SORVINTA_OUTPUT", "null");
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

}  // namespace
