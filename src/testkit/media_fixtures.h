// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Music files made at run time, for tests, the demo library and benchmarks. Nothing made here
// is ever committed.

#include <filesystem>
#include <string>
#include <vector>

namespace testkit {

// Encodings the ffmpeg command-line tool writes for us.
enum class Encoding { Wav, Wma, Mp3, Mp2 };

// Runs a tool (argv[0] looked up on PATH) without a shell, so paths may hold any character, with
// standard input from /dev/null. Its standard output goes to `out` if given, else nowhere
// (it is inherited). False, with the reason in `error`, unless it ran and exited with 0.
bool runTool(const std::vector<std::string>& args, std::string& error, std::string* out = nullptr);

// "wav", "wma", "mp3", "mp2".
const char* suffixOf(Encoding e);

// What a tone file holds besides its encoding: the sample rate, the channels and the encoder.
struct ToneFormat {
    int sampleRate = 44100;
    int channels = 2;   // 1, 2 or 6 (5.1: FL FR FC LFE BL BR)
    std::string codec;  // an ffmpeg encoder (pcm_u8, adpcm_ms, pcm_alaw, wmav1, ...); empty: the
                        // encoding's usual one (pcm_s16le, wmav2, libmp3lame, mp2)
    double volume = 0;  // each channel's sine peaks at volume / 8 of full scale; 0: the usual
                        // quiet level (0.5; 0.25 with more than two channels)
};

// Writes a short melody of `seconds` to `path` in encoding `e`, whatever the path's suffix: three
// sine tones one after the other, each channel the melody transposed by its own interval (see
// toneHz), so that channels can be told apart and a gap in the sound shows. Needs the `ffmpeg`
// tool on PATH. False (with a reason in `error`) if it could not, for instance for a rate or a
// channel count the encoder does not take.
bool writeTone(const std::filesystem::path& path, Encoding e, double seconds,
               std::string& error);  // 44100 Hz stereo
bool writeTone(const std::filesystem::path& path, Encoding e, double seconds,
               const ToneFormat& format, std::string& error);

// The frequency that channel `channel` (0-5, in the order of ToneFormat::channels) plays in part
// `part` (0-2) of the melody: part 0 lasts from the start to a third of the file.
double toneHz(int channel, int part);

// FFmpeg's own conversion of the sound in `path` to interleaved float stereo at 44100 Hz (the
// ffmpeg tool's -f f32le -ac 2 -ar 44100), as the reference that decoders are compared with.
// False (with a reason in `error`) if the tool failed.
bool ffmpegConversion(const std::filesystem::path& path, std::vector<float>* pcm,
                      std::string& error);

// How loud a file sounds as the player plays it (converted to stereo at 44100 Hz, as the ffmpeg
// tool's -ac 2 -ar 44100): the integrated loudness (EBU R 128, LUFS) and the sample peak (dBFS),
// measured by the ffmpeg tool's ebur128 filter.
struct Loudness {
    double integratedLufs = 0;
    double peakDbfs = 0;
};
// False (with a reason in `error`) if the tool failed or printed no summary.
bool measureLoudness(const std::filesystem::path& path, Loudness* loudness, std::string& error);

struct MidiNote {
    int key;       // MIDI key number, 60 = middle C
    int startMs;   // from the start of the file
    int lengthMs;  // how long the key is held
    int velocity = 100;
};

// Writes a format-0 Standard MIDI File (480 ticks per quarter, 120 bpm, so 1 tick = 1/960 s)
// that plays `notes` on a piano. `channelVolume` 0-127 sets the channel's volume and expression
// (controllers 7 and 11) at the start; -1 leaves the synthesizer's defaults. Returns false if
// the file could not be written.
bool writeMidi(const std::filesystem::path& path, const std::vector<MidiNote>& notes,
               int channelVolume = -1);

// A little melody of `seconds` seconds as MIDI notes.
std::vector<MidiNote> melody(double seconds);

// The same melody as a listener's file would have it: each note with the third and the octave
// below, all at full velocity (with writeMidi's channelVolume 127, about as loud as the demo's
// sampled tracks through FluidSynth's default gain).
std::vector<MidiNote> fullMelody(double seconds);

// Bytes of a file, for tests that cut or damage files.
std::string readBytes(const std::filesystem::path& path);
bool writeBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testkit
