// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testkit/hostile_midi.h"

namespace testkit {

namespace {

// Shifts from the top byte down, so the high byte comes first: big(480, 2) gives 01 e0. Bits above
// `bytes` bytes are dropped silently.
std::string big(std::uint32_t value, int bytes) {
    std::string out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += char(value >> shift);
    return out;
}

}  // namespace

// Starts with the low seven bits, which carry no continuation bit, then puts higher groups in
// front with 0x80 set. 480 is 3 * 128 + 96, so it becomes 83 60; 0 still gives one byte.
std::string varLen(std::uint32_t value) {
    std::string out(1, char(value & 0x7f));
    while (value >>= 7) out.insert(out.begin(), char(0x80 | (value & 0x7f)));
    return out;
}

std::string gmSystemOn() {
    return std::string("\x7e\x7f\x09\x01\xf7", 5);
}

SmfWriter& SmfWriter::track() {
    tracks_.emplace_back();
    return *this;
}

SmfWriter& SmfWriter::raw(std::uint32_t delta, const std::string& bytes) {
    tracks_.back() += varLen(delta) + bytes;
    return *this;
}

SmfWriter& SmfWriter::bytes(const std::string& bytes) {
    tracks_.back() += bytes;
    return *this;
}

// Nothing is masked here or in the other channel events: `channel` must be 0 to 15 and the data 0
// to 127. In noteOff, channel 16 would turn 0x80 into 0x90, a note-on.
SmfWriter& SmfWriter::noteOn(std::uint32_t delta, int key, int velocity, int channel) {
    return raw(delta, {char(0x90 | channel), char(key), char(velocity)});
}

SmfWriter& SmfWriter::noteOff(std::uint32_t delta, int key, int channel) {
    return raw(delta, {char(0x80 | channel), char(key), char(64)});
}

SmfWriter& SmfWriter::program(std::uint32_t delta, int program, int channel) {
    return raw(delta, {char(0xc0 | channel), char(program)});
}

SmfWriter& SmfWriter::controller(std::uint32_t delta, int number, int value, int channel) {
    return raw(delta, {char(0xb0 | channel), char(number), char(value)});
}

SmfWriter& SmfWriter::tempo(std::uint32_t delta, std::uint32_t usPerQuarter) {
    return raw(delta, std::string("\xff\x51\x03", 3) + big(usPerQuarter, 3));
}

SmfWriter& SmfWriter::sysex(std::uint32_t delta, const std::string& body) {
    // The stored length counts the body with its closing F7 but not the F0, so GM System On is
    // written as f0 05 7e 7f 09 01 f7.
    return raw(delta, "\xf0" + varLen(std::uint32_t(body.size())) + body);
}

SmfWriter& SmfWriter::endOfTrack(std::uint32_t delta) {
    // The explicit length keeps the final zero byte, where a plain C string would end.
    return raw(delta, std::string("\xff\x2f\x00", 3));
}

// Track lengths are taken here, from the finished bytes. No end of track is added, so callers
// write their own.
std::string SmfWriter::file(unsigned format, unsigned division) const {
    std::string out =
        "MThd" + big(6, 4) + big(format, 2) + big(unsigned(tracks_.size()), 2) + big(division, 2);
    for (const std::string& t : tracks_) out += "MTrk" + big(std::uint32_t(t.size()), 4) + t;
    return out;
}

// Each message takes 8 bytes with its delta, so a count of 20000 makes 160000 bytes of events at
// tick 0.
std::string gmSystemOnFlood(int count, std::uint32_t usPerQuarter) {
    SmfWriter w;
    w.tempo(0, usPerQuarter);
    for (int i = 0; i < count; ++i) w.sysex(0, gmSystemOn());
    return w.noteOn(0, 60).noteOff(480, 60).endOfTrack().file(0);
}

// The 480 ticks after the zero tempo last no time, so key 64 starts and ends at the same instant.
// Tempo 500000 then gives the last note a normal half second.
std::string tempoZeroFile() {
    return SmfWriter()
        .noteOn(0, 60)
        .tempo(480, 0)
        .noteOn(0, 64)
        .noteOff(480, 60)
        .noteOff(0, 64)
        .tempo(0, 500000)
        .noteOn(0, 67)
        .noteOff(480, 67)
        .endOfTrack(0)
        .file(0);
}

// At one tick per quarter and 16.777215 s per quarter, each of the three large deltas lasts about
// 142 years.
std::string absurdDeltasFile() {
    return SmfWriter()
        .tempo(0, 0xffffff)
        .noteOn(0, 60)
        .noteOff(0x0fffffff, 60)
        .noteOn(0x0fffffff, 62)
        .endOfTrack(0x0fffffff)
        .file(0, 1);
}

std::string tickOverflowFile() {
    SmfWriter w;
    w.tempo(0, 1);
    // Eight deltas reach 2147483640, just under 2^31, and the 17th passes 2^32. At 32767 ticks per
    // microsecond each delta still lasts only about 8 ms.
    for (int i = 0; i < 20; ++i) w.noteOn(0x0fffffff, 60 + i % 12).noteOff(0, 60 + i % 12);
    return w.endOfTrack().file(0, 0x7fff);
}

std::string tinyEventsFile(std::size_t bytes) {
    SmfWriter w;
    // Sets the status 0x90 that every triple below relies on.
    w.noteOn(0, 60);
    std::string events;
    events.reserve(bytes);
    // Delta 0, key, velocity: three bytes each, every one in running status after the first.
    for (int i = 0; events.size() + 3 <= bytes; ++i) {
        events += '\0';
        events += char(36 + i % 60);
        events += char(i % 2 ? 0 : 100);
    }
    return w.bytes(events).endOfTrack(960).file(0);
}

std::string manyTracksFile() {
    SmfWriter w;
    for (int t = 0; t < 127; ++t) {
        // The constructor has already begun track 0; another track() here would make 128 tracks,
        // the first of them empty.
        if (t > 0) w.track();
        w.tempo(std::uint32_t(t * 7), 300000 + 1000 * std::uint32_t(t));
        w.noteOn(std::uint32_t(t), 40 + t % 50, 90, t % 16).noteOff(240, 40 + t % 50, t % 16);
        w.endOfTrack(std::uint32_t(t));
    }
    return w.file(1);
}

// The writer's own events always store a status byte, so running status comes only from raw(). The
// pairs after the SysEx run on the 0x90 of the noteOn before them.
std::string runningStatusFile() {
    return SmfWriter()
        .noteOn(0, 60)
        .raw(120, {char(62), char(100)})  // running note-on
        .raw(120, {char(60), char(0)})    // running note-on of velocity 0: a note-off
        .program(0, 5)
        .raw(0, {char(7)})  // running program change
        .noteOn(0, 64)
        .raw(0, {char(0x90), char(0x80 | 65), char(100)})  // key above 127, read as data
        .sysex(0, gmSystemOn())
        .noteOn(0, 67)
        .raw(240, {char(64), char(0)})
        .raw(0, {char(67), char(0)})
        .raw(0, {char(62), char(0)})
        .endOfTrack()
        .file(0);
}

std::string heldNotesFile(std::uint32_t endTicks) {
    SmfWriter w;
    w.program(0, 19);          // church organ: sounds for as long as a key is held
    w.controller(0, 64, 127);  // sustain pedal down, never up
    for (int key : {48, 55, 60, 64}) w.noteOn(0, key, 110);
    return w.endOfTrack(endTicks).file(0);
}

std::string tempoChangesFile(int changes, unsigned division) {
    SmfWriter w;
    // Beats alternate between 600011 and 400017 microseconds, neither a whole number of
    // milliseconds. Four changes put the note at 2000056 microseconds.
    for (int i = 0; i < changes; ++i) w.tempo(i ? division : 0, i % 2 ? 400017 : 600011);
    return w.noteOn(division, 72, 127).endOfTrack().file(0, division);
}

std::string resetsOverFullSynthFile() {
    SmfWriter w;
    // Each channel gets 16 different keys, four apart, so no note strikes one already sounding.
    // The delta of 2 starts each round of 16 channels.
    for (int i = 0; i < 256; ++i) w.noteOn(i % 16 == 0 ? 2 : 0, 30 + i / 4, 100, i % 16);
    for (int i = 0; i < 64; ++i) w.sysex(i == 0 ? 240 : 0, gmSystemOn());
    return w.endOfTrack(480).file(0);
}

std::vector<HostileMidi> hostileMidiFiles() {
    return {
        {"20000 GM System On", gmSystemOnFlood(20000, 7)},
        {"tempo 0", tempoZeroFile()},
        {"absurd deltas", absurdDeltasFile()},
        {"tick overflow", tickOverflowFile()},
        {"1 MiB of tiny events", tinyEventsFile(1u << 20)},
        {"127 tracks", manyTracksFile()},
        {"running status tricks", runningStatusFile()},
        {"held notes", heldNotesFile(960)},
    };
}

}  // namespace testkit
