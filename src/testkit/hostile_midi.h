// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Standard MIDI Files put together event by event, and the hostile ones among them: the files
// no editor writes but that reach a player anyway (floods of SysEx, tempo 0, absurd deltas,
// 127 tracks, 16 MiB of tiny events, running-status tricks, notes never released). Made at run
// time for tests, and as seeds for fuzzing the MIDI reader and decoder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// Builds a file track by track. Each event takes its delta time in ticks; events go to the
// track begun last (one is begun at construction).
class SmfWriter {
  public:
    SmfWriter() { tracks_.emplace_back(); }

    SmfWriter& track();  // begins the next track chunk
    SmfWriter& noteOn(std::uint32_t delta, int key, int velocity = 100, int channel = 0);
    SmfWriter& noteOff(std::uint32_t delta, int key, int channel = 0);
    SmfWriter& program(std::uint32_t delta, int program, int channel = 0);
    SmfWriter& controller(std::uint32_t delta, int number, int value, int channel = 0);
    SmfWriter& tempo(std::uint32_t delta, std::uint32_t usPerQuarter);  // 24 bits
    SmfWriter& sysex(std::uint32_t delta, const std::string& body);  // F0, length, body (with F7)
    SmfWriter& endOfTrack(std::uint32_t delta = 0);
    // Any bytes after a delta time, as they are (running status, say).
    SmfWriter& raw(std::uint32_t delta, const std::string& bytes);
    // Bytes appended to the current track without a delta time.
    SmfWriter& bytes(const std::string& bytes);

    // The file: header of `format` and `division` ticks per quarter note, then the tracks.
    std::string file(unsigned format = 1, unsigned division = 480) const;

  private:
    std::vector<std::string> tracks_;
};

// A variable-length quantity as a MIDI file stores it (at most 0x0fffffff).
std::string varLen(std::uint32_t value);

// "GM System On" SysEx body (after F0).
std::string gmSystemOn();

struct HostileMidi {
    const char* name;
    std::string bytes;
};

// `count` GM System On messages at one tick, under a tempo of `usPerQuarter`, then a note.
std::string gmSystemOnFlood(int count, std::uint32_t usPerQuarter);
// A note, a tempo-0 event, then more notes with their ends.
std::string tempoZeroFile();
// Notes far apart: the largest deltas a file can hold, at the slowest tempo and one tick per
// quarter note (years of silence).
std::string absurdDeltasFile();
// Notes at the fastest tempo with the largest deltas, many ticks per quarter note (2^32 ticks
// and more, where the synthesizer's int tick count wraps).
std::string tickOverflowFile();
// `bytes` long (about), nothing but note-ons and note-offs at delta 0 in running status.
std::string tinyEventsFile(std::size_t bytes);
// The most tracks the synthesizer plays (127), each with a note and a tempo change.
std::string manyTracksFile();
// Running status carried across note-offs, over a program change and after a SysEx, with data
// bytes above 127.
std::string runningStatusFile();
// A chord whose notes are never released, under the sustain pedal, and an end of track after.
std::string heldNotesFile(std::uint32_t endTicks);

// `changes` tempo changes a beat apart at `division` ticks per quarter note (a rubato
// performance), ending on one loud note; FluidSynth's player runs ahead of such a file's timing.
std::string tempoChangesFile(int changes, unsigned division);
// 256 notes sounding on all 16 channels, then 64 GM System On messages at one instant.
std::string resetsOverFullSynthFile();

// All of the above with moderate sizes (the tiny-events file at 1 MiB), by name.
std::vector<HostileMidi> hostileMidiFiles();

}  // namespace testkit
