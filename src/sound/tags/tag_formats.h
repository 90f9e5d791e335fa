// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The walks of each tag format, for tag_reader.cpp. Each fills only the empty fields of `tags`
// and stops when the budgets of `source` are spent. Any thread; no state.

#include <cstdint>
#include <string_view>

#include "sound/tags/tag_reader.h"
#include "sound/tags/tag_source.h"

namespace sorvinta::tags {

// The ID3v2 tag at `at` and those that follow it directly; the offset after the last (`at`
// when there is none).
std::uint64_t readId3v2(TagSource& source, std::uint64_t at, TrackTags& tags);

// The start of the ID3v2.4 tag whose footer ends at `end` (its header: "ID3"); `end` if there
// is none.
std::uint64_t id3v2FooterStart(TagSource& source, std::uint64_t end);

// Whether the 128 bytes before `end` are an ID3v1 tag, and the one at `at`.
bool hasId3v1(TagSource& source, std::uint64_t end);
void readId3v1(TagSource& source, std::uint64_t at, TrackTags& tags);

// The start of the APEv2 (or APEv1) tag whose footer ends at `end` (its header when it has
// one); `end` if there is none. And the title, artist and album of that tag.
std::uint64_t apeTagStart(TagSource& source, std::uint64_t end);
void readApe(TagSource& source, std::uint64_t end, TrackTags& tags);

// A RIFF WAVE file's LIST/INFO chunks and its "id3 " chunk; false if the file is no RIFF WAVE.
bool readRiff(TagSource& source, TrackTags& tags);

// An ASF file's description objects; false if the file is no ASF.
bool readAsf(TagSource& source, TrackTags& tags);

// Little- and big-endian numbers from the start of `b`, which must hold enough bytes.
inline std::uint64_t littleEndian(std::string_view b, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(b[std::size_t(i)]);
    return v;
}
inline std::uint64_t bigEndian(std::string_view b, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | std::uint8_t(b[std::size_t(i)]);
    return v;
}

// At most this much of a field's stored bytes is read: more than the capped text needs in any
// encoding.
inline constexpr std::size_t kFieldReadBytes = 8 * 1024;

}  // namespace sorvinta::tags
