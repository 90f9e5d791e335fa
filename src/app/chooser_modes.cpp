// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/chooser_modes.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>

#include "library/library_scan.h"
#include "library/passed_over_music.h"
#include "startup/qt_texts.h"

namespace sorvinta {
namespace {

int countMusic(const char* folder) {
    const ScanResult scan = scanLibrary(QByteArray(folder), [] {});
    const int tracks = scan.tracks.count();
    PassedOverMusic passed;
    if (tracks == 0) passed = lookForPassedOverMusic(QByteArray(folder));
    std::printf("%d %d %d %d %d\n", tracks, passed.deeper, passed.otherCase, passed.inMusicFolder,
                passed.complete ? 1 : 0);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int tell(int argc, char** argv, const char* text) {
    QApplication app(argc, argv);
    useJapaneseQtTexts();  // its button, as the chooser's
    QMessageBox::warning(nullptr, QStringLiteral("Sorvinta"), QString::fromUtf8(text));
    return 0;
}

}  // namespace

std::optional<int> runChooserMode(int argc, char** argv) {
    if (argc != 3) return std::nullopt;
    if (std::strcmp(argv[1], "--count-music") == 0) return countMusic(argv[2]);
    if (std::strcmp(argv[1], "--tell") == 0) return tell(argc, argv, argv[2]);
    return std::nullopt;
}

}  // namespace sorvinta
