// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// make-demo-library DIR: writes a small music library into DIR, short melodies in all six
// formats in three subfolders (some with Japanese names), at several rates and layouts. Files
// that exist are left alone.

#include <cstdio>
#include <filesystem>
#include <string>

#include "testkit/media_fixtures.h"

namespace fs = std::filesystem;
using testkit::Encoding;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo-library DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    struct Item {
        const char* folder;
        const char* file;
        int kind;  // -1 MIDI, otherwise an Encoding
        double seconds;
        testkit::ToneFormat tone{};  // rates and layouts as a real library has them
    };
    const Item items[] = {
        {"01 クラシック", "ピアノの練習.mid", -1, 8},
        {"01 クラシック", "scale.midi", -1, 6},
        {"01 クラシック", "tones.wav", int(Encoding::Wav), 5, {48000, 2, ""}},
        {"02 Pop", "three tones.mp3", int(Encoding::Mp3), 6, {44100, 2, ""}},
        {"02 Pop", "fanfare.wma", int(Encoding::Wma), 5, {22050, 1, ""}},
        {"03 日本の歌", "さくら.mp2", int(Encoding::Mp2), 5, {48000, 2, ""}},
        {"03 日本の歌", "夕焼け.mp3", int(Encoding::Mp3), 7, {32000, 1, ""}},
    };
    int failed = 0;
    for (const Item& it : items) {
        const fs::path dir = root / it.folder;
        const fs::path file = dir / it.file;
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (fs::exists(file)) continue;
        bool ok;
        std::string error;
        if (it.kind < 0)
            ok = testkit::writeMidi(file, testkit::melody(it.seconds));
        else
            ok = testkit::writeTone(file, Encoding(it.kind), it.seconds, it.tone, error);
        if (!ok) {
            std::fprintf(stderr, "make-demo-library: %s: %s\n", file.c_str(), error.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
