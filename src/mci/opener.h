// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The device's opener: runs each "open" (the file's open, its checks and the decoder's probe,
// every call of which may wait on a slow or sleeping share) on a thread of its own, one open
// after the other in the order asked. The caller waits for the result a few milliseconds at
// most (so opens from a local disk stay synchronous) and otherwise goes on; the sound engine
// takes the stream over once it is there (sound_engine.h, the element "not ready").
//
// Threads: start() and the destructor on the caller thread (the one that sends commands). The
// work runs on the opener's thread. `handBack` is called on the opener's thread after each job,
// with the opener's own reference to it, so that the reference can be dropped where streams
// must end (the decoder thread); it is never called once the destructor has returned. A job
// stuck in the kernel when the opener is destroyed is left to the end of the process; it owns
// what it uses (the work's captures), so nothing it touches goes away under it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "mci/decoder.h"

namespace mci {

// One open on its way: what the opener's thread leaves for the caller or the engine.
struct PendingOpen {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;                      // the work has run
    bool ok = false;                        // ... and made a stream
    std::unique_ptr<DecoderStream> stream;  // taken by whoever takes the sound over
    std::string error;                      // why it failed
    // A stream the work had and did not use (a prepared one found stale): whoever holds the
    // job last drops it with the job, on the decoder thread (see the handBack below).
    std::unique_ptr<DecoderStream> unused;

    // Caller thread: waits at most `limit` for the work; true if it has run.
    bool waitFor(std::chrono::milliseconds limit);
};

class Opener {
  public:
    struct Result {
        std::unique_ptr<DecoderStream> stream;  // null on failure
        std::string error;
        std::unique_ptr<DecoderStream> unused;  // see PendingOpen::unused
    };
    using Work = std::function<Result()>;
    using HandBack = std::function<void(std::shared_ptr<PendingOpen>)>;

    explicit Opener(HandBack handBack);
    ~Opener();
    Opener(const Opener&) = delete;
    Opener& operator=(const Opener&) = delete;

    // Queues `work`; the job it will fill. With `deferBy`, the work waits that long once its
    // turn has come, and is given up (the job done, without a stream, `work` never run) if
    // another job is queued meanwhile: a preparation ahead never delays an open asked for.
    std::shared_ptr<PendingOpen> start(
        Work work, std::chrono::milliseconds deferBy = std::chrono::milliseconds{0});

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace mci
