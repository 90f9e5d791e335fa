// make-bench-media DIR SECONDS: writes the sound benchmark's media into DIR: tone.mp3,
// tone.wma, tone.wav, tone.mp2 (sine melodies) and song.mid (a three-voice piano piece), each
// SECONDS long. Files that exist are left alone.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "media_fixtures.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3 || std::atof(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: make-bench-media DIR SECONDS\n");
        return 2;
    }
    const fs::path dir = argv[1];
    const double seconds = std::atof(argv[2]);
    std::error_code ec;
    fs::create_directories(dir, ec);
    int failed = 0;
    for (auto e : {testkit::Encoding::Mp3, testkit::Encoding::Wma, testkit::Encoding::Wav,
                   testkit::Encoding::Mp2}) {
        const fs::path file = dir / (std::string("tone.") + testkit::suffixOf(e));
        std::string error;
        if (!fs::exists(file) && !testkit::writeTone(file, e, seconds, &error)) {
            std::fprintf(stderr, "make-bench-media: %s: %s\n", file.c_str(), error.c_str());
            ++failed;
        }
    }
    const fs::path midi = dir / "song.mid";
    if (!fs::exists(midi)) {
        // The melody, a voice a sixth below it and a bass note each second.
        std::vector<testkit::MidiNote> notes = testkit::melody(seconds);
        const std::size_t melody_notes = notes.size();
        for (std::size_t i = 0; i < melody_notes; ++i) {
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
