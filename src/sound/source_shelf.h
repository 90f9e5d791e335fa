// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The device's shelf of second descriptors of the files its opens read (OpenedStream's
// `shared`), by element name, for Device::takeSource: a reader of a file's tags reads what the
// open opened rather than open the file again. Each open (or preparation) of a name is expected
// first, and only its own work may put its descriptor; a close forgets the name, so that the
// file is closed with its element and a late work of a closed element puts nothing. At most
// kShelved names (the oldest goes first), each descriptor handed out once.
//
// Threads: put() on the opener's thread, the others on the caller thread; one lock.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "sound/source_file.h"

namespace sound {

class SourceShelf {
  public:
    static constexpr std::size_t kShelved = 4;

    // An open of `name` starts: what an earlier one left goes; the ticket its work puts with.
    std::uint64_t expect(const std::string& name) {
        std::lock_guard lock(mutex_);
        eraseLocked(name);
        entries_.push_back({name, ++lastTicket_, {}});
        while (entries_.size() > kShelved) entries_.pop_front();
        return lastTicket_;
    }

    // The work of the open with `ticket` has opened `file`; dropped (closed) unless that open
    // is still the one expected for `name`.
    void put(const std::string& name, std::uint64_t ticket, SourceFile file) {
        std::lock_guard lock(mutex_);
        for (Entry& e : entries_)
            if (e.name == name && e.ticket == ticket) e.file = std::move(file);
    }

    // The descriptor of `name`, once; invalid when there is none (yet).
    SourceFile take(const std::string& name) {
        std::lock_guard lock(mutex_);
        for (Entry& e : entries_)
            if (e.name == name) return std::move(e.file);
        return {};
    }

    // Forgets `name`: its element closed, or its preparation was let go.
    void drop(const std::string& name) {
        std::lock_guard lock(mutex_);
        eraseLocked(name);
    }
    void dropAll() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

  private:
    struct Entry {
        std::string name;
        std::uint64_t ticket;
        SourceFile file;
    };
    void eraseLocked(const std::string& name) {
        std::erase_if(entries_, [&](const Entry& e) { return e.name == name; });
    }

    std::mutex mutex_;
    std::deque<Entry> entries_;
    std::uint64_t lastTicket_ = 0;
};

}  // namespace sound
