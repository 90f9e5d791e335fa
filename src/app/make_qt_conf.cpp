// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// make-qt-conf FILE: writes the qt.conf that the program carries as a resource (Qt reads it in
// place of one beside the program file, which is in the music folder):
// Qt's own paths as this Qt reports them, every one absolute. A qt.conf that Qt finds takes
// every path from itself (a missing one gets qt.conf's default, relative to the program's
// folder), so it names them all. Run at build time.

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-qt-conf FILE\n");
        return 2;
    }
    // Asked before any application object exists: Qt then looks for no qt.conf and gives its
    // built-in paths.
    const struct {
        const char* key;
        QLibraryInfo::LibraryPath path;
    } paths[] = {
        {"Prefix", QLibraryInfo::PrefixPath},
        {"Documentation", QLibraryInfo::DocumentationPath},
        {"Headers", QLibraryInfo::HeadersPath},
        {"Libraries", QLibraryInfo::LibrariesPath},
        {"LibraryExecutables", QLibraryInfo::LibraryExecutablesPath},
        {"Binaries", QLibraryInfo::BinariesPath},
        {"Plugins", QLibraryInfo::PluginsPath},
        {"QmlImports", QLibraryInfo::QmlImportsPath},
        {"ArchData", QLibraryInfo::ArchDataPath},
        {"Data", QLibraryInfo::DataPath},
        {"Translations", QLibraryInfo::TranslationsPath},
        {"Examples", QLibraryInfo::ExamplesPath},
        {"Tests", QLibraryInfo::TestsPath},
        {"Settings", QLibraryInfo::SettingsPath},
    };
    QByteArray conf = "# Written by make-qt-conf at build time: Qt's own paths.\n[Paths]\n";
    for (const auto& p : paths) {
        const QString value = QLibraryInfo::path(p.path);
        if (!value.isEmpty()) conf += QByteArray(p.key) + '=' + value.toUtf8() + '\n';
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(conf) != conf.size()) {
        std::fprintf(stderr, "make-qt-conf: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
