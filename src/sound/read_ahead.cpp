// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

namespace sound {

namespace {

// pread on a descriptor of its own.
class DescriptorSource final : public ReadAheadSource {
  public:
    explicit DescriptorSource(int fd) : fd_(fd) {}
    ~DescriptorSource() override { ::close(fd_); }
    DescriptorSource(const DescriptorSource&) = delete;
    DescriptorSource& operator=(const DescriptorSource&) = delete;

    long readAt(std::int64_t offset, std::uint8_t* buffer, std::size_t length) override {
        for (;;) {
            const ssize_t n = ::pread(fd_, buffer, length, off_t(offset));
            if (n >= 0) return long(n);
            if (errno != EINTR) return -errno;
        }
    }

  private:
    const int fd_;
};

}  // namespace

// Shared by the reader's side (ReadAhead) and the read-ahead thread; everything but the
// constants is guarded by `mutex`.
struct ReadAhead::State {
    State(std::shared_ptr<ReadAheadSource> s, std::int64_t n, const ReadAheadLimits& l, Clock c)
        : source(std::move(s)), limits(l), clock(std::move(c)), size(n) {}

    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t length = 0;     // bytes read
        std::size_t allocated = 0;  // counted in `held`
    };
    struct Range {  // a read of the source under way
        std::int64_t at = 0;
        std::size_t length = 0;
        bool active = false;
        bool covers(std::int64_t o) const {
            return active && o >= at && o < at + std::int64_t(length);
        }
    };

    const std::shared_ptr<ReadAheadSource> source;
    const ReadAheadLimits limits;
    const Clock clock;

    mutable std::mutex mutex;
    std::condition_variable work;          // for the thread: something to read, or stop
    std::condition_variable arrived;       // for the reader: the thread's read ended
    mutable std::condition_variable idle;  // for waitIdle: the thread waits
    std::int64_t size;                     // less, once the source ended before it
    std::map<std::int64_t, Block> blocks;  // by file offset; they never overlap
    Range readerRead, threadRead;
    std::size_t held = 0;
    std::size_t mostHeld = 0;
    std::int64_t pos = 0;  // where the reader reads next
    bool slow = false;
    bool threadRunning = false;
    bool stop = false;
    bool filling = false;  // the thread reads until `ahead` is held, then rests
    bool waiting = false;  // the thread waits for work
    bool blocked = false;  // the thread's last read failed: it tries again once the reader moved

    std::chrono::steady_clock::time_point now() const {
        return clock ? clock() : std::chrono::steady_clock::now();
    }
    std::size_t cap() const { return limits.held; }
    void count(std::ptrdiff_t bytes) {
        held = std::size_t(std::ptrdiff_t(held) + bytes);
        mostHeld = std::max(mostHeld, held);
    }

    std::map<std::int64_t, Block>::iterator blockAt(std::int64_t o) {
        auto it = blocks.upper_bound(o);
        if (it == blocks.begin()) return blocks.end();
        --it;
        return o < it->first + std::int64_t(it->second.length) ? it : blocks.end();
    }

    // The end of the bytes held in a row from `from` (with `withReads`, reads under way count).
    std::int64_t runEnd(std::int64_t from, bool withReads) {
        std::int64_t o = from;
        for (;;) {
            if (o >= size) return size;
            if (auto it = blockAt(o); it != blocks.end())
                o = it->first + std::int64_t(it->second.length);
            else if (withReads && threadRead.covers(o))
                o = threadRead.at + std::int64_t(threadRead.length);
            else if (withReads && readerRead.covers(o))
                o = readerRead.at + std::int64_t(readerRead.length);
            else
                return o;
        }
    }

    // The first byte after `from` (itself neither held nor being read) that is held or being
    // read, or the end.
    std::int64_t nextTaken(std::int64_t from) const {
        std::int64_t next = size;
        if (auto it = blocks.upper_bound(from); it != blocks.end())
            next = std::min(next, it->first);
        for (const Range* r : {&readerRead, &threadRead})
            if (r->active && r->at > from) next = std::min(next, r->at);
        return next;
    }

    // Makes room for `need` more bytes within the cap, dropping the blocks farthest from the
    // reader; never the one it reads in, nor those held in a row after it.
    void evictFor(std::size_t need) {
        const std::int64_t keepEnd = runEnd(pos, false);
        while (held + need > cap()) {
            auto victim = blocks.end();
            std::int64_t farthest = -1;
            for (auto it = blocks.begin(); it != blocks.end(); ++it) {
                const std::int64_t end = it->first + std::int64_t(it->second.length);
                std::int64_t distance;
                if (end <= pos)
                    distance = pos - end;
                else if (it->first >= keepEnd)
                    distance = it->first - pos;
                else
                    continue;
                if (distance > farthest) {
                    farthest = distance;
                    victim = it;
                }
            }
            if (victim == blocks.end()) return;
            count(-std::ptrdiff_t(victim->second.allocated));
            blocks.erase(victim);
        }
    }

    void keep(std::int64_t at, std::unique_ptr<std::uint8_t[]> bytes, std::size_t length,
              std::size_t allocated) {
        count(std::ptrdiff_t(allocated));
        blocks[at] = Block{std::move(bytes), length, allocated};
    }

    // The source ended at `at`, before the size fstat gave.
    void endAt(std::int64_t at) { size = std::min(size, at); }

    std::size_t copyOut(std::int64_t offset, std::uint8_t* buffer, std::size_t length) {
        std::size_t got = 0;
        while (got < length && offset + std::int64_t(got) < size) {
            const std::int64_t o = offset + std::int64_t(got);
            auto it = blockAt(o);
            if (it == blocks.end()) break;
            const std::size_t in = std::size_t(it->first + std::int64_t(it->second.length) - o);
            const std::size_t n = std::min({in, length - got, std::size_t(size - o)});
            std::memcpy(buffer + got, it->second.bytes.get() + (o - it->first), n);
            got += n;
        }
        return got;
    }

    // After the reader moved: the thread fills up again once less than `ahead` less a large
    // block is held ahead (or goes on, if it waited for room).
    void readerMoved() {
        blocked = false;
        if (!threadRunning) return;
        const std::size_t lowWater =
            limits.ahead > limits.largeBlock ? limits.ahead - limits.largeBlock : limits.ahead / 2;
        if (!filling && std::size_t(runEnd(pos, true) - pos) < lowWater) filling = true;
        if (filling && waiting) {
            waiting = false;  // so that waitIdle waits for the thread to look
            work.notify_one();
        }
    }

    // The thread's next read, if there is one to make now: from the end of what is held (or
    // being read) in a row after the reader, as much as is held ahead already (so that the
    // first reads come back soon), between a small and a large block, within the cap with room
    // left for a read of the reader's.
    std::optional<Range> nextThreadRead() {
        if (!filling || blocked) return std::nullopt;
        const std::int64_t from = runEnd(pos, true);
        const std::size_t aheadNow = std::size_t(from - pos);
        if (from >= size || aheadNow >= limits.ahead) {
            filling = false;
            return std::nullopt;
        }
        std::size_t length = std::clamp(aheadNow, limits.smallBlock, limits.largeBlock);
        length = std::min(length, std::size_t(nextTaken(from) - from));
        const std::size_t reserve = readerRead.active ? 0 : limits.smallBlock;
        evictFor(length + reserve);
        if (held + reserve >= cap()) return std::nullopt;
        length = std::min(length, cap() - held - reserve);
        return Range{from, length, true};
    }

    // The read-ahead thread.
    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            std::optional<Range> next;
            while (!stop && !(next = nextThreadRead())) {
                waiting = true;
                idle.notify_all();
                work.wait(lock);
            }
            waiting = false;
            if (stop) break;
            threadRead = *next;
            count(std::ptrdiff_t(next->length));
            lock.unlock();
            auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(next->length);
            const long n = source->readAt(next->at, bytes.get(), next->length);
            lock.lock();
            threadRead.active = false;
            count(-std::ptrdiff_t(next->length));
            if (stop) break;
            if (n < 0)
                blocked = true;
            else if (n == 0)
                endAt(next->at);
            else
                keep(next->at, std::move(bytes), std::size_t(n), next->length);
            arrived.notify_all();
        }
        threadRunning = false;
        idle.notify_all();
    }
};

ReadAhead::ReadAhead(std::shared_ptr<ReadAheadSource> source, std::int64_t size,
                     const ReadAheadLimits& limits, Clock clock)
    : state_(std::make_shared<State>(std::move(source), size, limits, std::move(clock))) {}

std::unique_ptr<ReadAhead> ReadAhead::overDescriptor(int fd, std::int64_t size,
                                                     std::string& error) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<ReadAhead>(std::make_shared<DescriptorSource>(own), size);
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->work.notify_all();
    if (thread_.joinable()) thread_.detach();
}

long ReadAhead::read(std::int64_t offset, std::uint8_t* buffer, std::size_t length) {
    State& s = *state_;
    if (offset < 0) return -EINVAL;
    std::unique_lock lock(s.mutex);
    s.pos = offset;
    for (;;) {
        if (length == 0 || offset >= s.size) return 0;
        if (const std::size_t got = s.copyOut(offset, buffer, length); got > 0) {
            s.pos = offset + std::int64_t(got);
            s.readerMoved();
            return long(got);
        }
        if (s.threadRead.covers(offset)) {  // on its way
            s.arrived.wait(lock);
            continue;
        }
        if (!s.slow) {
            // Nothing has been slow: straight into the reader's buffer, as a plain pread, only
            // timed.
            lock.unlock();
            const auto start = s.now();
            const long n = s.source->readAt(offset, buffer, length);
            const auto took = s.now() - start;
            lock.lock();
            if (n == 0) s.endAt(offset);
            if (n > 0) s.pos = offset + n;
            if (took >= s.limits.slowRead) startReadingAhead();
            return n;
        }
        // Read here, a small block (up to what is held or being read after it).
        const std::size_t want =
            std::min(s.limits.smallBlock, std::size_t(s.nextTaken(offset) - offset));
        s.evictFor(want);
        s.readerRead = State::Range{offset, want, true};
        s.count(std::ptrdiff_t(want));
        lock.unlock();
        auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(want);
        const long n = s.source->readAt(offset, bytes.get(), want);
        lock.lock();
        s.readerRead.active = false;
        s.count(-std::ptrdiff_t(want));
        if (n < 0) return n;
        if (n == 0) {
            s.endAt(offset);
            return 0;
        }
        s.keep(offset, std::move(bytes), std::size_t(n), want);
    }
}

// The state's lock held: from now on the thread reads ahead.
void ReadAhead::startReadingAhead() {
    State& s = *state_;
    s.slow = true;
    s.filling = true;
    try {
        thread_ = std::thread([state = state_] { state->run(); });
        s.threadRunning = true;
    } catch (const std::system_error&) {
        // No thread to be had: the reads go on where the reader stands, in small blocks.
    }
}

ReadAhead::Look ReadAhead::look() const {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    Look look;
    look.held = s.held;
    look.mostHeld = s.mostHeld;
    look.slow = s.slow;
    look.aheadOfReader = std::size_t(s.runEnd(s.pos, false) - s.pos);
    return look;
}

void ReadAhead::waitIdle() const {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.idle.wait(lock, [&s] { return !s.threadRunning || s.waiting; });
}

}  // namespace sound
