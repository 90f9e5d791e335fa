// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// libFuzzer target: any bytes as a music file's tags, read as the desktop asks for them (the
// reader decides the format by the content). A read beyond the reader's byte budget, a text
// over its cap or one that is no valid UTF-8 is a finding (abort); a slow or greedy read is one
// through libFuzzer's -timeout and -rss_limit_mb.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sound/tags/tag_reader.h"
#include "sound/tags/tag_source.h"
#include "sound/tags/tag_text.h"

namespace {

bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = std::uint8_t(s[i]);
        const std::size_t n = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((std::uint8_t(s[i + k]) & 0xc0) != 0x80) return false;
        i += n;
    }
    return true;
}

void check(const std::string& text) {
    if (text.size() > sorvinta::tags::kTagTextBytes || !validUtf8(text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::uint64_t read = 0;
    sorvinta::tags::TagSource source(
        [&](std::uint64_t offset, char* into, std::size_t n) -> std::int64_t {
            if (offset >= bytes.size()) return 0;
            n = std::min<std::size_t>(n, bytes.size() - std::size_t(offset));
            bytes.copy(into, n, std::size_t(offset));
            read += n;
            return std::int64_t(n);
        },
        size);
    const sorvinta::tags::TrackTags tags = sorvinta::tags::readTrackTags(source);
    if (read > sorvinta::tags::kTagByteBudget) std::abort();
    check(tags.title);
    check(tags.artist);
    check(tags.album);
    return 0;
}
