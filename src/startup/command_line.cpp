// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "startup/command_line.h"

#include <cstdio>
#include <cstring>

#include "startup/music_folder.h"

#ifndef SORVINTA_VERSION
#error "SORVINTA_VERSION comes from the project's version in CMake"
#endif

namespace sorvinta {

namespace {

void printUsage() {
    const QByteArray folder = musicFolderPath();
    std::printf(
        "Usage: sorvinta [--help | --version]\n"
        "\n"
        "Sorvinta plays the music files (wav, wma, mp3, mp2, mid, midi) in the immediate\n"
        "subfolders of the folder that holds the program file, without end, in random,\n"
        "sequential or reverse order, in one small window.\n"
        "It keeps the play order and the track in muini.dat and writes the track list to\n"
        "list.csv, both in that folder:\n"
        "  %s\n"
        "One copy runs per music folder. Other arguments are ignored.\n"
        "\n"
        "  --help     print this text and end\n"
        "  --version  print the version and end\n",
        folder.isEmpty() ? "/" : folder.constData());
}

}  // namespace

std::optional<int> answerCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            printUsage();
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("sorvinta %s\n", SORVINTA_VERSION);
        } else {
            continue;
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return std::nullopt;
}

}  // namespace sorvinta
