// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// An ASF (wma) file's header objects, each skipped by its size: the content description
// object gives the title and the author (the artist), the extended content description the
// album (its "WM/AlbumTitle" descriptor). Texts are UTF-16LE.

#include "sound/tags/tag_formats.h"
#include "sound/tags/tag_text.h"

namespace sorvinta::tags {

namespace {

constexpr std::string_view kHeaderGuid{
    "\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16};
constexpr std::string_view kContentDescriptionGuid{
    "\x33\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16};
constexpr std::string_view kExtendedDescriptionGuid{
    "\x40\xa4\xd0\xd2\x07\xe3\xd2\x11\x97\xf0\x00\xa0\xc9\x5e\xa8\x50", 16};
// "WM/AlbumTitle" in UTF-16LE, without its terminating NUL.
constexpr std::string_view kAlbumTitleName{"W\0M\0/\0A\0l\0b\0u\0m\0T\0i\0t\0l\0e\0", 26};
constexpr std::uint64_t kUnicodeString = 0;

std::string utf16Field(TagSource& source, std::uint64_t at, std::uint64_t bytes) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(bytes, kFieldReadBytes));
    return tagText(source.view(at, n), TextEncoding::Utf16Le);
}

// The object's body from `pos` to `end`: five lengths, then title, author, copyright, ...
void readContentDescription(TagSource& source, std::uint64_t pos, std::uint64_t end,
                            TrackTags& tags) {
    const std::string_view lengths = source.view(pos, 10);
    if (lengths.size() < 10) return;
    const std::uint64_t titleBytes = littleEndian(lengths, 2);
    const std::uint64_t authorBytes = littleEndian(lengths.substr(2), 2);
    pos += 10;
    if (titleBytes > end - std::min(end, pos)) return;
    if (tags.title.empty()) tags.title = utf16Field(source, pos, titleBytes);
    pos += titleBytes;
    if (authorBytes > end - std::min(end, pos)) return;
    if (tags.artist.empty()) tags.artist = utf16Field(source, pos, authorBytes);
}

void readExtendedDescription(TagSource& source, std::uint64_t pos, std::uint64_t end,
                             TrackTags& tags) {
    const std::string_view count = source.view(pos, 2);
    if (count.size() < 2) return;
    std::uint64_t left = littleEndian(count, 2);
    pos += 2;
    for (; left > 0 && tags.album.empty() && source.countEntry(); --left) {
        std::string_view b = source.view(pos, 2);
        if (b.size() < 2) return;
        const std::uint64_t nameBytes = littleEndian(b, 2);
        const std::uint64_t nameAt = pos + 2;
        if (nameAt + nameBytes + 4 > end) return;
        b = source.view(nameAt + nameBytes, 4);
        if (b.size() < 4) return;
        const std::uint64_t type = littleEndian(b, 2);
        const std::uint64_t valueBytes = littleEndian(b.substr(2), 2);
        const std::uint64_t valueAt = nameAt + nameBytes + 4;
        if (valueAt + valueBytes > end) return;
        if (type == kUnicodeString && (nameBytes == 26 || nameBytes == 28)) {
            const std::string_view name = source.view(nameAt, 26);
            if (name == kAlbumTitleName &&
                (nameBytes == 26 || source.view(nameAt + 26, 2) == std::string_view("\0\0", 2)))
                tags.album = utf16Field(source, valueAt, valueBytes);
        }
        pos = valueAt + valueBytes;
    }
}

}  // namespace

bool readAsf(TagSource& source, TrackTags& tags) {
    const std::string_view head = source.view(0, 30);
    if (head.size() < 30 || head.substr(0, 16) != kHeaderGuid) return false;
    const std::uint64_t end = std::min(littleEndian(head.substr(16), 8), source.size());
    std::uint64_t objects = littleEndian(head.substr(24), 4);
    std::uint64_t pos = 30;
    for (; objects > 0 && pos + 24 <= end && !tags.complete() && source.countEntry(); --objects) {
        const std::string_view header = source.view(pos, 24);
        if (header.size() < 24) break;
        const std::uint64_t size = littleEndian(header.substr(16), 8);
        if (size < 24 || size > end - pos) break;
        const std::string_view guid = header.substr(0, 16);
        if (guid == kContentDescriptionGuid)
            readContentDescription(source, pos + 24, pos + size, tags);
        else if (guid == kExtendedDescriptionGuid)
            readExtendedDescription(source, pos + 24, pos + size, tags);
        pos += size;
    }
    return true;
}

}  // namespace sorvinta::tags
