// make-fuzz-seeds OUTDIR [--no-past-findings]: writes the seed corpus of every fuzz target into
// OUTDIR/<target>/: short music files of each kind (testkit's tones and melodies), damaged and
// foreign content, and the files that once failed (past_findings.h). With
// --no-past-findings those last are left out, to see whether fuzzing finds them by itself.
// Exit 1 if a file could not be made.

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "media_fixtures.h"
#include "past_findings.h"

namespace fs = std::filesystem;

namespace {

struct Seed {
    std::string name;
    std::string bytes;
};

bool writeAll(const fs::path& folder, const std::vector<Seed>& seeds) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    bool ok = !ec;
    for (const Seed& seed : seeds) ok = testkit::writeBytes(folder / seed.name, seed.bytes) && ok;
    if (!ok) std::fprintf(stderr, "make-fuzz-seeds: cannot write into %s\n", folder.c_str());
    return ok;
}

// A tone in `e`, 0.3 s: short seeds keep the fuzzer's inputs small.
bool tone(const fs::path& scratch, testkit::Encoding e, std::string& bytes) {
    const fs::path path = scratch / (std::string("tone.") + testkit::suffixOf(e));
    std::string error;
    if (!testkit::writeTone(path, e, 0.3, &error)) {
        std::fprintf(stderr, "make-fuzz-seeds: %s\n", error.c_str());
        return false;
    }
    bytes = testkit::readBytes(path);
    return !bytes.empty();
}

std::string midiMelody(const fs::path& scratch) {
    const fs::path path = scratch / "melody.mid";
    return testkit::writeMidi(path, testkit::melody(1.0)) ? testkit::readBytes(path) : "";
}

// A RIFF "RMID" file around a Standard MIDI File.
std::string rmid(const std::string& smf) {
    auto le32 = [](std::uint32_t v) {
        std::string s;
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
        return s;
    };
    return "RIFF" + le32(std::uint32_t(12 + smf.size())) + "RMIDdata" +
           le32(std::uint32_t(smf.size())) + smf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds OUTDIR [--no-past-findings]\n");
        return 2;
    }
    const fs::path out = argv[1];
    const bool past_findings = !(argc > 2 && std::string(argv[2]) == "--no-past-findings");
    const fs::path scratch = out / "scratch";
    fs::create_directories(scratch);

    using testkit::Encoding;
    struct Kind {
        const char* suffix;
        bool midi;
        Encoding encoding;
    };
    const Kind kinds[] = {{"wav", false, Encoding::Wav}, {"wma", false, Encoding::Wma},
                          {"mp3", false, Encoding::Mp3}, {"mp2", false, Encoding::Mp2},
                          {"mid", true, Encoding::Wav},  {"midi", true, Encoding::Wav}};

    const std::string melody = midiMelody(scratch);
    if (melody.empty()) return 1;
    std::mt19937 random(20240611);
    std::string noise(4096, '\0');
    for (char& c : noise) c = char(random());
    // Content that fails to open cleanly, whatever the suffix.
    const std::vector<Seed> foreign = {
        {"noise", noise},
        {"midi-header-garbage", std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xe0", 14) + noise},
        {"playlist", "#EXTM3U\n#EXTINF:1,\nreal.mp3\n"},
        {"concat-script", "ffconcat version 1.0\nfile real.mp3\n"}};

    bool ok = true;
    for (const Kind& kind : kinds) {
        std::string bytes = melody;
        if (!kind.midi && !tone(scratch, kind.encoding, bytes)) return 1;
        std::vector<Seed> seeds = foreign;
        seeds.push_back({"whole", bytes});
        seeds.push_back({"first-half", bytes.substr(0, bytes.size() / 2)});
        if (kind.midi) seeds.push_back({"rmid", rmid(melody)});
        if (kind.suffix == std::string("wav")) {
            seeds.push_back({"mono-8bit-8000", fuzzseeds::pcmWav(8000, 1, 8, 4000)});
            seeds.push_back({"six-channels-24bit-96000", fuzzseeds::pcmWav(96000, 6, 24, 9000)});
        }
        if (past_findings) {
            if (kind.suffix == std::string("wav")) {
                seeds.push_back({"past-one-hertz", fuzzseeds::wavAtOneHertz()});
                seeds.push_back({"past-huge-rate", fuzzseeds::wavAtHugeRate()});
                // Found by fuzz-decoder-wav: the resampler's set-up asks for 1.2 GB.
                seeds.push_back(
                    {"past-rate-1684558925", fuzzseeds::pcmWav(1684558925, 1, 8, 4000)});
                seeds.push_back({"past-huge-list-chunk", fuzzseeds::wavWithHugeListChunk()});
            }
            if (kind.suffix == std::string("mp3"))
                seeds.push_back({"past-many-txxx", fuzzseeds::behindManyTxxxFrames(bytes, 20000)});
            if (kind.midi) {
                seeds.push_back({"past-tempo-zero", fuzzseeds::midiWithTempoZero()});
                seeds.push_back({"past-gm-system-on", fuzzseeds::midiFullOfGmSystemOn(20000)});
            }
        }
        ok = writeAll(out / (std::string("fuzz-decoder-") + kind.suffix), seeds) && ok;
    }

    std::vector<Seed> smf = {{"melody", melody}, {"rmid", rmid(melody)}, foreign[1]};
    if (past_findings) {
        smf.push_back({"past-tempo-zero", fuzzseeds::midiWithTempoZero()});
        smf.push_back({"past-gm-system-on", fuzzseeds::midiFullOfGmSystemOn(200)});
    }
    ok = writeAll(out / "fuzz-smf-check", smf) && ok;

    ok = writeAll(out / "fuzz-command-parser",
                  {{"open", "open \"/music/Jazz/01 So What.mp3\""},
                   {"play", "play \"/music/a \"quoted\" name.mid\""},
                   {"status", "status \"/music/a.wav\" mode"},
                   {"seek", "SEEK \"/music/a.wma\" TO START"},
                   {"close", "close /music/b.mp2"},
                   {"unterminated", "pause \"/music/c.mp3"},
                   {"bytes", std::string("stop \"\xff\xfe\x00/x\"", 12)}}) &&
         ok;

    ok = writeAll(out / "fuzz-settings", {{"usual", "1,237\r\n"},
                                          {"negative", "-1,-32768\r\n"},
                                          {"empty-items", ",\r\n"},
                                          {"one-item", "2"},
                                          {"text", "ランダム,abc\n"},
                                          {"long-number", "99999999999999999999,1\r\n"},
                                          {"lf-only", "0,50000\n1,2\n"}}) &&
         ok;

    std::error_code ec;
    fs::remove_all(scratch, ec);
    return ok ? 0 : 1;
}
