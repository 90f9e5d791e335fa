// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Standard MIDI File reader that decides whether a file will render any sound, and the copy
// it makes for the synthesizer: every file it passes is rendered and must sound.

#include "sound/decoders/midi/smf_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/decoders/midi/midi_stream.h"
#include "sound/decoders/midi/midi_synth.h"
#include "sound/pcm_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(std::uint8_t(v >> shift));
}

Bytes chunk(const char* id, const Bytes& data) {
    Bytes b(id, id + 4);
    put32(b, std::uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A header chunk of `size` bytes: the six standard ones, then filler.
Bytes header(unsigned format, unsigned tracks, unsigned division, std::size_t size = 6) {
    Bytes fields = {std::uint8_t(format >> 8),   std::uint8_t(format),
                    std::uint8_t(tracks >> 8),   std::uint8_t(tracks),
                    std::uint8_t(division >> 8), std::uint8_t(division)};
    fields.resize(size, 0x55);
    return chunk("MThd", fields);
}

// `head` followed by the given chunks; by default a format-1 header announcing `tracks` tracks.
Bytes smf(const Bytes& head, const std::vector<Bytes>& chunks) {
    Bytes b = head;
    for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
    return b;
}
Bytes smf(unsigned tracks, const std::vector<Bytes>& chunks) {
    return smf(header(1, tracks, 480), chunks);
}

Bytes track(const Bytes& events) {
    return chunk("MTrk", events);
}

const Bytes kEnd = {0x00, 0xff, 0x2f, 0x00};

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// `count` tracks, the note in the last of them.
Bytes manyTracks(unsigned count, const Bytes& note) {
    std::vector<Bytes> tracks(count - 1, track(kEnd));
    tracks.push_back(track(join({note, kEnd})));
    return smf(count, tracks);
}

// Peak of the first second the device's synthesizer renders from `smf`.
float renderedPeak(const Bytes& smf) {
    static const std::shared_ptr<sound::MidiSynth> synth =
        sound::MidiSynth::create("/usr/share/sounds/sf2/default-GM.sf2");
    if (!synth->ok()) {
        ADD_FAILURE() << synth->error();
        return 0.0f;
    }
    std::string error;
    sound::SmfTimeline timeline;
    EXPECT_FALSE(sound::playableSmf(smf, error, &timeline).empty()) << error;
    sound::MidiStream stream(synth, smf, timeline);
    float block[1024 * sound::kChannels];
    float peak = 0.0f;
    for (std::size_t done = 0; done < sound::framesFromMs(1000);) {
        const std::size_t n = stream.read(block, 1024);
        if (n == 0) break;
        for (std::size_t i = 0; i < n * sound::kChannels; ++i)
            peak = std::max(peak, std::fabs(block[i]));
        done += n;
    }
    return peak;
}

TEST(SmfCheck, TellsWhetherAFilePlaysNotes) {
    struct Case {
        const char* name;
        Bytes file;
        bool plays;
    };
    const Bytes note_on = {0x00, 0x90, 60, 100};
    const Bytes note_off = {0x83, 0x60, 0x80, 60, 0};  // two-byte delta
    const std::vector<Case> cases = {
        {"one note", smf(1, {track(join({note_on, note_off, kEnd}))}), true},
        {"running status carries the second note",
         smf(1, {track(join({note_on, {0x10, 62, 100, 0x10, 60, 0, 0x10, 62, 0}, kEnd}))}), true},
        {"sysex, meta and program change before the note",
         smf(1, {track(join({{0x00, 0xf0, 0x03, 0x7e, 0x7f, 0xf7},
                             {0x00, 0xff, 0x03, 0x04, 'S', 'o', 'n', 'g'},
                             {0x00, 0xc0, 0x05},
                             note_on,
                             kEnd}))}),
         true},
        {"note in the second of two tracks",
         smf(2, {track(kEnd), track(join({note_on, note_off, kEnd}))}), true},
        {"unknown chunk before the first track is skipped",
         smf(1, {chunk("XFIH", {1, 2, 3}), track(join({note_on, kEnd}))}), true},
        {"unknown chunk between two tracks is skipped",
         smf(2, {track(join({note_on, kEnd})), chunk("XFKM", {1, 2, 3, 4}), track(kEnd)}), true},
        {"header longer than six bytes", smf(header(1, 1, 480, 8), {track(join({note_on, kEnd}))}),
         true},
        {"format 0 with two tracks",
         smf(header(0, 2, 480), {track(kEnd), track(join({note_on, kEnd}))}), true},
        {"format 2", smf(header(2, 1, 480), {track(join({note_on, kEnd}))}), true},
        {"one tick per quarter note", smf(header(1, 1, 1), {track(join({note_on, kEnd}))}), true},
        {"127 tracks", manyTracks(127, note_on), true},
        {"meta events whose length is free",
         smf(1, {track(join({{0x00, 0xff, 0x00, 0x01, 0x00},        // sequence number
                             {0x00, 0xff, 0x21, 0x02, 0x00, 0x00},  // port
                             {0x00, 0xff, 0x7f, 0x00},              // sequencer-specific
                             note_on,
                             kEnd}))}),
         true},
        {"a good note after one with a velocity above 127",
         smf(1, {track(join({{0x00, 0x90, 60, 0x80}, {0x00, 0x90, 62, 100}, kEnd}))}), true},
        {"track without an end-of-track event", smf(1, {track(note_on)}), true},
        {"only zero-velocity note-ons", smf(1, {track(join({{0x00, 0x90, 60, 0}, kEnd}))}), false},
        {"note after the end of track", smf(1, {track(join({kEnd, note_on}))}), false},
        {"no tracks", smf(0, {}), false},
        {"fewer tracks than the header says", smf(2, {track(join({note_on, kEnd}))}), false},
        {"data byte with no status", smf(1, {track(join({{0x00, 60, 100}, note_on, kEnd}))}),
         false},
        {"meta event ends running status",
         smf(1, {track(join({note_on, {0x00, 0xff, 0x01, 0x00}, {0x00, 62, 100}, kEnd}))}), false},
        {"delta time of five bytes",
         smf(1, {track(join({{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100}, kEnd}))}), false},
        {"event cut by the end of its chunk", smf(1, {track({0x00, 0x90, 60})}), false},
        {"meta event longer than its chunk", smf(1, {track({0x00, 0xff, 0x01, 0x7f, 'x'})}), false},
        {"status byte a file cannot hold", smf(1, {track(join({{0x00, 0xf8}, note_on, kEnd}))}),
         false},
        {"only notes with a key or velocity above 127",
         smf(1, {track(join({{0x00, 0x90, 60, 0xff}, {0x00, 0x90, 0x80, 100}, kEnd}))}), false},
        {"header shorter than six bytes", smf(header(1, 1, 480, 5), {track(join({note_on, kEnd}))}),
         false},
        {"format 3", smf(header(3, 1, 480), {track(join({note_on, kEnd}))}), false},
        {"format 65535", smf(header(0xffff, 1, 480), {track(join({note_on, kEnd}))}), false},
        {"SMPTE timing", smf(header(1, 1, 0xe728), {track(join({note_on, kEnd}))}), false},
        {"zero ticks per quarter note", smf(header(1, 1, 0), {track(join({note_on, kEnd}))}),
         false},
        {"128 tracks", manyTracks(128, note_on), false},
        {"sysex escape event", smf(1, {track(join({{0x00, 0xf7, 0x01, 0xfa}, note_on, kEnd}))}),
         false},
        {"tempo of two bytes", smf(1, {track(join({{0x00, 0xff, 0x51, 0x02, 7, 0xa1}, note_on}))}),
         false},
        {"time signature of three bytes",
         smf(1, {track(join({{0x00, 0xff, 0x58, 0x03, 4, 2, 24}, note_on}))}), false},
        {"key signature of three bytes",
         smf(1, {track(join({{0x00, 0xff, 0x59, 0x03, 0, 0, 0}, note_on}))}), false},
        {"SMPTE offset of four bytes",
         smf(1, {track(join({{0x00, 0xff, 0x54, 0x04, 0, 0, 0, 0}, note_on}))}), false},
        {"end of track with a byte", smf(1, {track(join({note_on, {0x00, 0xff, 0x2f, 0x01, 0}}))}),
         false},
    };
    for (const Case& c : cases) {
        std::string error;
        const Bytes playable = sound::playableSmf(c.file, error);
        EXPECT_EQ(!playable.empty(), c.plays) << c.name << ": " << error;
        EXPECT_EQ(error.empty(), c.plays) << c.name;
        if (!playable.empty()) {
            EXPECT_GT(renderedPeak(playable), 1e-2f) << c.name;
        }
    }
}

TEST(SmfCheck, CopyForTheSynthesizerHasAStandardHeaderAndOnlyTheTracks) {
    const Bytes first = track(join({{0x00, 0x90, 60, 100}, kEnd}));
    const Bytes second = track(kEnd);
    const Bytes extra = chunk("XFKM", {1, 2, 3, 4});
    std::string error;
    EXPECT_EQ(
        sound::playableSmf(smf(header(0, 2, 96, 9), {extra, first, extra, second, extra}), error),
        smf(header(0, 2, 96), {first, second}))
        << error;
    // A plain file is copied as it is, and tracks past the header's count are left out.
    EXPECT_EQ(sound::playableSmf(smf(1, {first}), error), smf(1, {first})) << error;
    EXPECT_EQ(sound::playableSmf(smf(1, {first, second}), error), smf(1, {first})) << error;
}

TEST(SmfCheck, ChunkRunningPastTheEndOfTheFileIsCutShort) {
    Bytes file = smf(1, {track(join({{0x00, 0x90, 60, 100}, kEnd}))});
    file.resize(file.size() - 2);
    std::string error;
    EXPECT_TRUE(sound::playableSmf(file, error).empty());
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
}

TEST(SmfCheck, FindsTheMidiDataInsideAnRmidFile) {
    const Bytes inner = smf(1, {track(join({{0x00, 0x90, 60, 100}, kEnd}))});
    Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D'};
    const Bytes info = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};  // odd size, padded
    riff.insert(riff.end(), info.begin(), info.end());
    const std::uint32_t n = std::uint32_t(inner.size());
    riff.insert(riff.end(), {'d', 'a', 't', 'a', std::uint8_t(n), std::uint8_t(n >> 8),
                             std::uint8_t(n >> 16), std::uint8_t(n >> 24)});
    riff.insert(riff.end(), inner.begin(), inner.end());

    EXPECT_TRUE(sound::looksLikeMidi(riff));
    std::string error;
    const auto found = sound::findSmf(riff, error);
    EXPECT_EQ(Bytes(found.begin(), found.end()), inner) << error;

    riff.resize(riff.size() - 1);  // the data chunk now runs past the end
    EXPECT_TRUE(sound::findSmf(riff, error).empty());
    EXPECT_FALSE(error.empty());
}

}  // namespace
