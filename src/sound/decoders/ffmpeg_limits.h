// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Bounds on what the FFmpeg plugin accepts and on what it lets FFmpeg spend, so that any file
// costs about what a normal file of its size costs, at "open" (on the caller's thread, which
// for the player is the window's) and while it plays.
//
// Refused: sample rates outside 1 kHz..768 kHz (no real file has them; a rate of 1 Hz makes
// 44100 frames of each sample, and 16 MHz costs the resampler a minute to set up) and more than
// 8 channels.

#include <cstddef>
#include <string>

struct AVCodecParameters;
struct AVFormatContext;
struct AVFrame;

namespace sound {

inline constexpr int kMinInputRate = 1000;
inline constexpr int kMaxInputRate = 768000;
inline constexpr int kMaxInputChannels = 8;

// Any thread. Empty if audio of this rate, channel count and sample format (an
// AVSampleFormat) can be played; otherwise why not. A rate or channel count of 0 means "not
// known yet" (raw MPEG audio before its first frame) and passes when `known` is false.
std::string refusedAudio(int rate, int channels, int format, bool known = true);

// The same for what the demuxer states (unknown values pass: the first frame tells them) and
// for a decoded frame (everything must be known).
std::string refusedAudio(const AVCodecParameters& stream);
std::string refusedAudio(const AVFrame& frame);

// Sets the limits on probing and stream analysis of a context not yet opened.
void boundDemuxer(AVFormatContext& format);

// The largest block FFmpeg may allocate in this process (all of its libraries). A header field
// states the size of what follows (a stream's codec data, a tag, a picture), and FFmpeg
// allocates that much before it reads; a 1 KB file claiming 1.3 GB must fail that one read
// instead of taking the address space. The largest blocks of real audio files are cover
// pictures of a few MB.
inline constexpr std::size_t kMaxFfmpegBlock = 64u << 20;

// Any thread, once per process before the first open (later calls do nothing): sets FFmpeg's
// block limit and silences its log (the plugin says why an open failed in its own words).
void boundFfmpeg();

}  // namespace sound
