// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A long MIDI file through the device: the engine reads the synthesizer in decode chunks of
// 4096 frames (fewer when the FIFO has less room) and the output mixes periods of 1024 frames,
// while the synthesizer renders blocks of 512. None of these boundaries may show in the sound:
// the device's rendering equals the same file read straight from a stream in blocks of an odd
// size, sample for sample, and it lasts to the file's last event plus the tail.

#include <algorithm>
#include <cmath>

#include "sound/decoders/midi/midi_decoder.h"
#include "sound_test_support.h"
#include "testkit/hostile_midi.h"

namespace soundtest {
namespace {

const char* const kSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

// `seconds` of a string chord held throughout (the sustained tone) and a piano line over it,
// a note every 250 ms; 960 ticks a second.
std::string longFile(int seconds) {
    testkit::SmfWriter w;
    w.program(0, 48).program(0, 0, 1);
    for (int key : {48, 55, 60, 64}) w.noteOn(0, key, 90);
    std::uint32_t pending = 0;
    for (int i = 0; i < seconds * 4; ++i) {
        const int key = 60 + (i * 5) % 24;
        w.noteOn(pending, key, 80, 1).noteOff(220, key, 1);
        pending = 20;
    }
    for (int key : {48, 55, 60, 64}) {
        w.noteOff(pending, key);
        pending = 0;
    }
    return w.endOfTrack().file(0);
}

// The whole sound of `path` read from a stream of its own, on a synthesizer of its own, in
// blocks of `block` frames; `length` receives the stream's stated length.
std::vector<float> readStraight(const fs::path& path, std::size_t block, std::uint64_t& length) {
    sound::DecoderContext context;
    context.options[std::string(sound::kSoundFontOption)] = kSoundFont;
    std::string error;
    sound::SourceFile file = sound::SourceFile::openRegular(path.string(), error);
    auto stream = sound::kMidiDecoderPlugin.open(file, {}, context, error);
    if (!stream) {
        ADD_FAILURE() << error;
        return {};
    }
    length = stream->lengthFrames();
    std::vector<float> pcm, buffer(block * sound::kChannels);
    while (std::size_t n = stream->read(buffer.data(), block))
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + n * sound::kChannels);
    return pcm;
}

TEST(MidiRender, ALongFileHasNoSeamsAndEndsAtItsLastEventPlusTheTail) {
    if (!fs::exists(kSoundFont)) GTEST_SKIP() << "no General MIDI SoundFont";
    TempDir dir;
    const fs::path path = dir / "long.mid";
    ASSERT_TRUE(testkit::writeBytes(path, longFile(40)));

    ManualDevice dev;
    const sound::Result opened = dev.send("open " + quoted(path));
    if (midiUnavailable(opened)) GTEST_SKIP() << "MIDI is not built yet";
    ASSERT_TRUE(opened.ok()) << opened.error;
    ASSERT_TRUE(dev.send("play " + quoted(path)).ok());
    const std::vector<float> played = trimmed(dev.renderToEnd(path.string(), 60));
    EXPECT_EQ(dev.mode(path.string()), "stopped");

    std::uint64_t length = 0;
    const std::vector<float> straight = readStraight(path, 777, length);
    const std::size_t last_event = std::size_t(40.0 * sound::kSampleRate);
    EXPECT_NEAR(double(length), double(last_event), sound::kSampleRate * 0.05);
    for (const auto* pcm : {&played, &straight}) {
        const std::size_t frames = pcm->size() / sound::kChannels;
        EXPECT_GE(frames, length);
        EXPECT_LE(frames, length + sound::framesFromMs(2100));
    }

    // The same samples, to the same end.
    EXPECT_EQ(played.size(), straight.size());
    const std::size_t common = std::min(played.size(), straight.size());
    ASSERT_GT(common, length * sound::kChannels);
    std::size_t first_difference = common;
    for (std::size_t i = 0; i < common; ++i) {
        if (played[i] != straight[i]) {
            first_difference = i;
            break;
        }
    }
    EXPECT_EQ(first_difference, common)
        << "differs from frame " << first_difference / sound::kChannels;

    // And the sustained tone never drops out: every 512-frame block up to the last event
    // carries sound.
    const std::size_t block = 512 * sound::kChannels;
    std::size_t silent_blocks = 0;
    for (std::size_t at = 0; at + block <= length * sound::kChannels; at += block) {
        float peak = 0;
        for (std::size_t i = at; i < at + block; ++i) peak = std::max(peak, std::fabs(played[i]));
        silent_blocks += peak < 1e-3f;
    }
    EXPECT_EQ(silent_blocks, 0u);
}

// A track stopped part way while another plays to its end on the shared synthesizer goes on
// from its place when played again, and ends where it ends when played through. (Its notes are
// short: a note held across the stop is not struck again, as the player's seek sends no
// note-on from before the place, which would change the tail.)
TEST(MidiRender, ATrackInterruptedByAnotherEndsWhereItEndsAlone) {
    if (!fs::exists(kSoundFont)) GTEST_SKIP() << "no General MIDI SoundFont";
    TempDir dir;
    const fs::path a = dir / "a.mid", b = dir / "b.mid";
    ASSERT_TRUE(writeMedia(a, "mid", 4.0));
    ASSERT_TRUE(testkit::writeBytes(b, longFile(1)));
    const std::string ea = quoted(a), eb = quoted(b);

    ManualDevice dev;
    const sound::Result opened = dev.send("open " + ea);
    if (midiUnavailable(opened)) GTEST_SKIP() << "MIDI is not built yet";
    ASSERT_TRUE(opened.ok()) << opened.error;
    ASSERT_TRUE(dev.send("play " + ea).ok());
    const std::size_t alone = trimmed(dev.renderToEnd(a.string())).size() / sound::kChannels;
    ASSERT_TRUE(dev.send("close " + ea).ok());

    ASSERT_TRUE(dev.send("open " + ea).ok());
    ASSERT_TRUE(dev.send("play " + ea).ok());
    const std::size_t first = dev.render(sound::framesFromMs(1500)).size() / sound::kChannels;
    ASSERT_TRUE(dev.send("stop " + ea).ok());
    ASSERT_TRUE(dev.send("open " + eb).ok());
    ASSERT_TRUE(dev.send("play " + eb).ok());
    EXPECT_GT(rmsDb(dev.renderToEnd(b.string())), -40);
    ASSERT_TRUE(dev.send("close " + eb).ok());
    ASSERT_TRUE(dev.send("play " + ea).ok());
    const std::size_t rest = trimmed(dev.renderToEnd(a.string())).size() / sound::kChannels;

    // Equal but for where the tail's quiet end is found: in blocks of 512 frames, and on a reverb
    // tail whose level falls by only about 1 dB in 30 ms. A lost or repeated place would be off
    // by the 0.4 s decoded ahead or more.
    EXPECT_NEAR(double(first + rest), double(alone), double(sound::framesFromMs(150)));
    EXPECT_GE(first + rest, std::size_t(4 * sound::kSampleRate));
}

}  // namespace
}  // namespace soundtest
