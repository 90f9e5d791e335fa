// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Hostile media: small files, made at run time, whose headers or tags make a careless decoder
// spend time or memory out of all proportion to their size. For the sound layer's tests, the
// hostile-input benchmark (make-hostile-media) and as seeds for fuzzing. Every function returns
// the bytes of a file; those that take `base` add to the bytes of a normal file of the format
// (made with writeTone, for instance).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testkit::hostile {

// Writes the melody of media_fixtures.h's writeTone (44100 Hz, stereo) of `seconds` to `path` as
// `format`: "wav", "wma", "mp3", "mp2" (writeTone itself), "flac", "aiff" or "ogg" (Vorbis).
// Needs the `ffmpeg` tool. False (with a reason in `error`) if it could not.
bool writeTone(const std::filesystem::path& path, const std::string& format, double seconds,
               std::string& error);

// A wav whose "fmt " chunk states what is given, followed by `dataBytes` of a quiet 16-bit
// tone pattern. `block_align` 0: channels * bits / 8.
struct WavHeader {
    std::uint32_t rate = 44100;
    std::uint16_t channels = 2;
    std::uint16_t bits = 16;
    std::uint16_t formatTag = 1;  // PCM
    std::uint16_t block_align = 0;
};
std::string wav(const WavHeader& header, std::size_t dataBytes);

// A wav of 1 s of sound (44100 Hz, stereo) with a LIST INFO chunk that claims `claimed` bytes
// and holds one small title, before the data chunk (which the claim then covers) or after it.
std::string wavWithHugeList(std::uint32_t claimed, bool beforeData);

// A wav of 1 s of sound behind `count` empty "JUNK" chunks.
std::string wavWithChunks(std::size_t count);

// A wav of 1 s of sound with a "cue " chunk of `cues` points, ids in descending order.
std::string wavWithCues(std::size_t cues);

// An ID3v2.3 tag of `frames` TXXX frames with distinct descriptions.
std::string id3v2TxxxTag(std::size_t frames);

// `base` without the ID3v2 tag at its start, if it has one.
std::string withoutId3v2(const std::string& base);

// An AIFF file with an "ID3 " chunk of `frames` TXXX frames after its sound.
std::string aiffWithId3Chunk(const std::string& baseAiff, std::size_t frames);

// A FLAC file with a VORBIS_COMMENT block of `comments` comments after its STREAMINFO.
std::string flacWithComments(const std::string& baseFlac, std::size_t comments);

// An Ogg Vorbis file whose comment packet holds `comments` comments, each with a value of
// `value_bytes` bytes (its pages numbered and checksummed again).
std::string oggWithComments(const std::string& baseOgg, std::size_t comments,
                            std::size_t value_bytes = 1);

// An ASF (wma) file with an extended content description object of `descriptors` (at most
// 65535) descriptors with distinct names.
std::string asfWithDescriptors(const std::string& baseWma, std::size_t descriptors);

// An ASF (wma) file with a second audio stream whose format header claims `claimed` bytes,
// nearly all of them codec data, of which 64 are there.
std::string asfWithCodecDataClaim(const std::string& baseWma, std::uint32_t claimed);

// `baseWma` with `object` (a whole header object, its size set) first in its header.
std::string asfWithHeaderObject(const std::string& baseWma, const std::string& object);

// ID3v2 pieces: a frame of version `major` (3 or 4; 2 for the three-letter ids of 2.2) and a
// tag of `frames` with the header flags `flags` (0x80 unsynchronisation, 0x40 extended header:
// its bytes are then the caller's, at the start of `frames`).
std::string id3v2Frame(int major, const std::string& id, const std::string& body,
                       std::uint8_t frameFlags = 0);
std::string id3v2Tag(int major, const std::string& frames, std::uint8_t flags = 0);
// A text frame's body: the encoding byte and `text` as stored.
std::string id3v2Text(std::uint8_t encoding, const std::string& text);

// A wav of 1 s of sound with `chunks` (made with riffChunk) before its data.
std::string wavWithChunksBefore(const std::string& chunks);
std::string riffChunk(const char* id, const std::string& body);
// A LIST chunk of form INFO holding `subchunks` (riffChunk each).
std::string infoList(const std::string& subchunks);

// Files whose tags make a careless tag reader slow or greedy (libavformat's own parsers took 16 s
// over the TXXX flood and asked for 1.2 GB for the 35 bytes), and what a careful reader gives:
// `title` as UTF-8, empty when the file has none a reader can find (the player then shows the
// file's name). `mp3` and `wma`: tones of writeTone in those formats.
struct HostileTags {
    std::string name;  // a file name with the format's suffix
    std::string bytes;
    std::string title;
};
std::vector<HostileTags> hostileTagFiles(const std::string& mp3, const std::string& wma);

}  // namespace testkit::hostile
