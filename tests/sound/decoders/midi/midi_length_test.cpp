// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The timing the MIDI reader gives a file: the time of its last event, with the tempo changes of
// all tracks merged the way FluidSynth's player applies them, for files of every kind, hostile
// ones included (tempo 0, the largest deltas, tick counts beyond 32 bits, 127 tracks).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/decoders/midi/smf_check.h"
#include "sound/pcm_format.h"
#include "testkit/hostile_midi.h"

namespace {

using testkit::SmfWriter;

std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

double frames(long double microseconds) {
    return double(std::ceil(microseconds * sound::kSampleRate / 1e6L));
}

bool contains(const std::vector<std::uint8_t>& bytes, const std::string& part) {
    const std::vector<std::uint8_t> wanted = bytesOf(part);
    return std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end()) != bytes.end();
}

// 127 tracks, each a note and an end of track; the one that ends last is not the last track.
std::string staggeredTracks() {
    SmfWriter w;
    for (int t = 0; t < 127; ++t) {
        if (t > 0) w.track();
        w.noteOn(0, 60).endOfTrack(t == 90 ? 5000 : 10 * std::uint32_t(t));
    }
    return w.file(1);
}

TEST(MidiLength, IsTheTimeOfTheLastEventAtTheFilesTempos) {
    const SmfWriter note_for_960 = SmfWriter().noteOn(0, 60).noteOff(960, 60);
    struct Case {
        const char* name;
        std::string file;
        long double microseconds;
    };
    const std::vector<Case> cases = {
        {"no tempo: 500000 us per quarter", SmfWriter(note_for_960).endOfTrack().file(0),
         1'000'000},
        {"no end of track: the last event", SmfWriter(note_for_960).file(0), 1'000'000},
        {"the end of track's delta counts", SmfWriter(note_for_960).endOfTrack(480).file(0),
         1'500'000},
        {"tempo change part way",
         SmfWriter()
             .tempo(0, 400000)
             .noteOn(0, 60)
             .tempo(480, 250000)
             .noteOff(480, 60)
             .endOfTrack()
             .file(0),
         650'000},
        {"format 1: the first track's tempo times the second",
         SmfWriter().tempo(0, 1000000).endOfTrack().track().noteOn(0, 60).noteOff(960, 60).file(1),
         2'000'000},
        {"format 1: a later track's tempo change times an earlier track",
         SmfWriter(note_for_960).endOfTrack().track().tempo(480, 1000000).endOfTrack().file(1),
         1'500'000},
        {"format 2 plays its tracks at once, as format 1",
         SmfWriter().tempo(0, 1000000).endOfTrack().track().noteOn(0, 60).noteOff(960, 60).file(2),
         2'000'000},
        {"the longest of 127 tracks", staggeredTracks(), 5000 * 500000.0L / 480},
        {"96 ticks per quarter", SmfWriter(note_for_960).file(0, 96), 5'000'000},
        // 480 ticks at 120 bpm, 480 at 1 us per quarter, 480 at 120 bpm.
        {"tempo 0 plays as 1 us per quarter", testkit::tempoZeroFile(), 1'000'001},
        {"largest deltas at the slowest tempo, one tick per quarter", testkit::absurdDeltasFile(),
         3.0L * 0x0fffffff * 0xffffff},
        {"more ticks than 32 bits hold, at the fastest tempo", testkit::tickOverflowFile(),
         20.0L * 0x0fffffff / 0x7fff},
        {"a flood of SysEx at 7 us per quarter", testkit::gmSystemOnFlood(20000, 7), 7},
    };
    for (const Case& c : cases) {
        std::string error;
        sound::SmfTimeline timeline;
        ASSERT_FALSE(sound::playableSmf(bytesOf(c.file), error, &timeline).empty())
            << c.name << ": " << error;
        const double want = frames(c.microseconds);
        EXPECT_NEAR(double(timeline.lengthFrames), want, std::max(1.0, want * 1e-12)) << c.name;
    }
}

TEST(MidiLength, TempoZeroIsGivenToTheSynthesizerAsOneMicrosecond) {
    std::string error;
    const std::vector<std::uint8_t> copy =
        sound::playableSmf(bytesOf(testkit::tempoZeroFile()), error);
    ASSERT_FALSE(copy.empty()) << error;
    EXPECT_FALSE(contains(copy, std::string("\xff\x51\x03\x00\x00\x00", 6)));
    EXPECT_TRUE(contains(copy, std::string("\xff\x51\x03\x00\x00\x01", 6)));
    EXPECT_EQ(copy.size(), testkit::tempoZeroFile().size());
}

TEST(MidiLength, FramesMapBackToTheTicksPlayedThen) {
    // 480 ticks at 0.4 s per quarter, then 250000 us per quarter to tick 960.
    const std::string file = SmfWriter()
                                 .tempo(0, 400000)
                                 .noteOn(0, 60)
                                 .tempo(480, 250000)
                                 .noteOff(480, 60)
                                 .endOfTrack()
                                 .file(0);
    std::string error;
    sound::SmfTimeline t;
    ASSERT_FALSE(sound::playableSmf(bytesOf(file), error, &t).empty()) << error;
    struct Case {
        std::uint64_t frame;
        std::uint64_t tick;
    };
    for (const Case& c : std::vector<Case>{{0, 0},
                                           {sound::framesFromMs(200), 240},
                                           {sound::framesFromMs(400), 480},
                                           {sound::framesFromMs(525), 720},
                                           {sound::framesFromMs(650), 960},
                                           {sound::framesFromMs(60000), 960}}) {
        EXPECT_NEAR(double(t.tickAtFrame(c.frame)), double(c.tick), 1.0) << c.frame;
    }
    EXPECT_DOUBLE_EQ(t.microsecondsAt(720), 525000.0);
}

}  // namespace
