// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// ID3v2.2, 2.3 and 2.4: the text frames of title, artist and album (TIT2/TPE1/TALB, TT2/TP1/TAL
// in 2.2), every other frame skipped by its size. A 2.2/2.3 tag with unsynchronisation is
// restored in memory first (its frame sizes count the restored bytes), at most
// kUnsyncTagBytes of it; in 2.4 each frame says whether its own bytes are unsynchronised.
// Compressed and encrypted frames are skipped. A 2.4 frame size is meant to be syncsafe, but
// some writers (iTunes among them) stored plain 32-bit numbers: where the syncsafe reading does
// not land on a frame header, the padding or the tag's end and the plain one does, the plain
// one is taken. A tag at the end of the file is found by its footer ("3DI").

#include <string>

#include "sound/tags/tag_formats.h"
#include "sound/tags/tag_text.h"

namespace sorvinta::tags {

namespace {

constexpr std::uint64_t kUnsyncTagBytes = 256 * 1024;
constexpr int kMaxConsecutiveTags = 4;

// Undoes unsynchronisation: every 0xFF 0x00 becomes 0xFF.
std::string resync(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (std::uint8_t(s[i]) == 0xff && i + 1 < s.size() && s[i + 1] == '\0') ++i;
    }
    return out;
}

// A 28-bit syncsafe number from 4 bytes; false if a byte has its top bit set.
bool syncsafe(std::string_view b, std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto c = std::uint8_t(b[std::size_t(i)]);
        if (c & 0x80) return false;
        value = value << 7 | c;
    }
    return true;
}

std::string* fieldOf(std::string_view id, int major, TrackTags& tags) {
    if (major == 2) {
        if (id == "TT2") return &tags.title;
        if (id == "TP1") return &tags.artist;
        if (id == "TAL") return &tags.album;
    } else {
        if (id == "TIT2") return &tags.title;
        if (id == "TPE1") return &tags.artist;
        if (id == "TALB") return &tags.album;
    }
    return nullptr;
}

std::string textFrame(std::string_view body) {
    if (body.empty()) return {};
    const std::string_view text = body.substr(1);
    switch (std::uint8_t(body[0])) {
        case 0:
            return tagText(text, TextEncoding::Latin1);
        case 1:
            return tagText(text, TextEncoding::Utf16);
        case 2:
            return tagText(text, TextEncoding::Utf16Be);
        case 3:
            return tagText(text, TextEncoding::Utf8);
        default:
            return {};
    }
}

bool validId(std::string_view id) {
    for (char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Whether a frame that ends at `pos` leaves the walk of a tag ending at `end` where it should
// be: at the end, on padding or on the header of another frame.
bool landsWell(TagSource& source, std::uint64_t pos, std::uint64_t end) {
    if (pos == end) return true;
    if (pos > end) return false;
    const std::string_view next =
        source.view(pos, std::size_t(std::min<std::uint64_t>(10, end - pos)));
    if (next.empty()) return false;
    if (next[0] == '\0') return true;
    return next.size() == 10 && validId(next.substr(0, 4));
}

// The size of a 2.4 frame whose body starts at `body` from its header's four size bytes (see
// the top of the file).
std::uint64_t frameSize24(TagSource& source, std::string_view bytes, std::uint64_t body,
                          std::uint64_t end) {
    const std::uint64_t plain = bigEndian(bytes, 4);
    std::uint64_t safe = 0;
    if (!syncsafe(bytes, safe)) return plain;
    if (safe == plain || landsWell(source, body + safe, end)) return safe;
    if (plain <= end - body && landsWell(source, body + plain, end)) return plain;
    return safe;
}

// The frames of a tag of version `major` from `pos` to `end` of `source`. `unsyncAll`: every
// frame's bytes are unsynchronised (a 2.4 tag that says so in its header).
void readFrames(TagSource& source, std::uint64_t pos, std::uint64_t end, int major, bool unsyncAll,
                TrackTags& tags) {
    const std::size_t headerBytes = major == 2 ? 6 : 10;
    const std::size_t idBytes = major == 2 ? 3 : 4;
    while (pos + headerBytes <= end && !tags.complete() && source.countEntry()) {
        // A copy: the look past the frame (frameSize24) moves the source's window.
        const std::string header(source.view(pos, headerBytes));
        if (header.size() < headerBytes || header[0] == '\0') return;  // the end, or padding
        const std::string id(header.substr(0, idBytes));
        if (!validId(id)) return;
        std::uint64_t size = 0;
        if (major == 2)
            size = bigEndian(header.substr(3), 3);
        else if (major == 3)
            size = bigEndian(header.substr(4), 4);
        const std::uint64_t body = pos + headerBytes;
        if (major == 4) size = frameSize24(source, header.substr(4, 4), body, end);
        if (size > end - body) return;  // a frame that runs past its tag
        std::string* field = fieldOf(id, major, tags);
        if (field && field->empty()) {
            std::uint64_t skip = 0;
            bool readable = true, unsync = false;
            if (major == 3) {
                const auto flags = std::uint8_t(header[9]);
                readable = !(flags & 0xc0);     // compressed, encrypted
                skip = (flags & 0x20) ? 1 : 0;  // grouping identity
            } else if (major == 4) {
                const auto flags = std::uint8_t(header[9]);
                readable = !(flags & 0x0c);
                skip = ((flags & 0x40) ? 1 : 0) + ((flags & 0x01) ? 4 : 0);  // group, length
                unsync = unsyncAll || (flags & 0x02);
            }
            if (readable && skip < size) {
                const std::size_t n =
                    std::size_t(std::min<std::uint64_t>(size - skip, kFieldReadBytes));
                std::string bytes(source.view(body + skip, n));
                if (unsync) bytes = resync(bytes);
                *field = textFrame(bytes);
            }
        }
        pos = body + size;
    }
}

// One tag at `at`; the offset after it, or `at` if there is none.
std::uint64_t readOneTag(TagSource& source, std::uint64_t at, TrackTags& tags) {
    const std::string_view header = source.view(at, 10);
    if (header.size() < 10 || header.substr(0, 3) != "ID3") return at;
    const int major = std::uint8_t(header[3]);
    const auto flags = std::uint8_t(header[5]);
    std::uint64_t size = 0;
    if (major < 2 || major > 4 || !syncsafe(header.substr(6), size)) return at;
    const std::uint64_t next = at + 10 + size + ((major == 4 && (flags & 0x10)) ? 10 : 0);
    if (major == 2 && (flags & 0x40)) return next;  // 2.2's compression: nothing defined

    std::uint64_t start = at + 10;
    const std::uint64_t end = std::min(start + size, source.size());
    if (major < 4 && (flags & 0x80)) {
        // The whole tag is unsynchronised: restore it (up to a bound) and walk the copy.
        std::string stored;
        for (std::uint64_t pos = start; pos < end && stored.size() < kUnsyncTagBytes;) {
            const std::string_view part = source.view(pos, kTagWindowBytes);
            if (part.empty()) break;
            stored.append(part);
            pos += part.size();
        }
        const std::string restored = resync(stored);
        TagSource copy = memorySource(restored);
        std::uint64_t pos = 0;
        if (major == 3 && (flags & 0x40)) {
            const std::string_view ext = copy.view(0, 4);
            if (ext.size() < 4) return next;
            pos = 4 + bigEndian(ext, 4);
        }
        readFrames(copy, pos, restored.size(), major, false, tags);
        return next;
    }
    if (flags & 0x40) {  // the extended header
        const std::string_view ext = source.view(start, 4);
        if (ext.size() < 4) return next;
        std::uint64_t extSize = 0;
        if (major == 3) {
            extSize = 4 + bigEndian(ext, 4);
        } else if (!syncsafe(ext, extSize) || extSize < 6) {
            return next;
        }
        start += extSize;
    }
    readFrames(source, start, end, major, major == 4 && (flags & 0x80), tags);
    return next;
}

}  // namespace

std::uint64_t readId3v2(TagSource& source, std::uint64_t at, TrackTags& tags) {
    for (int i = 0; i < kMaxConsecutiveTags && !tags.complete(); ++i) {
        const std::uint64_t next = readOneTag(source, at, tags);
        if (next == at) break;
        at = next;
    }
    return at;
}

std::uint64_t id3v2FooterStart(TagSource& source, std::uint64_t end) {
    if (end < 20) return end;
    const std::string_view footer = source.view(end - 10, 10);
    std::uint64_t size = 0;
    if (footer.size() < 10 || footer.substr(0, 3) != "3DI" || std::uint8_t(footer[3]) != 4 ||
        !syncsafe(footer.substr(6), size) || size > end - 20)
        return end;
    const std::uint64_t start = end - 20 - size;
    const std::string_view header = source.view(start, 10);
    if (header.size() < 10 || header.substr(0, 3) != "ID3" || std::uint8_t(header[3]) != 4)
        return end;
    return start;
}

bool hasId3v1(TagSource& source, std::uint64_t end) {
    return end >= 128 && source.view(end - 128, 3) == "TAG";
}

void readId3v1(TagSource& source, std::uint64_t at, TrackTags& tags) {
    if (tags.complete()) return;
    const std::string_view tag = source.view(at, 128);
    if (tag.size() < 128 || tag.substr(0, 3) != "TAG") return;
    const auto take = [&](std::string& field, std::size_t at) {
        if (field.empty()) field = tagText(tag.substr(at, 30), TextEncoding::Latin1);
    };
    take(tags.title, 3);
    take(tags.artist, 33);
    take(tags.album, 63);
}

}  // namespace sorvinta::tags
