// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The bytes a tag reader may look at: a file (or a buffer) read through a window of
// kTagWindowBytes, with two budgets for the whole read: bytes fetched (kTagByteBudget) and
// entries examined (kTagEntryBudget: frames, chunks, objects, descriptors). Skipping an entry
// by its stated size costs nothing, so a picture of 16 MB is stepped over without reading it.
// One reader on one thread; no locks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sorvinta::tags {

inline constexpr std::size_t kTagWindowBytes = 16 * 1024;
inline constexpr std::uint64_t kTagByteBudget = 512 * 1024;
inline constexpr int kTagEntryBudget = 4096;

class TagSource {
  public:
    // Reads up to `bytes` at `offset` into `into`; the count read, 0 at the end, < 0 on error.
    using ReadAt = std::function<std::int64_t(std::uint64_t offset, char* into, std::size_t bytes)>;

    TagSource(ReadAt readAt, std::uint64_t size) : readAt_(std::move(readAt)), size_(size) {}

    std::uint64_t size() const { return size_; }

    // Up to `bytes` (at most kTagWindowBytes) at `offset`; shorter at the end of the file, on a
    // read error or once the byte budget is spent. Valid until the next call.
    std::string_view view(std::uint64_t offset, std::size_t bytes);

    // Counts one entry examined; false once the entry budget is spent (the walk stops then).
    bool countEntry() { return entries_++ < kTagEntryBudget; }

  private:
    ReadAt readAt_;
    std::uint64_t size_;
    std::uint64_t fetched_ = 0;
    int entries_ = 0;
    std::string window_;
    std::uint64_t windowStart_ = 0;
};

// A TagSource over `bytes`, which must outlive it.
TagSource memorySource(std::string_view bytes);

}  // namespace sorvinta::tags
