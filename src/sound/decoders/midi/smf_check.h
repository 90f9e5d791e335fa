// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A small Standard MIDI File reader that tells whether a file will render any sound, before the
// synthesizer is asked to play it. FluidSynth accepts almost anything and plays garbage, a cut
// file or a file its loader refuses as silence, so the content is checked here: the header,
// every track chunk the header announces, each event (variable-length deltas, running status,
// sysex and meta events), and at least one note-on that sounds. What FluidSynth 2.3's loader
// refuses is refused here too (SMPTE timing, more than 127 tracks, sysex escape events, tempo,
// time and key signature, SMPTE offset and end-of-track events of the wrong length); what it
// merely reads more strictly than the file format allows (a header longer than six bytes,
// chunks of other kinds between the tracks) is mended in the copy it is given. The same walk
// times the file as FluidSynth's player will play it (SmfTimeline), so the length of a track
// comes from the file itself, not from the player's state.
// Pure functions; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sound {

// When FluidSynth's player plays each tick of a file. Its player keeps one tempo for all tracks:
// a tempo event in any track applies to every track, in each format (the tracks of a format-2
// file play at once, as in format 1), from 500000 µs per quarter note until the first one.
struct SmfTimeline {
    struct Tempo {
        std::uint64_t tick;
        double startUs;  // time of `tick` from the start of the file
        std::uint32_t usPerQuarter;
    };
    unsigned division = 480;                      // ticks per quarter note
    std::vector<Tempo> tempos{{0, 0.0, 500000}};  // by tick, the first at tick 0
    std::uint64_t lastTick = 0;                   // the file's last event: the latest end of track
    std::uint64_t lengthFrames = 0;               // frames from the start to that event

    double microsecondsAt(std::uint64_t tick) const;
    // The tick played `frame` frames after the start (no later than the last event).
    std::uint64_t tickAtFrame(std::uint64_t frame) const;
};

// True if `head` starts like a file this reader takes: "MThd", or a RIFF "RMID" wrapper.
bool looksLikeMidi(std::span<const std::uint8_t> head);

// The Standard MIDI File inside `file`: the whole of it for a plain SMF, the "data" chunk of a
// RIFF "RMID" file. Empty (with a reason in `error`) if there is none.
std::span<const std::uint8_t> findSmf(std::span<const std::uint8_t> file, std::string& error);

// The copy of `smf` to hand to the synthesizer, if `smf` is a well-formed Standard MIDI File
// that FluidSynth plays and that plays at least one note: a six-byte header (a longer one cut
// to its standard fields) and the header's count of track chunks, in order, with nothing
// between or after them. A tempo event of 0 µs per quarter note, on which FluidSynth's clock
// breaks (its tick count becomes INT_MIN and the rest of the file is sent at once), is given as
// 1 µs, the fastest tempo a file can state. Otherwise empty, with a short reason in `error`.
// `timeline`, if given, receives the timing of the copy.
std::vector<std::uint8_t> playableSmf(std::span<const std::uint8_t> smf, std::string& error,
                                      SmfTimeline* timeline = nullptr);

}  // namespace sound
