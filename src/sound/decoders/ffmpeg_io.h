// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What FFmpeg's demuxers are shown of a file: its bytes, read through the descriptor
// (read_ahead.h), less the tags, whose parsing costs FFmpeg time or memory out of all proportion to
// the file and which the decoder never needs (the readers that show titles read them on their own):
//  - ID3v2 tags at the start (one or several in a row) are skipped: FFmpeg parses them in
//    avformat_open_input, in time that grows with the square of the number of frames.
//  - Tag chunks and objects inside the containers are shown as kinds the demuxer steps over:
//    in wav (RIFF, RIFX, RF64, BW64) and AIFF every chunk that does not describe the sound is
//    renamed "JUNK" (the wav demuxer allocates what a LIST INFO chunk claims, 2 GB in a
//    132-byte file, before reading it; "cue " makes chapters in quadratic time); in FLAC every
//    metadata block but STREAMINFO becomes PADDING; in ASF the tag and marker objects get an
//    unknown GUID. Only the few bytes of the ids change; lengths and audio stay as they are.
//  - In Ogg (Vorbis, Opus, FLAC, Speex) the comment packet of each stream states 0 comments,
//    its page with a checksum to match.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/read_ahead.h"

namespace sound {

class FfmpegInput {
  public:
    FfmpegInput() = default;

    // Caller thread ("open"). Looks at the structure of the file behind `fd` (`size` bytes as
    // fstat gave them): one pass over its chunk or page headers, in reads of 4 KiB (64 KiB for
    // small chunks in a row). The descriptor stays the caller's: the file is read through a
    // ReadAhead over a copy of it (read_ahead.h), which the demuxer's reads then go through too.
    // False, with the reason in `error`, for what no real file has: more than kMaxPatches parts to
    // hide, or an Ogg comment packet of more than 16 MB.
    bool attach(int fd, std::int64_t size, std::string& error);

    // Back to the first byte shown, for a fresh demuxer (open, rewind).
    void restart() { pos_ = 0; }

    // Where the bytes shown start in the file, and how many there are.
    std::int64_t begin() const { return begin_; }
    std::int64_t size() const { return end_ - begin_; }

    // AVIOContext callbacks; `opaque` is the FfmpegInput. Thread of whoever runs the demuxer.
    static int read(void* opaque, std::uint8_t* buf, int len);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    // Up to 4 bytes shown in place of the file's, at file offset `at`.
    struct Patch {
        std::int64_t at;
        std::uint8_t len;
        std::uint8_t bytes[4];
    };
    static constexpr std::size_t kMaxPatches = 65536;

  private:
    void applyPatches(std::int64_t at, std::uint8_t* buf, std::size_t len) const;

    std::unique_ptr<ReadAhead> source_;  // the file's bytes
    std::int64_t begin_ = 0;             // file offset of the first byte shown
    std::int64_t end_ = 0;               // file offset after the last byte shown
    std::int64_t pos_ = 0;               // read position, relative to begin_
    std::vector<Patch> patches_;         // ascending offsets
};

// The length of the ID3v2 tags at the start of `head` (the first bytes of a file, at least
// 10), or 0 if it does not start with a well-formed one: "ID3", version 2..4, syncsafe size,
// plus the footer when flagged. Only the first tag: the caller looks again after it.
std::int64_t id3v2Length(const std::uint8_t* head, std::size_t len);

}  // namespace sound
