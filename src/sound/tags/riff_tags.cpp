// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A RIFF WAVE file's chunks, each skipped by its size (the sound too): LIST chunks of form INFO
// give INAM (title), IART (artist) and IPRD (album); an "id3 " or "ID3 " chunk holds an ID3v2
// tag. INFO texts are taken as UTF-8 when they are (what FFmpeg and most Linux tools write),
// else as 8-bit text (tag_text.h). A chunk of odd size is followed by a pad byte, which some
// writers leave out: the walk goes on where a chunk header is found.

#include "sound/tags/tag_formats.h"
#include "sound/tags/tag_text.h"

namespace sorvinta::tags {

namespace {

bool chunkIdAt(TagSource& source, std::uint64_t pos, std::uint64_t end) {
    if (pos + 8 > end) return false;
    const std::string_view id = source.view(pos, 4);
    if (id.size() < 4 || id[0] == ' ') return false;
    for (char c : id)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// Where the chunk after the one of `size` bytes whose body starts at `body` begins: after the
// pad byte of an odd size, unless a header stands right after the body and none after the pad.
std::uint64_t nextChunk(TagSource& source, std::uint64_t body, std::uint64_t size,
                        std::uint64_t end) {
    const std::uint64_t unpadded = body + size;
    if (!(size & 1)) return unpadded;
    if (!chunkIdAt(source, unpadded + 1, end) && chunkIdAt(source, unpadded, end)) return unpadded;
    return unpadded + 1;
}

std::string* infoField(std::string_view id, TrackTags& tags) {
    if (id == "INAM") return &tags.title;
    if (id == "IART") return &tags.artist;
    if (id == "IPRD") return &tags.album;
    return nullptr;
}

// The sub-chunks of a LIST INFO from `pos` to `end`.
void readInfo(TagSource& source, std::uint64_t pos, std::uint64_t end, TrackTags& tags) {
    while (pos + 8 <= end && !tags.complete() && source.countEntry()) {
        const std::string_view header = source.view(pos, 8);
        if (header.size() < 8) return;
        const std::uint64_t size = littleEndian(header.substr(4), 4);
        std::string* field = infoField(header.substr(0, 4), tags);
        if (field && field->empty()) {
            const std::size_t n = std::size_t(
                std::min<std::uint64_t>({size, end - (pos + 8), std::uint64_t(kFieldReadBytes)}));
            *field = tagText(source.view(pos + 8, n), TextEncoding::Utf8ElseLatin1);
        }
        pos = nextChunk(source, pos + 8, size, end);
    }
}

}  // namespace

bool readRiff(TagSource& source, TrackTags& tags) {
    const std::string_view head = source.view(0, 12);
    if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE")
        return false;
    // The stated RIFF size is often wrong (a stream cut short, or written before its end): the
    // file's own size bounds the walk.
    const std::uint64_t end = source.size();
    std::uint64_t pos = 12;
    while (pos + 8 <= end && !tags.complete() && source.countEntry()) {
        const std::string_view header = source.view(pos, 12);
        if (header.size() < 8) break;
        const std::string_view id = header.substr(0, 4);
        const std::uint64_t size = littleEndian(header.substr(4), 4);
        const std::uint64_t body = pos + 8;
        const std::uint64_t bodyEnd = std::min(body + size, end);
        if (id == "LIST" && header.size() == 12 && header.substr(8, 4) == "INFO")
            readInfo(source, body + 4, bodyEnd, tags);
        else if (id == "id3 " || id == "ID3 ")
            readId3v2(source, body, tags);
        pos = nextChunk(source, body, size, end);
    }
    return true;
}

}  // namespace sorvinta::tags
