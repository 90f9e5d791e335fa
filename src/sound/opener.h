// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The device's opener: runs each "open" (the file's open, its checks and the decoder's probe,
// every call of which may wait on a slow or sleeping share) off the caller thread. The caller
// waits for the result a few milliseconds at most (so opens from a local disk stay synchronous)
// and otherwise goes on; the sound engine takes the stream over once it is there (element.h,
// "not ready").
//
// Each file has a lane of its own: the jobs of one file run one after the other, in the order
// asked, on one worker thread while the lane has jobs; jobs of different files run side by
// side, each lane on a worker of its own, so a file that hangs holds up nothing but its own
// later jobs. A file that never answers so costs one stuck thread, and at most `maxLanes`
// lanes are busy at a time: a job of a further file is refused at once, done without a stream,
// with kNoAnswer as its reason. A worker whose lane is done takes the next lane that comes
// within a while, so opens in a row share one thread.
//
// Threads: start() and the destructor on the caller thread (the one that sends commands). The
// work runs on a worker. `handBack` is called on a worker after each job, with
// the opener's own reference to it, so that the reference can be dropped where streams must
// end (the decoder thread); also on the caller thread, for the work of a refused job. It is
// never called once the destructor has returned. A job stuck in the kernel when the opener is
// destroyed is left to the end of the process; it owns what it uses (the work's captures), so
// nothing it touches goes away under it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sound/decoder.h"

namespace sound {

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
    // Takes a reference to drop where streams end: a finished job, or a refused job's work.
    using HandBack = std::function<void(std::shared_ptr<void>)>;

    // The reason of a job refused because `maxLanes` files are being opened already (on a
    // share that does not answer, as a rule).
    static constexpr const char* kNoAnswer = "the folder does not answer";
    static constexpr std::size_t kDefaultMaxLanes = 4;

    explicit Opener(HandBack handBack, std::size_t maxLanes = kDefaultMaxLanes);
    ~Opener();
    Opener(const Opener&) = delete;
    Opener& operator=(const Opener&) = delete;

    // Queues `work` on the lane of `file`; the job it will fill. With `deferBy`, the work waits
    // that long once its turn has come, and is given up (the job done, without a stream, `work`
    // never run) if another job is queued meanwhile, of any file: a preparation ahead never
    // delays an open asked for. A lane waiting so does not count against `maxLanes`.
    std::shared_ptr<PendingOpen> start(
        const std::string& file, Work work,
        std::chrono::milliseconds deferBy = std::chrono::milliseconds{0});

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace sound
