#pragma once
// A small Standard MIDI File reader that tells whether a file will render any sound, before the
// synthesizer is asked to play it. FluidSynth accepts almost anything and plays garbage, a cut
// file or a file its loader refuses as silence, so the content is checked here: the header,
// every track chunk the header announces, each event (variable-length deltas, running status,
// sysex and meta events), and at least one note-on that sounds. What FluidSynth 2.3's loader
// refuses is refused here too (SMPTE timing, more than 127 tracks, sysex escape events, tempo,
// time and key signature, SMPTE offset and end-of-track events of the wrong length); what it
// merely reads more strictly than the file format allows (a header longer than six bytes,
// chunks of other kinds between the tracks) is mended in the copy it is given.
// Pure functions; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mci {

// True if `head` starts like a file this reader takes: "MThd", or a RIFF "RMID" wrapper.
bool looksLikeMidi(std::span<const std::uint8_t> head);

// The Standard MIDI File inside `file`: the whole of it for a plain SMF, the "data" chunk of a
// RIFF "RMID" file. Empty (with a reason in `error`) if there is none.
std::span<const std::uint8_t> findSmf(std::span<const std::uint8_t> file, std::string& error);

// The copy of `smf` to hand to the synthesizer, if `smf` is a well-formed Standard MIDI File
// that FluidSynth plays and that plays at least one note: a six-byte header (a longer one cut
// to its standard fields) and the header's count of track chunks, in order, with nothing
// between or after them. Otherwise empty, with a short reason in `error`.
std::vector<std::uint8_t> playableSmf(std::span<const std::uint8_t> smf, std::string& error);

}  // namespace mci
