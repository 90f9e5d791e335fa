// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// make-fuzz-seeds OUTDIR [--no-past-findings]: writes the seed corpus of every fuzz target into
// OUTDIR/<target>/: short music files of each kind (testkit's tones and melodies), damaged and
// foreign content, and the files that once failed (testkit's hostile_media.h and hostile_midi.h,
// and what fuzzing found). With --no-past-findings those last are left out, to see whether
// fuzzing finds them by itself.
// Exit 1 if a file could not be made.

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testkit/hostile_media.h"
#include "testkit/hostile_midi.h"
#include "testkit/media_fixtures.h"
#include "testkit/tag_cases.h"
#include "testkit/tagged_tone.h"

namespace fs = std::filesystem;

namespace {

// The name becomes a file name in the target's folder, so seeds of one list need different names
// to end up as separate files. The bytes may contain NUL, which is why literals that hold one are
// built with an explicit length.
struct Seed {
    std::string name;
    std::string bytes;
};

// Tries every seed even after a failure: the write stands before "&& ok", so short-circuiting
// cannot skip it. A single failure is enough for false.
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
    if (!testkit::writeTone(path, e, 0.3, error)) {
        std::fprintf(stderr, "make-fuzz-seeds: %s\n", error.c_str());
        return false;
    }
    // An empty read counts as a failure too, so a caller that gets true has a tone with content.
    bytes = testkit::readBytes(path);
    return !bytes.empty();
}

// Failure comes back as an empty string, which main() tests before it builds anything on the
// melody.
std::string midiMelody(const fs::path& scratch) {
    const fs::path path = scratch / "melody.mid";
    return testkit::writeMidi(path, testkit::melody(1.0)) ? testkit::readBytes(path) : "";
}

// "past-" and the name of a file that once failed, with dashes for spaces.
std::string fileName(const char* name) {
    std::string s = std::string("past-") + name;
    for (char& c : s)
        if (c == ' ') c = '-';
    return s;
}

// A RIFF "RMID" file around a Standard MIDI File.
std::string rmid(const std::string& smf) {
    // Least significant byte first, as RIFF wants its sizes: 100 becomes 64 00 00 00 in hex.
    auto le32 = [](std::uint32_t v) {
        std::string s;
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
        return s;
    };
    // The 12 covers "RMID", "data" and the data length, four bytes each; the eight bytes of "RIFF"
    // and its size are not counted. A melody of 100 bytes gives the sizes 112 and 100 in a file of
    // 120 bytes.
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

    // The hostile tag set, for the tag reader and the decoders of its suffixes. The picture of
    // 16 MB is far beyond what a fuzzer's input should be: a 1 MB one stands for it.
    std::string mp3Tone, wmaTone;
    if (!tone(scratch, Encoding::Mp3, mp3Tone) || !tone(scratch, Encoding::Wma, wmaTone)) return 1;
    std::vector<Seed> hostileTags;
    for (testkit::hostile::HostileTags& t : testkit::hostile::hostileTagFiles(mp3Tone, wmaTone))
        if (t.bytes.size() <= (2 << 20)) hostileTags.push_back({"tags-" + t.name, t.bytes});
    hostileTags.push_back(
        {"tags-picture-1mb.mp3",
         testkit::hostile::id3v2Tag(
             3,
             testkit::hostile::id3v2Frame(
                 3, "APIC", std::string("\0image/png\0\x03\0", 13) + std::string(1 << 20, '\x55')) +
                 testkit::hostile::id3v2Frame(3, "TIT2", testkit::hostile::id3v2Text(0, "After"))) +
             testkit::hostile::withoutId3v2(mp3Tone)});
    const auto hostileTagsOf = [&](const std::string& suffix) {
        std::vector<Seed> of;
        for (const Seed& s : hostileTags)
            if (s.name.size() > suffix.size() &&
                s.name.compare(s.name.size() - suffix.size(), suffix.size(), suffix) == 0)
                of.push_back(s);
        return of;
    };

    bool ok = true;
    for (const Kind& kind : kinds) {
        std::string bytes = melody;
        if (!kind.midi && !tone(scratch, kind.encoding, bytes)) return 1;
        std::vector<Seed> seeds = foreign;
        seeds.push_back({"whole", bytes});
        seeds.push_back({"first-half", bytes.substr(0, bytes.size() / 2)});
        if (kind.midi) seeds.push_back({"rmid", rmid(melody)});
        const std::string suffix = kind.suffix;
        using testkit::hostile::wav;
        if (suffix == "wav") {
            seeds.push_back(
                {"mono-8bit-8000", wav({.rate = 8000, .channels = 1, .bits = 8}, 4000)});
            seeds.push_back({"six-channels-24bit-96000",
                             wav({.rate = 96000, .channels = 6, .bits = 24}, 9000)});
        }
        if (past_findings) {
            if (suffix == "wav") {
                seeds.push_back({"past-one-hertz", wav({.rate = 1}, 10000)});
                seeds.push_back({"past-16755780-hertz", wav({.rate = 16755780}, 4096)});
                // Found by fuzz-decoder-wav: the resampler's set-up asked for 1.2 GB and more.
                seeds.push_back({"past-1684558925-hertz",
                                 wav({.rate = 1684558925, .channels = 1, .bits = 8}, 4000)});
                seeds.push_back(
                    {"past-27-channels-385883968-hertz",
                     wav({.rate = 385883968, .channels = 27, .bits = 8, .formatTag = 0x401},
                         4000)});
                seeds.push_back(
                    {"past-huge-list", testkit::hostile::wavWithHugeList(0x7ffffff0, true)});
            }
            if (suffix == "mp3")
                seeds.push_back({"past-many-txxx", testkit::hostile::id3v2TxxxTag(20000) + bytes});
            for (Seed& s : hostileTagsOf("." + suffix))
                seeds.push_back({"past-" + s.name, s.bytes});
            if (suffix == "wma") {
                seeds.push_back(
                    {"past-many-descriptors", testkit::hostile::asfWithDescriptors(bytes, 4000)});
                seeds.push_back({"past-codec-data-claim",
                                 testkit::hostile::asfWithCodecDataClaim(bytes, 0x51f4a7c9)});
            }
            if (kind.midi)
                for (const testkit::HostileMidi& m : testkit::hostileMidiFiles())
                    if (m.bytes.size() <= 256 * 1024) seeds.push_back({fileName(m.name), m.bytes});
        }
        ok = writeAll(out / (std::string("fuzz-decoder-") + kind.suffix), seeds) && ok;
    }

    std::vector<Seed> tagSeeds = foreign;
    for (const Kind& kind : kinds) {
        if (kind.midi) continue;
        std::string bytes;
        std::string error;
        const fs::path path = scratch / (std::string("tagged.") + kind.suffix);
        if (!testkit::writeTaggedTone(
                path, kind.encoding, 0.3,
                {44100, 2, {{"title", "Tïtle – 題名"}, {"artist", "Ärtist"}, {"album", "Albüm"}}},
                error)) {
            std::fprintf(stderr, "make-fuzz-seeds: %s\n", error.c_str());
            return 1;
        }
        tagSeeds.push_back({std::string("tagged-") + kind.suffix, testkit::readBytes(path)});
    }
    tagSeeds.push_back({"midi", melody});
    // Tags as common taggers write them: plain 2.4 sizes, Shift-JIS, tags at the end.
    for (testkit::tags::TagCase& c :
         testkit::tags::realWorldTagCases(testkit::hostile::withoutId3v2(mp3Tone)))
        tagSeeds.push_back({"written-" + c.name, std::move(c.bytes)});
    tagSeeds.push_back(
        {"past-id3-claims-256mb", std::string("ID3\x03\0\0\x7f\x7f\x7f\x7f", 10) + noise});
    if (past_findings)
        for (const Seed& s : hostileTags) tagSeeds.push_back({"past-" + s.name, s.bytes});
    ok = writeAll(out / "fuzz-tag-reader", tagSeeds) && ok;

    std::vector<Seed> smf = {{"melody", melody}, {"rmid", rmid(melody)}, foreign[1]};
    if (past_findings)
        for (const testkit::HostileMidi& m : testkit::hostileMidiFiles())
            smf.push_back({fileName(m.name), m.bytes});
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
