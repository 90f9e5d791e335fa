#pragma once
// Bytes of files that once made the sound layer slow, greedy or stuck at "open" or while
// decoding, kept as seeds of the fuzz targets so that fuzzing finds them again at once if they
// come back. Made at run time by make-fuzz-seeds.

#include <cstdint>
#include <string>

namespace fuzzseeds {

// A canonical PCM wav header (RIFF, "fmt " of 16 bytes, "data") for `data_bytes` bytes of
// samples, followed by that many bytes of a quiet saw wave.
std::string pcmWav(std::uint32_t rate, unsigned channels, unsigned bits, std::uint32_t data_bytes);

// 10 KB of 16-bit mono samples whose header says 1 Hz.
std::string wavAtOneHertz();

// A short wav whose header says 16,755,780 Hz (resampler set-up takes minutes).
std::string wavAtHugeRate();

// A 132-byte wav whose LIST chunk claims 2 GB, and an INFO item in it nearly as much.
std::string wavWithHugeListChunk();

// `mp3` behind an ID3v2.3 tag of `frames` small TXXX frames, each with its own description.
std::string behindManyTxxxFrames(const std::string& mp3, int frames);

// A format-0 MIDI file whose only track sets the tempo to 0 and then plays a note.
std::string midiWithTempoZero();

// A format-0 MIDI file of `count` "GM System On" SysEx messages, one tick apart, and a note.
std::string midiFullOfGmSystemOn(int count);

}  // namespace fuzzseeds
