// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/tags/tag_source.h"

#include <algorithm>
#include <cstring>

namespace sorvinta::tags {

std::string_view TagSource::view(std::uint64_t offset, std::size_t bytes) {
    bytes = std::min(bytes, kTagWindowBytes);
    if (offset >= size_) return {};
    bytes = std::size_t(std::min<std::uint64_t>(bytes, size_ - offset));
    if (offset >= windowStart_ && offset + bytes <= windowStart_ + window_.size())
        return std::string_view(window_).substr(std::size_t(offset - windowStart_), bytes);

    // A new window from `offset` on: as much of it as the budget allows.
    const std::uint64_t left = fetched_ < kTagByteBudget ? kTagByteBudget - fetched_ : 0;
    const std::size_t want =
        std::size_t(std::min<std::uint64_t>({kTagWindowBytes, size_ - offset, left}));
    window_.resize(want);
    std::size_t got = 0;
    while (got < want) {
        const std::int64_t n = readAt_(offset + got, window_.data() + got, want - got);
        if (n <= 0) break;
        got += std::size_t(n);
    }
    window_.resize(got);
    windowStart_ = offset;
    fetched_ += got;
    return std::string_view(window_).substr(0, std::min(bytes, got));
}

TagSource memorySource(std::string_view bytes) {
    return TagSource(
        [bytes](std::uint64_t offset, char* into, std::size_t n) -> std::int64_t {
            if (offset >= bytes.size()) return 0;
            n = std::min<std::size_t>(n, bytes.size() - std::size_t(offset));
            std::memcpy(into, bytes.data() + offset, n);
            return std::int64_t(n);
        },
        bytes.size());
}

}  // namespace sorvinta::tags
