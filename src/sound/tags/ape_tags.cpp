// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// APEv2 (and APEv1) tags at the end of a file, before or after an ID3v1 tag: a 32-byte footer
// ("APETAGEX", version, size of the items and the footer, item count, flags), the items before
// it, and a header of the same form before them when the flags say so. Each item: its value's
// size, its flags, a key of printable ASCII ended by a NUL, the value. Title, Artist and Album
// (keys match without regard to case) are taken from items that hold text: UTF-8 in APEv2,
// plain 8-bit text in APEv1.

#include <strings.h>

#include "sound/tags/tag_formats.h"
#include "sound/tags/tag_text.h"

namespace sorvinta::tags {

namespace {

constexpr std::size_t kFooterBytes = 32;
constexpr std::size_t kMaxKeyBytes = 255;
constexpr std::uint32_t kHasHeader = 1u << 31;

struct Footer {
    std::uint64_t version = 0;
    std::uint64_t size = 0;  // the items and the footer
    std::uint64_t items = 0;
    std::uint32_t flags = 0;
};

bool footerAt(TagSource& source, std::uint64_t end, Footer& footer) {
    if (end < kFooterBytes) return false;
    const std::string_view b = source.view(end - kFooterBytes, kFooterBytes);
    if (b.size() < kFooterBytes || b.substr(0, 8) != "APETAGEX") return false;
    footer.version = littleEndian(b.substr(8), 4);
    footer.size = littleEndian(b.substr(12), 4);
    footer.items = littleEndian(b.substr(16), 4);
    footer.flags = std::uint32_t(littleEndian(b.substr(20), 4));
    return (footer.version == 1000 || footer.version == 2000) && footer.size >= kFooterBytes &&
           footer.size <= end;
}

std::string* fieldOf(std::string_view key, TrackTags& tags) {
    const auto is = [&](const char* name) {
        return key.size() == std::char_traits<char>::length(name) &&
               ::strncasecmp(key.data(), name, key.size()) == 0;
    };
    if (is("Title")) return &tags.title;
    if (is("Artist")) return &tags.artist;
    if (is("Album")) return &tags.album;
    return nullptr;
}

}  // namespace

std::uint64_t apeTagStart(TagSource& source, std::uint64_t end) {
    Footer footer;
    if (!footerAt(source, end, footer)) return end;
    const std::uint64_t items = end - footer.size;
    const bool header = footer.version == 2000 && (footer.flags & kHasHeader);
    if (header && items < kFooterBytes) return end;
    return header ? items - kFooterBytes : items;
}

void readApe(TagSource& source, std::uint64_t end, TrackTags& tags) {
    Footer footer;
    if (!footerAt(source, end, footer)) return;
    const std::uint64_t itemsEnd = end - kFooterBytes;
    std::uint64_t pos = end - footer.size;
    for (std::uint64_t left = footer.items;
         left > 0 && pos + 8 < itemsEnd && !tags.complete() && source.countEntry(); --left) {
        const std::string_view head = source.view(pos, 8 + kMaxKeyBytes + 1);
        if (head.size() < 9) return;
        const std::uint64_t valueBytes = littleEndian(head, 4);
        const auto itemFlags = std::uint32_t(littleEndian(head.substr(4), 4));
        const std::size_t nul = head.find('\0', 8);
        if (nul == std::string_view::npos) return;  // a key longer than a key may be
        const std::string key(head.substr(8, nul - 8));
        const std::uint64_t valueAt = pos + nul + 1;
        if (valueAt > itemsEnd || valueBytes > itemsEnd - valueAt) return;
        std::string* field = fieldOf(key, tags);
        const bool text = footer.version == 1000 || ((itemFlags >> 1) & 3) == 0;
        if (field && field->empty() && text) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(valueBytes, kFieldReadBytes));
            *field =
                tagText(source.view(valueAt, n),
                        footer.version == 2000 ? TextEncoding::Utf8 : TextEncoding::Utf8ElseLatin1);
        }
        pos = valueAt + valueBytes;
    }
}

}  // namespace sorvinta::tags
