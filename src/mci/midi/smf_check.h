#pragma once
// A small Standard MIDI File reader that tells whether a file will render any sound, before the
// synthesizer is asked to play it. FluidSynth accepts almost anything and plays garbage or a cut
// file as silence, so the content is checked here: the header, every track chunk the header
// announces, each event (variable-length deltas, running status, sysex and meta events), and at
// least one note-on of non-zero velocity. Pure functions; any thread.

#include <cstdint>
#include <span>
#include <string>

namespace mci {

// True if `head` starts like a file this reader takes: "MThd", or a RIFF "RMID" wrapper.
bool looksLikeMidi(std::span<const std::uint8_t> head);

// The Standard MIDI File inside `file`: the whole of it for a plain SMF, the "data" chunk of a
// RIFF "RMID" file. Empty (with a reason in `error`) if there is none.
std::span<const std::uint8_t> findSmf(std::span<const std::uint8_t> file, std::string& error);

// True if `smf` is a well-formed Standard MIDI File that plays at least one note. Otherwise
// false with a short reason in `error`.
bool smfPlaysNotes(std::span<const std::uint8_t> smf, std::string& error);

}  // namespace mci
