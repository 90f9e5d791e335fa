// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// make-bench-media DIR SECONDS: writes the sound benchmark's media into DIR, each SECONDS long:
// tone.mp3 (44100 Hz stereo), tone.wma (48000 Hz stereo), tone.wav (48000 Hz stereo, 16-bit),
// tone.mp2 (48000 Hz mono), sine melodies at the rates users' files have, and song.mid (a
// three-voice piano piece). Files that exist are left alone.
//
// make-bench-media --tone FILE SECONDS RATE CHANNELS [CODEC]: writes one melody to FILE in the
// encoding its suffix names (wav, wma, mp3, mp2), at RATE Hz with CHANNELS channels (1, 2 or
// 6), with the ffmpeg encoder CODEC (the encoding's usual one if none is given).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "testkit/media_fixtures.h"

namespace fs = std::filesystem;
using testkit::Encoding;

namespace {

int writeOne(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: make-bench-media --tone FILE SECONDS RATE CHANNELS [CODEC]\n");
        return 2;
    }
    const fs::path file = argv[2];
    const std::string suffix = file.extension().string();
    Encoding e = Encoding::Wav;
    if (suffix == ".wma")
        e = Encoding::Wma;
    else if (suffix == ".mp3")
        e = Encoding::Mp3;
    else if (suffix == ".mp2")
        e = Encoding::Mp2;
    else if (suffix != ".wav") {
        std::fprintf(stderr, "make-bench-media: %s: the suffix names no encoding\n", file.c_str());
        return 2;
    }
    const testkit::ToneFormat format{std::atoi(argv[4]), std::atoi(argv[5]),
                                     argc == 7 ? argv[6] : ""};
    std::string error;
    if (!testkit::writeTone(file, e, std::atof(argv[3]), format, error)) {
        std::fprintf(stderr, "make-bench-media: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--tone") == 0) return writeOne(argc, argv);
    if (argc != 3 || std::atof(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: make-bench-media DIR SECONDS\n");
        return 2;
    }
    const fs::path dir = argv[1];
    const double seconds = std::atof(argv[2]);
    std::error_code ec;
    fs::create_directories(dir, ec);
    int failed = 0;
    const struct {
        Encoding encoding;
        testkit::ToneFormat format;
    } tones[] = {{Encoding::Mp3, {44100, 2, ""}},
                 {Encoding::Wma, {48000, 2, ""}},
                 {Encoding::Wav, {48000, 2, ""}},
                 {Encoding::Mp2, {48000, 1, ""}}};
    for (const auto& tone : tones) {
        const fs::path file = dir / (std::string("tone.") + testkit::suffixOf(tone.encoding));
        std::string error;
        if (!fs::exists(file) &&
            !testkit::writeTone(file, tone.encoding, seconds, tone.format, error)) {
            std::fprintf(stderr, "make-bench-media: %s: %s\n", file.c_str(), error.c_str());
            ++failed;
        }
    }
    const fs::path midi = dir / "song.mid";
    if (!fs::exists(midi)) {
        // The melody, a voice a sixth below it and a bass note each second.
        std::vector<testkit::MidiNote> notes = testkit::melody(seconds);
        const std::size_t melodyNotes = notes.size();
        for (std::size_t i = 0; i < melodyNotes; ++i) {
            testkit::MidiNote n = notes[i];
            n.key -= 9;
            n.velocity = 80;
            notes.push_back(n);
        }
        for (int ms = 0; ms + 1000 <= int(seconds * 1000); ms += 1000)
            notes.push_back({36 + (ms / 1000) % 5 * 2, ms, 950, 90});
        if (!testkit::writeMidi(midi, notes)) {
            std::fprintf(stderr, "make-bench-media: %s: cannot write\n", midi.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
