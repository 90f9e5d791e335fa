#pragma once
// Music files made at run time, for tests, the demo library and benchmarks. Nothing made here
// is ever committed.

#include <filesystem>
#include <string>
#include <vector>

namespace testkit {

// Encodings the ffmpeg command-line tool writes for us.
enum class Encoding { Wav, Wma, Mp3, Mp2 };

// "wav", "wma", "mp3", "mp2".
const char* suffixOf(Encoding e);

// Writes a short melody (sine tones, stereo, 44100 Hz) of `seconds` to `path` in encoding `e`,
// whatever the path's suffix. Needs the `ffmpeg` tool on PATH. False (with a reason in `error`)
// if it could not.
bool writeTone(const std::filesystem::path& path, Encoding e, double seconds,
               std::string* error = nullptr);

struct MidiNote {
    int key;        // MIDI key number, 60 = middle C
    int start_ms;   // from the start of the file
    int length_ms;  // how long the key is held
    int velocity = 100;
};

// Writes a format-0 Standard MIDI File (480 ticks per quarter, 120 bpm, so 1 tick = 1/960 s)
// that plays `notes` on a piano. Returns false if the file could not be written.
bool writeMidi(const std::filesystem::path& path, const std::vector<MidiNote>& notes);

// A little melody of `seconds` seconds as MIDI notes.
std::vector<MidiNote> melody(double seconds);

// Bytes of a file, for tests that cut or damage files.
std::string readBytes(const std::filesystem::path& path);
bool writeBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testkit
