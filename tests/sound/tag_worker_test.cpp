// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tag worker: a result comes once, for the request that asked for it, after the callback
// on the worker's thread; a newer request wins; the end waits for nothing that is stuck; it
// reads the file the sound device opened, without an open of its own.

#include "sound/tags/tag_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sound_test_support.h"
#include "testkit/hostile_media.h"
#include "testkit/media_fixtures.h"
#include "testkit/temp_dir.h"

namespace sorvinta::tags {
namespace {

using namespace std::chrono_literals;
using testkit::hostile::id3v2Frame;
using testkit::hostile::id3v2Tag;
using testkit::hostile::id3v2Text;

// Counts the worker's callbacks and lets the test wait for the next.
struct Signals {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    std::thread::id thread;

    void ready() {
        std::lock_guard lock(mutex);
        ++count;
        thread = std::this_thread::get_id();
        changed.notify_all();
    }
    bool waitFor(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return count >= n; });
    }
};

std::string titled(const std::string& title) {
    return id3v2Tag(3, id3v2Frame(3, "TIT2", id3v2Text(0, title)));
}

TEST(TagWorker, ResultsComeOnceForTheirRequestAfterTheCallback) {
    testkit::TempDir dir;
    ASSERT_TRUE(testkit::writeBytes(dir / "a.mp3", titled("A")));
    ASSERT_TRUE(testkit::writeBytes(dir / "b.mp3", titled("B")));
    Signals signals;
    TagWorker worker([&] { signals.ready(); });

    const std::uint64_t a = worker.request((dir / "a.mp3").string());
    ASSERT_TRUE(signals.waitFor(1));
    EXPECT_NE(signals.thread, std::this_thread::get_id());
    EXPECT_FALSE(worker.take(a + 1));
    const auto tags = worker.take(a);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->title, "A");
    EXPECT_FALSE(worker.take(a));  // once

    // A newer request replaces the older one, or its result if that came first: the result
    // of each number is its own file's, and once the newer one is taken nothing is left.
    const std::uint64_t b1 = worker.request((dir / "a.mp3").string());
    const std::uint64_t b2 = worker.request((dir / "b.mp3").string());
    EXPECT_GT(b2, b1);
    std::optional<TrackTags> latest;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(latest = worker.take(b2)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->title, "B");
    EXPECT_FALSE(worker.take(b1));

    // What cannot be read gives empty tags, not silence.
    const int before = [&] {
        std::lock_guard lock(signals.mutex);
        return signals.count;
    }();
    const std::uint64_t missing = worker.request((dir / "missing.mp3").string());
    ASSERT_TRUE(signals.waitFor(before + 1));
    const auto none = worker.take(missing);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, TrackTags{});
}

TEST(TagWorker, EndsWithoutWaitingForAStuckRead) {
    // A read that does not come back, as on a share that stopped answering, until the test
    // lets it go after the worker's end. The stuck thread outlives the worker and this test's
    // frame, so what it touches is shared, not on the stack.
    struct Stuck {
        std::atomic<bool> release{false}, reading{false}, returned{false};
        std::atomic<int> calls{0};
    };
    const auto stuck = std::make_shared<Stuck>();
    auto worker = std::make_unique<TagWorker>([stuck] { ++stuck->calls; },
                                              [stuck](const std::string&) {
                                                  stuck->reading = true;
                                                  while (!stuck->release)
                                                      std::this_thread::sleep_for(1ms);
                                                  stuck->returned = true;
                                                  return TrackTags{"late", "", ""};
                                              });
    const std::uint64_t id = worker->request("/anything.mp3");
    while (!stuck->reading) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(worker->take(id));
    worker.reset();  // returns after at most TagWorker::kStopWaitMs
    stuck->release = true;
    while (!stuck->returned) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(stuck->calls, 0);  // the result of the stuck read goes nowhere
}

TEST(TagWorker, ReadsTheFileTheDeviceOpened) {
    testkit::TempDir dir;
    std::string error;
    ASSERT_TRUE(testkit::writeTone(dir / "tone.mp3", testkit::Encoding::Mp3, 0.3, error)) << error;
    const std::string sound = testkit::hostile::withoutId3v2(testkit::readBytes(dir / "tone.mp3"));
    const std::string path = (dir / "t.mp3").string();
    ASSERT_TRUE(testkit::writeBytes(path, titled("Opened once") + sound));
    soundtest::ManualDevice device;
    ASSERT_TRUE(device.send("open \"" + path + "\"").ok());
    // Gone by its name: only what the device opened can still be read.
    ASSERT_TRUE(std::filesystem::remove(path));

    sound::Device::Source source = device.device().takeSource(path);
    ASSERT_TRUE(source.file.valid());
    EXPECT_FALSE(source.opening);
    const sound::Device::Source again = device.device().takeSource(path);  // once per open
    EXPECT_FALSE(again.file.valid());
    EXPECT_FALSE(again.opening);
    const sound::Device::Source notOpen = device.device().takeSource(path + ".other");
    EXPECT_FALSE(notOpen.file.valid());
    EXPECT_FALSE(notOpen.opening);

    Signals signals;
    TagWorker worker([&] { signals.ready(); });
    const std::uint64_t id = worker.request(std::move(source.file));
    ASSERT_TRUE(signals.waitFor(1));
    const auto tags = worker.take(id);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->title, "Opened once");
    // The device still plays from its own descriptor.
    EXPECT_TRUE(device.send("play \"" + path + "\"").ok());
    EXPECT_FALSE(device.render(4096).empty());

    // A file opened ahead (the next track's hint) hands out its descriptor at its "open"; a
    // closed element's goes with it.
    const std::string next = (dir / "next.mp3").string();
    ASSERT_TRUE(testkit::writeBytes(next, titled("Opened ahead") + sound));
    device.device().prepare(next, 0ms);
    for (int i = 0; i < 1000 && !device.device().isPrepared(next); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(device.device().isPrepared(next));
    ASSERT_TRUE(device.send("open \"" + next + "\"").ok());
    ASSERT_TRUE(std::filesystem::remove(next));
    const std::uint64_t ahead = worker.request(device.device().takeSource(next).file);
    ASSERT_TRUE(signals.waitFor(2));
    const auto aheadTags = worker.take(ahead);
    ASSERT_TRUE(aheadTags);
    EXPECT_EQ(aheadTags->title, "Opened ahead");
    ASSERT_TRUE(testkit::writeBytes(path, titled("Again") + sound));
    ASSERT_TRUE(device.send("close \"" + path + "\"").ok());
    ASSERT_TRUE(device.send("open \"" + path + "\"").ok());
    ASSERT_TRUE(device.send("close \"" + path + "\"").ok());
    EXPECT_FALSE(device.device().takeSource(path).file.valid());
}

}  // namespace
}  // namespace sorvinta::tags
