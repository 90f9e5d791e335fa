// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The MIDI decoder plugin driven through the decoder interface: open, read to the end, rewind,
// several elements in turn on the one shared synthesizer, and files that would keep the
// synthesizer from ever finishing.

#include "sound/decoders/midi/midi_decoder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "sound/decoders/midi/midi_synth.h"
#include "sound/pcm_format.h"
#include "testkit/hostile_midi.h"
#include "testkit/media_fixtures.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sound::framesFromMs;
using sound::kChannels;

const char* const kSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr float kSilent = 3e-4f;   // -70 dBFS
constexpr float kAudible = 2e-2f;  // the test melody peaks near 0.09

float peak(std::span<const float> samples) {
    float p = 0.0f;
    for (float s : samples) p = std::max(p, std::fabs(s));
    return p;
}

// Samples of frames [from_ms, to_ms) of interleaved stereo.
std::span<const float> slice(const std::vector<float>& pcm, std::size_t from_ms,
                             std::size_t to_ms) {
    const std::size_t from = std::min(pcm.size(), framesFromMs(from_ms) * kChannels);
    const std::size_t to = std::min(pcm.size(), framesFromMs(to_ms) * kChannels);
    return std::span<const float>(pcm).subspan(from, to - from);
}

double seconds(const std::vector<float>& pcm) {
    return double(pcm.size() / kChannels) / sound::kSampleRate;
}

// How far `b` is from `a`, as a share of `a`'s energy, at the best alignment within 6 ms: a new
// player's first note can land a few dozen frames earlier or later, depending on where
// FluidSynth's block of the moment falls. Different notes stay far apart at every alignment.
double mismatch(const std::vector<float>& a, const std::vector<float>& b) {
    const long max_lag = 256 * kChannels;
    double best = 1e30;
    for (long lag = -max_lag; lag <= max_lag; lag += kChannels) {
        double diff = 0.0, energy = 0.0;
        for (long i = max_lag; i + max_lag < long(a.size()); ++i) {
            diff += (b[i + lag] - a[i]) * (b[i + lag] - a[i]);
            energy += a[i] * a[i];
        }
        best = std::min(best, diff / energy);
    }
    return best;
}

// Notes held together from `startMs`, loud, for `lengthMs`.
std::vector<testkit::MidiNote> chord(int startMs, int lengthMs) {
    std::vector<testkit::MidiNote> notes;
    for (int key : {48, 60, 64, 67}) notes.push_back({key, startMs, lengthMs, 127});
    return notes;
}

// The test melody, starting after a rest.
std::vector<testkit::MidiNote> melodyAfterRest(int rest_ms, double seconds) {
    std::vector<testkit::MidiNote> notes = testkit::melody(seconds);
    for (auto& n : notes) n.startMs += rest_ms;
    return notes;
}

class MidiDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        context_.options[std::string(sound::kSoundFontOption)] = kSoundFont;
    }

    fs::path writeMidi(const std::string& name, const std::vector<testkit::MidiNote>& notes) {
        const fs::path path = dir_ / name;
        EXPECT_TRUE(testkit::writeMidi(path, notes));
        return path;
    }

    std::unique_ptr<sound::DecoderStream> open(const fs::path& path, std::string& error) {
        error.clear();
        sound::SourceFile file = sound::SourceFile::openRegular(path.string(), error);
        std::unique_ptr<sound::DecoderStream> stream;
        if (file.valid()) stream = sound::kMidiDecoderPlugin.open(file, {}, context_, error);
        EXPECT_EQ(stream == nullptr, !error.empty()) << error;
        return stream;
    }
    std::unique_ptr<sound::DecoderStream> open(const fs::path& path) {
        std::string error;
        return open(path, error);
    }

    // Reads up to `ms` milliseconds (or to the end), in the device's way: blocks of 1024 frames.
    static std::vector<float> read(sound::DecoderStream& stream, std::size_t ms) {
        std::vector<float> pcm;
        const std::size_t want = framesFromMs(ms);
        float block[1024 * kChannels];
        for (std::size_t got = 0; got < want;) {
            const std::size_t n = stream.read(block, std::min<std::size_t>(1024, want - got));
            if (n == 0) break;
            pcm.insert(pcm.end(), block, block + n * kChannels);
            got += n;
        }
        return pcm;
    }
    static std::vector<float> readToEnd(sound::DecoderStream& stream) {
        return read(stream, 60000);
    }

    testkit::TempDir dir_{"sorvinta-midi"};
    sound::DecoderContext context_;
};

TEST_F(MidiDecoderTest, RendersTheMelodyThenAShortTail) {
    auto stream = open(writeMidi("melody.mid", testkit::melody(3.0)));
    ASSERT_NE(stream, nullptr);
    const std::vector<float> pcm = readToEnd(*stream);

    EXPECT_GE(seconds(pcm), 3.0);
    EXPECT_LE(seconds(pcm), 3.0 + 2.1);             // the release and reverb tail is capped
    EXPECT_GT(peak(slice(pcm, 0, 250)), kAudible);  // the first note sounds at once
    EXPECT_GT(peak(slice(pcm, 2750, 3000)), kAudible);
    EXPECT_LT(peak(slice(pcm, 0, 60000)), 1.0f);
    for (int channel = 0; channel < kChannels; ++channel) {
        float p = 0.0f;
        for (std::size_t i = channel; i < pcm.size(); i += kChannels)
            p = std::max(p, std::fabs(pcm[i]));
        EXPECT_GT(p, 0.05f) << "channel " << channel;  // raised gain: not FluidSynth's quiet 0.2
    }
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](float s) { return std::isfinite(s); }));

    float block[64 * kChannels];
    EXPECT_EQ(stream->read(block, 64), 0u);
    EXPECT_EQ(stream->read(block, 64), 0u);
}

TEST_F(MidiDecoderTest, RewindPlaysTheSameSoundFromTheStart) {
    auto stream = open(writeMidi("melody.mid", testkit::melody(2.0)));
    ASSERT_NE(stream, nullptr);
    const std::vector<float> first = read(*stream, 1000);

    // Rewound in the middle, and again after the end (where FluidSynth's own seek is refused).
    for (std::size_t played_ms : {500, 60000}) {
        ASSERT_TRUE(stream->rewind());
        read(*stream, played_ms);
        ASSERT_TRUE(stream->rewind());
        const std::vector<float> again = read(*stream, 1000);
        ASSERT_EQ(again.size(), first.size()) << "after " << played_ms << " ms";
        EXPECT_LT(mismatch(first, again), 0.01) << "after " << played_ms << " ms";
    }
}

TEST_F(MidiDecoderTest, NothingOfAClosedTrackSoundsInTheNext) {
    const int loads_before = sound::MidiSynth::soundfontLoads();
    auto loud = open(writeMidi("loud.mid", chord(0, 10000)));
    ASSERT_NE(loud, nullptr);
    const auto synth = sound::midiSynthOf(context_);
    EXPECT_GT(peak(read(*loud, 1000)), 0.1f);
    loud.reset();  // closed in the middle of the held chord

    auto next = open(writeMidi("next.mid", melodyAfterRest(500, 1.0)));
    ASSERT_NE(next, nullptr);
    EXPECT_LT(peak(read(*next, 400)), kSilent);  // no held note, no reverb tail
    EXPECT_GT(peak(read(*next, 600)), kAudible);

    EXPECT_EQ(sound::midiSynthOf(context_), synth);
    EXPECT_EQ(sound::MidiSynth::soundfontLoads(), loads_before + 1);
}

TEST_F(MidiDecoderTest, AStoppedTrackLeavesNothingInTheNextAndGoesOnLater) {
    std::vector<testkit::MidiNote> notes = chord(0, 3000);
    notes.push_back({72, 3000, 1000, 110});
    auto first = open(writeMidi("first.mid", notes));
    ASSERT_NE(first, nullptr);
    EXPECT_GT(peak(read(*first, 1000)), 0.1f);  // then stopped: open, but no longer read

    auto second = open(writeMidi("second.mid", melodyAfterRest(500, 1.0)));
    ASSERT_NE(second, nullptr);
    EXPECT_LT(peak(read(*second, 400)), kSilent);
    EXPECT_GT(peak(readToEnd(*second)), kAudible);
    second.reset();

    // The first goes on from its place (1 s in), not from the start: 3 s to go, then its tail.
    const std::vector<float> rest = readToEnd(*first);
    EXPECT_GE(seconds(rest), 3.0);
    EXPECT_LE(seconds(rest), 3.0 + 2.1);
    EXPECT_GT(peak(slice(rest, 2000, 3000)), kAudible);  // the note at 3 s
}

// Every hostile file ends at its last event plus a tail of at most 2 s, whatever the
// synthesizer's player makes of it, and each read stays bounded; one whose last event lies
// years away keeps rendering, block by block.
TEST_F(MidiDecoderTest, HostileFilesEndAtTheirLastEventPlusTheTail) {
    const std::size_t tail_cap = framesFromMs(2000) + 1024;
    std::vector<testkit::HostileMidi> files = testkit::hostileMidiFiles();
    files.push_back({"16 MiB of tiny events", testkit::tinyEventsFile((16u << 20) - 64)});
    for (const testkit::HostileMidi& file : files) {
        const fs::path path = dir_ / "hostile.mid";
        ASSERT_TRUE(testkit::writeBytes(path, file.bytes));
        auto stream = open(path);
        ASSERT_NE(stream, nullptr) << file.name;
        const std::uint64_t length = stream->lengthFrames();
        EXPECT_GT(length, 0u) << file.name;
        if (length > framesFromMs(60000)) {  // years of silence: it just goes on
            EXPECT_EQ(read(*stream, 3000).size(), framesFromMs(3000) * kChannels) << file.name;
            continue;
        }
        const std::vector<float> pcm = read(*stream, length * 1000 / sound::kSampleRate + 5000);
        const std::size_t got = pcm.size() / kChannels;
        EXPECT_GE(got, length) << file.name;
        EXPECT_LE(got, length + tail_cap) << file.name;
        EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](float v) { return std::isfinite(v); }))
            << file.name;
        float block[64 * kChannels];
        EXPECT_EQ(stream->read(block, 64), 0u) << file.name;
    }
}

// Notes never released (under a held sustain pedal, on an organ that sounds as long as a key is
// down) are released at the file's last event: the tail dies away instead of being cut.
TEST_F(MidiDecoderTest, NotesStillHeldAtTheLastEventAreReleased) {
    const fs::path path = dir_ / "held.mid";
    ASSERT_TRUE(testkit::writeBytes(path, testkit::heldNotesFile(960)));  // 1 s
    auto stream = open(path);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->lengthFrames(), std::uint64_t(sound::kSampleRate));
    const std::vector<float> pcm = readToEnd(*stream);
    EXPECT_GE(seconds(pcm), 1.0);
    EXPECT_LE(seconds(pcm), 1.0 + 2.1);
    const float held = peak(slice(pcm, 500, 1000));
    EXPECT_GT(held, kAudible);
    const std::size_t end_ms = pcm.size() / kChannels * 1000 / sound::kSampleRate;
    EXPECT_LT(peak(slice(pcm, end_ms - 50, end_ms)), held / 30);
}

// A tail still sounding when the 2 s cap is reached (an effects patch that rings on) fades out
// over its last 50 ms instead of stopping dead, which would click.
TEST_F(MidiDecoderTest, ATailCutAtTheCapFadesOut) {
    const fs::path path = dir_ / "rain.mid";
    ASSERT_TRUE(testkit::writeBytes(path, testkit::SmfWriter()
                                              .program(0, 96)  // "FX 1 (rain)"
                                              .noteOn(0, 60, 127)
                                              .noteOff(960, 60)
                                              .endOfTrack()
                                              .file(0)));
    auto stream = open(path);
    ASSERT_NE(stream, nullptr);
    const std::vector<float> pcm = readToEnd(*stream);
    const std::size_t frames = pcm.size() / kChannels;
    ASSERT_GE(frames, stream->lengthFrames() + framesFromMs(2000));  // ran to the cap
    const std::size_t end_ms = frames * 1000 / sound::kSampleRate;
    const float ringing = peak(slice(pcm, end_ms - 100, end_ms - 50));
    EXPECT_GT(ringing, kSilent);
    EXPECT_LT(peak(slice(pcm, end_ms - 2, end_ms)), ringing / 10);
    EXPECT_LT(peak(std::span<const float>(pcm).last(kChannels)), ringing / 100);
}

// FluidSynth's player takes each tempo event as due up to half a tick early and goes on from
// there, so over many tempo changes it runs ahead of the file's timing (by seconds, at 24 ticks
// per quarter note). The track ends after what it played, not after seconds of silence.
TEST_F(MidiDecoderTest, ATrackEndsWithWhatThePlayerPlayedWhenItRunsAhead) {
    const fs::path path = dir_ / "rubato.mid";
    ASSERT_TRUE(testkit::writeBytes(path, testkit::tempoChangesFile(400, 24)));
    auto stream = open(path);
    ASSERT_NE(stream, nullptr);
    const std::vector<float> pcm = read(*stream, 1000 * 1000);
    std::size_t last_audible = 0;
    for (std::size_t i = 0; i < pcm.size(); ++i)
        if (std::fabs(pcm[i]) > kAudible) last_audible = i / kChannels;
    ASSERT_GT(last_audible, 0u);
    EXPECT_LE(pcm.size() / kChannels - last_audible, framesFromMs(2100));
    EXPECT_LE(pcm.size() / kChannels, stream->lengthFrames() + framesFromMs(2100));
}

// Whatever a hostile file did to the shared synthesizer (floods of SysEx resets or notes, tempo
// 0, notes left held, ticks beyond 32 bits), the next file sounds and ends as it does alone: the
// same sound but for effect states some 30 dB down (a chorus at another phase), and the same
// length but for where the tail's quiet end is found. One case overruns FluidSynth's queue of
// voice events (a burst of resets over a synthesizer full of voices), which can leave a voice
// counted for good that no reset clears: that synthesizer is made anew, and the next file then
// sounds exactly as alone.
TEST_F(MidiDecoderTest, NothingAHostileFileDidChangesTheNextTrack) {
    const fs::path next = writeMidi("next.mid", testkit::melody(3.0));
    auto alone = open(next);
    ASSERT_NE(alone, nullptr);
    const std::vector<float> reference = readToEnd(*alone);
    alone.reset();

    struct Case {
        testkit::HostileMidi file;
        bool overruns;
    };
    std::vector<Case> cases;
    for (testkit::HostileMidi& file : testkit::hostileMidiFiles())
        cases.push_back({std::move(file), false});
    cases.push_back({{"resets over a full synthesizer", testkit::resetsOverFullSynthFile()}, true});
    for (const Case& c : cases) {
        context_ = {};  // a fresh synthesizer, as at the first MIDI file of a device
        context_.options[std::string(sound::kSoundFontOption)] = kSoundFont;
        const fs::path path = dir_ / "hostile.mid";
        ASSERT_TRUE(testkit::writeBytes(path, c.file.bytes));
        auto a = open(path);
        ASSERT_NE(a, nullptr) << c.file.name;
        read(*a, 4000);
        a.reset();
        const int loads = sound::MidiSynth::soundfontLoads();
        auto b = open(next);
        ASSERT_NE(b, nullptr);
        std::vector<float> after = readToEnd(*b);
        EXPECT_NEAR(seconds(after), seconds(reference), 0.15) << c.file.name;
        after.resize(reference.size());
        EXPECT_LT(mismatch(reference, after), 0.005) << c.file.name;
        EXPECT_EQ(sound::MidiSynth::soundfontLoads(), loads + (c.overruns ? 1 : 0)) << c.file.name;
        if (c.overruns) {
            EXPECT_TRUE(after == reference) << c.file.name;
        }
    }
}

TEST_F(MidiDecoderTest, TwoTracksReadAtOnceStaySane) {
    auto a = open(writeMidi("a.mid", testkit::melody(2.0)));
    auto b = open(writeMidi("b.mid", testkit::melody(2.0)));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::vector<float> from_a, from_b;
    for (int i = 0; i < 40; ++i) {
        for (auto [stream, out] : {std::pair{a.get(), &from_a}, std::pair{b.get(), &from_b}}) {
            const std::vector<float> block = read(*stream, 20);
            out->insert(out->end(), block.begin(), block.end());
        }
    }
    for (const auto* pcm : {&from_a, &from_b}) {
        EXPECT_TRUE(std::all_of(pcm->begin(), pcm->end(),
                                [](float s) { return std::isfinite(s) && std::fabs(s) <= 1.0f; }));
    }
    EXPECT_GT(peak(from_b), kAudible);  // the newer reader plays

    b.reset();
    const std::vector<float> rest = readToEnd(*a);  // and the other takes over and ends
    EXPECT_GT(peak(rest), kAudible);
    EXPECT_LT(seconds(rest), 2.0 + 2.1);
}

TEST_F(MidiDecoderTest, ContentThatRendersNothingFailsToOpen) {
    const std::string header("MThd\0\0\0\6\0\0\0\1\1\xe0", 14);
    const std::string melody_bytes = testkit::readBytes(writeMidi("m.mid", testkit::melody(2.0)));
    std::mt19937 random(7);
    std::string garbage(400, '\0');
    for (char& c : garbage) c = char(random());
    std::string error;
    ASSERT_TRUE(testkit::writeTone(dir_ / "tone.mp3", testkit::Encoding::Mp3, 1.0, error)) << error;
    std::string oversized = melody_bytes;
    oversized.resize((16u << 20) + 1);

    struct Case {
        const char* name;
        std::string bytes;
        bool claimed;
    };
    const std::vector<Case> cases = {
        {"zero bytes", "", false},
        {"bare header", header, true},
        {"header and garbage", header + garbage, true},
        {"truncated", melody_bytes.substr(0, melody_bytes.size() / 2), true},
        {"no notes", testkit::readBytes(writeMidi("none.mid", {})), true},
        {"only silent notes", testkit::readBytes(writeMidi("zero.mid", {{60, 0, 500, 0}})), true},
        {"larger than 16 MiB", oversized, true},
        {"random bytes", garbage, false},
        {"mp3", testkit::readBytes(dir_ / "tone.mp3"), false},
    };
    const int loads_before = sound::MidiSynth::soundfontLoads();
    for (const Case& c : cases) {
        const fs::path path = dir_ / "bad.mid";
        ASSERT_TRUE(testkit::writeBytes(path, c.bytes));
        const auto* head = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(
            sound::kMidiDecoderPlugin.claims({head, std::min<std::size_t>(64, c.bytes.size())}),
            c.claimed)
            << c.name;
        error.clear();
        EXPECT_EQ(open(path, error), nullptr) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    error.clear();
    EXPECT_EQ(open(dir_ / "missing.mid", error), nullptr);
    // Bad files are turned away before the synthesizer is needed.
    EXPECT_EQ(sound::MidiSynth::soundfontLoads(), loads_before);
    EXPECT_EQ(sound::midiSynthOf(context_), nullptr);
}

TEST_F(MidiDecoderTest, FileWithALongerHeaderOpensAndPlays) {
    // The header chunk may be longer than its six standard bytes; readers skip the rest.
    std::string bytes = testkit::readBytes(writeMidi("plain.mid", testkit::melody(1.0)));
    ASSERT_EQ(bytes.substr(0, 8), std::string("MThd\0\0\0\6", 8));
    bytes[7] = 8;
    bytes.insert(14, "\x12\x34");
    const fs::path path = dir_ / "long-header.mid";
    ASSERT_TRUE(testkit::writeBytes(path, bytes));

    auto stream = open(path);
    ASSERT_NE(stream, nullptr);
    const std::vector<float> pcm = readToEnd(*stream);
    EXPECT_GE(seconds(pcm), 1.0);
    EXPECT_GT(peak(slice(pcm, 0, 250)), kAudible);
}

TEST_F(MidiDecoderTest, MissingOrBrokenSoundFontFailsEveryOpenCleanly) {
    const fs::path midi = writeMidi("melody.mid", testkit::melody(1.0));
    const fs::path broken = dir_ / "broken.sf2";
    ASSERT_TRUE(testkit::writeBytes(broken, "RIFF\x10\0\0\0sfbkLIST this is no SoundFont"));
    for (const fs::path& soundfont : {dir_ / "absent.sf2", broken}) {
        context_ = {};
        context_.options[std::string(sound::kSoundFontOption)] = soundfont.string();
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string error;
            EXPECT_EQ(open(midi, error), nullptr);
            EXPECT_NE(error.find(soundfont.string()), std::string::npos) << error;
        }
    }
    context_.options[std::string(sound::kSoundFontOption)] =
        kSoundFont;  // a working SoundFont set later is used
    EXPECT_NE(open(midi), nullptr);
}

TEST_F(MidiDecoderTest, RmidFileOpensAndPlays) {
    const std::string smf = testkit::readBytes(writeMidi("inner.mid", testkit::melody(1.0)));
    auto le32 = [](std::size_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    const std::string data = "data" + le32(smf.size()) + smf + (smf.size() % 2 ? "\0" : "");
    const std::string rmid = "RIFF" + le32(4 + data.size()) + "RMID" + data;
    const fs::path path = dir_ / "song.rmi";
    ASSERT_TRUE(testkit::writeBytes(path, rmid));

    const auto* head = reinterpret_cast<const std::uint8_t*>(rmid.data());
    EXPECT_TRUE(sound::kMidiDecoderPlugin.claims({head, 64}));
    auto stream = open(path);
    ASSERT_NE(stream, nullptr);
    const std::vector<float> pcm = readToEnd(*stream);
    EXPECT_GE(seconds(pcm), 1.0);
    EXPECT_GT(peak(pcm), kAudible);
}

}  // namespace
