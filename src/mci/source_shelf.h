// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The device's shelf of second descriptors of the files its latest opens read (OpenedStream's
// `shared`), by element name, for Device::takeSource: a reader of a file's tags reads what the
// open opened rather than open the file again. At most kShelved descriptors (the oldest goes
// first), each handed out once.
//
// Threads: put() on the opener's thread, take() and drop() on the caller thread; one lock.

#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "mci/source_file.h"

namespace mci {

class SourceShelf {
  public:
    static constexpr std::size_t kShelved = 4;

    void put(const std::string& name, SourceFile file) {
        if (!file.valid()) return;
        std::lock_guard lock(mutex_);
        eraseLocked(name);
        files_.emplace_back(name, std::move(file));
        while (files_.size() > kShelved) files_.pop_front();
    }

    // The descriptor of `name`, once; invalid when there is none.
    SourceFile take(const std::string& name) {
        std::lock_guard lock(mutex_);
        for (auto it = files_.begin(); it != files_.end(); ++it) {
            if (it->first != name) continue;
            SourceFile file = std::move(it->second);
            files_.erase(it);
            return file;
        }
        return {};
    }

    // Forgets `name` (an open of it starts afresh).
    void drop(const std::string& name) {
        std::lock_guard lock(mutex_);
        eraseLocked(name);
    }

  private:
    void eraseLocked(const std::string& name) {
        std::erase_if(files_, [&](const auto& entry) { return entry.first == name; });
    }

    std::mutex mutex_;
    std::deque<std::pair<std::string, SourceFile>> files_;
};

}  // namespace mci
