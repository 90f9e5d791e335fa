// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// sorvinta-choose-folder: asks for a music folder with Qt's folder chooser and prints the chosen
// folder's path on standard output. Exit status 0 with a folder, 1 when the user cancels, 2 when
// no window can be shown. Used by sorvinta-add-to-desktop when it is started without a folder;
// its other modes (chooser_modes.h) serve that command too.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "app/chooser_modes.h"
#include "startup/qt_texts.h"

int main(int argc, char** argv) {
    if (const auto code = sorvinta::runChooserMode(argc, argv)) return *code;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "sorvinta-choose-folder: needs a graphical session\n");
        return 2;
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("sorvinta"));
    sorvinta::useJapaneseQtTexts();  // the chooser's labels and buttons, as its title
    const QString start = QDir::homePath() + QStringLiteral("/Music");
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, QStringLiteral("Sorvinta: 音楽フォルダーを選んでください"),
        QDir(start).exists() ? start : QDir::homePath());
    if (folder.isEmpty()) return 1;
    const QByteArray bytes = QFile::encodeName(folder);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
