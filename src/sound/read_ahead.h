// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The bytes of a file as a decoder reads them, read ahead in large blocks on a thread of its
// own once the file turns out to be slow, so that a share that answers each call late but
// delivers plenty per call plays without a gap.
//
// As long as no read has taken `slowRead` or more (a local disk), each read is a plain pread
// into the reader's buffer, only timed: nothing held, no thread. From the first slow read on, a
// read-ahead thread keeps up to `ahead` bytes read beyond the reader's position, in blocks as
// large as what is already held ahead (so that the first ones come back soon), up to
// `largeBlock`; a read that finds its bytes held copies them out, one that does not (a seek
// elsewhere) reads a small block where it stands. Blocks far from the reader go when room is
// needed; all that is held, blocks and reads under way, stays within `held`.
//
// Threads: read() and look() are for one reader thread at a time (the demuxer's: the opener's
// during "open", then the decoder thread's); waitIdle() for tests and benchmarks. The read-ahead
// thread only reads the source and adds blocks, under the state's mutex, which neither side
// holds across a read of the source. The destructor never waits for that thread: it tells it to
// stop and lets it go; a thread caught in a read of a share that does not answer ends when the
// read returns, and the state (its blocks, the source and the source's descriptor) goes with
// it then.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace sound {

// Where the bytes come from. Its calls may run on the reader's thread and on the read-ahead
// thread at the same time; it lives as long as the last of them needs it.
class ReadAheadSource {
  public:
    virtual ~ReadAheadSource() = default;
    // Up to `length` bytes at `offset` into `buffer`: the bytes read (fewer or 0 at the end of
    // the file), or -errno.
    virtual long readAt(std::int64_t offset, std::uint8_t* buffer, std::size_t length) = 0;
};

struct ReadAheadLimits {
    std::size_t smallBlock = 64 * 1024;      // a read where the reader stands
    std::size_t largeBlock = 512 * 1024;     // the read-ahead thread's largest read
    std::size_t ahead = 3 * 1024 * 1024;     // what that thread keeps read beyond the reader
    std::size_t held = 4 * 1024 * 1024;      // all bytes held at once, reads under way included
    std::chrono::milliseconds slowRead{20};  // a read this long starts the read-ahead
};

class ReadAhead {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The `size` bytes of `source`. `clock` times the reads (tests put a fake one in); empty:
    // the steady clock.
    ReadAhead(std::shared_ptr<ReadAheadSource> source, std::int64_t size,
              const ReadAheadLimits& limits = {}, Clock clock = {});
    // Over a copy of `fd` (its own descriptor, closed with the state: the caller's may close
    // before a stuck read returns). Null, with the reason in `error`, if it cannot be copied.
    static std::unique_ptr<ReadAhead> overDescriptor(int fd, std::int64_t size, std::string& error);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Up to `length` bytes at `offset`: the bytes copied (at least 1), 0 at the end of the file
    // (`size`, or where the source ended before), or -errno. Waits for the source only when the
    // bytes are neither held nor about to be.
    long read(std::int64_t offset, std::uint8_t* buffer, std::size_t length);

    struct Look {
        std::size_t held = 0;           // bytes in blocks and in reads under way
        std::size_t mostHeld = 0;       // the most `held` has been
        bool slow = false;              // a read was slow: the thread reads ahead
        std::size_t aheadOfReader = 0;  // bytes held from the reader's position on, in a row
    };
    Look look() const;

    // Tests, benchmarks: returns once the read-ahead thread has nothing to do (at once when
    // there is no such thread).
    void waitIdle() const;

  private:
    void startReadingAhead();

    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;  // started at the first slow read; let go by the destructor
};

}  // namespace sound
