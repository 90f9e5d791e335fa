// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Reads tags (tag_reader.h) on a thread of its own, so that whoever asks never waits on the
// file system: request() posts a path, or a file the sound layer opened, and returns at once; the
// worker reads it and keeps the result until take() picks it up. Only the latest request matters:
// one not yet started is replaced by the next.
//
// Threads: request(), take() and the destructor are called from one owning thread (the UI
// thread in the program). `onReady` runs on the worker thread after each result, under the
// worker's lock: it must be short and must not call back into the worker (posting an event to
// the owning thread is what it is for). After the destructor has returned it never runs again.
// A read stuck in the kernel (a share that stopped answering) does not hold up the destructor
// for more than kStopWaitMs: the thread is then left to end by itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sound/tags/tag_reader.h"

namespace sorvinta::tags {

class TagWorker {
  public:
    static constexpr int kStopWaitMs = 500;

    using Reader = std::function<TrackTags(const std::string& path)>;

    // `read`: what reads a file's tags by its path (tests put a slow one in).
    explicit TagWorker(std::function<void()> onReady = {}, Reader read = {});
    ~TagWorker();
    TagWorker(const TagWorker&) = delete;
    TagWorker& operator=(const TagWorker&) = delete;

    // Asks for the tags of the file at `path`; the request's number (never 0).
    std::uint64_t request(std::string path);
    // ... of an open file, which the worker reads and closes (`read` plays no part).
    std::uint64_t request(sound::SourceFile file);

    // The result of request number `id`, once, when it is ready; nothing before that, or when a
    // later request came first.
    std::optional<TrackTags> take(std::uint64_t id);

  private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& s);  // the worker thread's loop
    std::shared_ptr<Shared> shared_;
};

}  // namespace sorvinta::tags
