// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// make-demo-library DIR: writes a small music library into DIR, short melodies in all six
// formats in three subfolders (some with Japanese names), at several rates and layouts. Files
// that exist are left alone.
//
// The tracks play at an ordinary level, as a new user's own music does, so that the next real
// track is not a shock: the sampled ones at -16 LUFS integrated (each is written once at a
// known volume into a scratch folder, measured as the player plays it, and written at the
// volume that gives the target; the sine tones then peak far below -1 dBFS). The MIDI ones play
// at full velocity and full channel volume and expression, with a third and an octave under the
// tune; FluidSynth's gain, which every MIDI file of the user shares, stays as it is.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "testkit/media_fixtures.h"
#include "testkit/temp_dir.h"

namespace fs = std::filesystem;
using testkit::Encoding;

namespace {

constexpr double kTargetLufs = -16;

// Writes the tone of `seconds` in `e` to `file` at the volume that gives kTargetLufs.
bool writeAtTarget(const fs::path& file, Encoding e, double seconds, testkit::ToneFormat tone,
                   std::string& error) {
    const testkit::TempDir scratch("sorvinta-demo");
    if (scratch.path().empty()) {
        error = "no scratch folder";
        return false;
    }
    const fs::path probe = scratch.path() / "probe";
    tone.volume = 1;
    testkit::Loudness at1;
    if (!testkit::writeTone(probe, e, seconds, tone, error) ||
        !testkit::measureLoudness(probe, &at1, error))
        return false;
    // Loudness scales with the amplitude: 20 dB a decade.
    tone.volume = std::pow(10.0, (kTargetLufs - at1.integratedLufs) / 20.0);
    return testkit::writeTone(file, e, seconds, tone, error);
}

}  // namespace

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
            ok = testkit::writeMidi(file, testkit::fullMelody(it.seconds), 127);
        else
            ok = writeAtTarget(file, Encoding(it.kind), it.seconds, it.tone, error);
        if (!ok) {
            std::fprintf(stderr, "make-demo-library: %s: %s\n", file.c_str(), error.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
