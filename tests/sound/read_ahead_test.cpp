// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The read-ahead under a decoder's input: the right bytes at every offset whatever the order of
// the reads, a quick file read as asked with no thread, a slow one read ahead in large
// blocks within its memory bound, failures where the source fails, and a read-ahead thread stuck
// in a read that its owner leaves behind. The source is a fake share on a fake clock, so that
// "slow" never depends on the machine's load.

#include "sound/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

#include "testkit/temp_dir.h"

namespace {

using sound::ReadAhead;
using sound::ReadAheadLimits;
constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

std::uint8_t byteAt(std::int64_t o) {
    return std::uint8_t((std::uint64_t(o) * 2654435761u) >> 11) ^ std::uint8_t(o >> 17);
}

// What the test sees of the fake share and sets in it; the share may outlive the read-ahead.
struct ShareLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::int64_t, std::size_t>> calls;  // offset, length
    std::atomic<std::int64_t> clockNs{0};
    std::chrono::milliseconds latency{0};
    std::int64_t failAt = -1;    // a read that reaches this byte fails with EIO
    std::int64_t endsAt = -1;    // the share holds only this many bytes
    std::int64_t holdFrom = -1;  // reads from here on wait for `released`
    bool holding = false;        // such a read waits
    bool released = false;
    bool destroyed = false;

    std::size_t bytesRead() {
        std::lock_guard lock(mutex);
        std::size_t sum = 0;
        for (const auto& call : calls) sum += call.second;
        return sum;
    }
};

class FakeShare final : public sound::ReadAheadSource {
  public:
    FakeShare(std::shared_ptr<ShareLog> log, std::int64_t size)
        : log_(std::move(log)), size_(size) {}
    ~FakeShare() override {
        std::lock_guard lock(log_->mutex);
        log_->destroyed = true;
        log_->changed.notify_all();
    }

    long readAt(std::int64_t offset, std::uint8_t* buffer, std::size_t length) override {
        std::int64_t end = size_;
        {
            std::unique_lock lock(log_->mutex);
            log_->calls.emplace_back(offset, length);
            if (log_->holdFrom >= 0 && offset >= log_->holdFrom) {
                log_->holding = true;
                log_->changed.notify_all();
                log_->changed.wait(lock, [this] { return log_->released; });
            }
            if (log_->failAt >= 0 && offset <= log_->failAt &&
                log_->failAt < offset + std::int64_t(length))
                return -EIO;
            if (log_->endsAt >= 0) end = std::min(end, log_->endsAt);
        }
        log_->clockNs += std::chrono::nanoseconds(log_->latency).count();
        const std::int64_t n =
            std::max<std::int64_t>(0, std::min(std::int64_t(length), end - offset));
        for (std::int64_t i = 0; i < n; ++i) buffer[i] = byteAt(offset + i);
        return long(n);
    }

  private:
    std::shared_ptr<ShareLog> log_;
    std::int64_t size_;
};

// A read-ahead over a fake share of `size` bytes answering each call `latency` late on the
// fake clock.
struct Rig {
    Rig(std::int64_t size, std::chrono::milliseconds latency, const ReadAheadLimits& l = {})
        : log(std::make_shared<ShareLog>()), limits(l) {
        log->latency = latency;
        auto clock = [log = log] {
            return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(log->clockNs));
        };
        ahead = std::make_unique<ReadAhead>(std::make_shared<FakeShare>(log, size), size, limits,
                                            clock);
    }
    std::shared_ptr<ShareLog> log;
    ReadAheadLimits limits;
    std::unique_ptr<ReadAhead> ahead;
};

// Reads `length` bytes at `offset` as a demuxer does (as many calls as it takes) and checks
// them against the file's; returns the bytes read (fewer at the end).
std::size_t readChecked(ReadAhead& ahead, std::int64_t offset, std::size_t length,
                        std::int64_t size) {
    std::vector<std::uint8_t> buffer(length);
    std::size_t done = 0;
    while (done < length) {
        const long n = ahead.read(offset + std::int64_t(done), buffer.data() + done, length - done);
        if (offset + std::int64_t(done) >= size) {
            EXPECT_EQ(n, 0) << "at " << offset + std::int64_t(done) << ", past the end";
            break;
        }
        EXPECT_GT(n, 0) << "at " << offset + std::int64_t(done);
        if (n <= 0) break;
        EXPECT_LE(std::size_t(n), length - done);
        done += std::size_t(n);
    }
    for (std::size_t i = 0; i < done; ++i)
        if (buffer[i] != byteAt(offset + std::int64_t(i))) {
            ADD_FAILURE() << "wrong byte at " << offset + std::int64_t(i);
            break;
        }
    return done;
}

struct Step {
    std::int64_t at;
    std::size_t length;
};

constexpr std::int64_t kSize = 5 * MiB + 12345;  // more than the slow bound, not block-aligned

std::vector<Step> sequential(std::int64_t from, std::int64_t to, std::size_t chunk) {
    std::vector<Step> steps;
    for (std::int64_t at = from; at < to; at += std::int64_t(chunk)) steps.push_back({at, chunk});
    return steps;
}

struct Pattern {
    const char* name;
    std::vector<Step> steps;
};

std::vector<Pattern> patterns() {
    std::vector<Pattern> all;
    all.push_back({"in order, as the demuxer's buffer asks", sequential(0, kSize, 32 * KiB)});
    {
        std::vector<Step> odd;
        std::int64_t at = 0;
        for (std::size_t i = 0; at < kSize; ++i) {
            const std::size_t len = std::vector<std::size_t>{7, 4093, 65537, 1, 200000}[i % 5];
            odd.push_back({at, len});
            at += std::int64_t(len);
        }
        all.push_back({"in order, sizes across block edges", odd});
    }
    {
        auto steps = sequential(0, kSize, 32 * KiB);
        for (const Step& s : sequential(0, 300 * KiB, 32 * KiB)) steps.push_back(s);
        all.push_back({"to the end, then again from the start", steps});
    }
    {
        // The probes of a demuxer: the head, the last bytes, back after the head, and on.
        std::vector<Step> steps = {{0, 4096}, {kSize - 128, 128}, {4096, 32 * KiB}};
        for (const Step& s : sequential(4096 + 32 * KiB, 2 * MiB, 32 * KiB)) steps.push_back(s);
        steps.push_back({10, 100});
        all.push_back({"a probe's seeks", steps});
    }
    {
        std::mt19937 random(7);
        std::vector<Step> steps;
        for (int i = 0; i < 300; ++i)
            steps.push_back({std::int64_t(random() % std::uint64_t(kSize)), 1 + random() % 100000});
        all.push_back({"anywhere", steps});
    }
    all.push_back({"at and past the end",
                   {{kSize - 1, 1}, {kSize - 10, 1000}, {kSize, 10}, {kSize + 5000, 10}, {0, 1}}});
    return all;
}

TEST(ReadAhead, GivesTheFilesBytesWhateverTheOrderOfTheReads) {
    for (const auto latency : {std::chrono::milliseconds(0), std::chrono::milliseconds(250)}) {
        for (const Pattern& pattern : patterns()) {
            SCOPED_TRACE(std::string(pattern.name) + (latency.count() ? ", slow" : ", quick"));
            Rig rig(kSize, latency);
            for (std::size_t i = 0; i < pattern.steps.size(); ++i) {
                readChecked(*rig.ahead, pattern.steps[i].at, pattern.steps[i].length, kSize);
                if (i % 16 == 0) rig.ahead->waitIdle();  // the thread's reads in between
            }
            const ReadAhead::Look look = rig.ahead->look();
            EXPECT_EQ(look.slow, latency.count() > 0);
            EXPECT_LE(look.mostHeld, look.slow ? rig.limits.held : 0);
        }
    }
}

TEST(ReadAhead, AQuickFileIsReadAsAskedWithNothingHeldAndNoThread) {
    constexpr std::int64_t size = 20 * MiB;
    Rig rig(size, std::chrono::milliseconds(1));
    for (const Step& s : sequential(0, size, 32 * KiB))
        readChecked(*rig.ahead, s.at, s.length, size);
    const ReadAhead::Look look = rig.ahead->look();
    EXPECT_FALSE(look.slow);
    EXPECT_EQ(look.mostHeld, 0u);
    // Each read as the reader asked it, nothing ahead.
    ASSERT_EQ(rig.log->calls.size(), std::size_t(size / (32 * KiB)));
    for (const auto& [at, length] : rig.log->calls) EXPECT_EQ(length, 32 * KiB);
}

TEST(ReadAhead, ASlowFileIsReadAheadInLargeBlocksWithinItsBound) {
    constexpr std::int64_t size = 64 * MiB;
    Rig rig(size, std::chrono::milliseconds(250));
    std::size_t leastAhead = size;
    for (const Step& s : sequential(0, size, 32 * KiB)) {
        readChecked(*rig.ahead, s.at, s.length, size);
        if (s.at % std::int64_t(MiB) == 0) {
            // As a player reads, with time for the thread between its reads.
            rig.ahead->waitIdle();
            const ReadAhead::Look look = rig.ahead->look();
            if (s.at + std::int64_t(rig.limits.ahead) < size)
                leastAhead = std::min(leastAhead, look.aheadOfReader);
            EXPECT_LE(look.held, rig.limits.held);
        }
    }
    const ReadAhead::Look look = rig.ahead->look();
    EXPECT_TRUE(look.slow);
    EXPECT_LE(look.mostHeld, rig.limits.held);
    // Seconds of sound held ahead of the reader, read once each.
    EXPECT_GE(leastAhead, rig.limits.ahead - rig.limits.largeBlock);
    EXPECT_EQ(rig.log->bytesRead(), std::size_t(size));
    // After the first few, every read is a large block.
    std::size_t small = 0;
    for (const auto& [at, length] : rig.log->calls)
        if (length < rig.limits.largeBlock && at + std::int64_t(length) < size) ++small;
    EXPECT_LE(small, 8u) << "of " << rig.log->calls.size() << " reads";
}

// The source fails, or holds fewer bytes than its stated size: the read there says so, the
// bytes before come right, in both ways of reading.
TEST(ReadAhead, TellsWhereTheSourceFailsOrEnds) {
    constexpr std::int64_t size = 3 * MiB;
    constexpr std::int64_t where = 2 * MiB + 777;
    struct Case {
        const char* name;
        bool fails;  // else ends early
        std::chrono::milliseconds latency;
    };
    const Case cases[] = {{"a failure, quick", true, std::chrono::milliseconds(0)},
                          {"a failure, slow", true, std::chrono::milliseconds(250)},
                          {"an early end, quick", false, std::chrono::milliseconds(0)},
                          {"an early end, slow", false, std::chrono::milliseconds(250)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(size, c.latency);
        (c.fails ? rig.log->failAt : rig.log->endsAt) = where;
        std::vector<std::uint8_t> buffer(32 * KiB);
        std::int64_t at = 0;
        long n = 0;
        while ((n = rig.ahead->read(at, buffer.data(), buffer.size())) > 0) {
            for (long i = 0; i < n; ++i) ASSERT_EQ(buffer[std::size_t(i)], byteAt(at + i));
            at += n;
            rig.ahead->waitIdle();
        }
        if (c.fails) {
            EXPECT_EQ(n, -EIO);
            EXPECT_LE(at, where);
            EXPECT_GT(at, where - std::int64_t(rig.limits.smallBlock) - 32 * 1024);
        } else {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(at, where);
            EXPECT_EQ(rig.ahead->read(where + 10, buffer.data(), 10), 0);
        }
    }
}

TEST(ReadAhead, ItsOwnerLeavesAThreadStuckOnTheShareBehind) {
    Rig rig(16 * MiB, std::chrono::milliseconds(250));
    rig.log->holdFrom = std::int64_t(rig.limits.smallBlock);  // the thread's first read hangs
    std::vector<std::uint8_t> buffer(4096);
    ASSERT_EQ(rig.ahead->read(0, buffer.data(), buffer.size()), long(buffer.size()));
    {
        std::unique_lock lock(rig.log->mutex);
        ASSERT_TRUE(rig.log->changed.wait_for(lock, std::chrono::seconds(30),
                                              [&] { return rig.log->holding; }));
    }
    rig.ahead.reset();  // returns with the thread's read still waiting on the share
    std::unique_lock lock(rig.log->mutex);
    EXPECT_FALSE(rig.log->destroyed);
    rig.log->released = true;
    rig.log->changed.notify_all();
    // Once the read returns, the thread ends and the source goes with its state.
    EXPECT_TRUE(rig.log->changed.wait_for(lock, std::chrono::seconds(30),
                                          [&] { return rig.log->destroyed; }));
}

TEST(ReadAhead, ReadsAFileThroughACopyOfItsDescriptor) {
    testkit::TempDir dir("sorvinta-read-ahead");
    const auto path = dir.path() / "file";
    constexpr std::int64_t size = 300 * 1024 + 5;
    {
        std::vector<char> bytes(size);
        for (std::int64_t i = 0; i < size; ++i) bytes[std::size_t(i)] = char(byteAt(i));
        std::ofstream(path, std::ios::binary).write(bytes.data(), size);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string error;
    auto ahead = ReadAhead::overDescriptor(fd, size, error);
    ::close(fd);  // the caller's goes; the read-ahead's own stays
    ASSERT_TRUE(ahead) << error;
    for (const Step& s : std::vector<Step>{{0, 100000}, {size - 3, 10}, {70000, 200000}, {0, 10}})
        readChecked(*ahead, s.at, s.length, size);
}

}  // namespace
