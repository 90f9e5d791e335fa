// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Memory of closed elements is given back: many elements of every compressed and plain format
// are opened at once (each holds its decoder and 0.4 s of decoded sound), then closed; the
// process's resident memory comes back near where it was before the opens.

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "sound_test_support.h"

namespace soundtest {
namespace {

// Resident memory of this process in kB (VmRSS), 0 if unknown.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value) return value;
        std::string rest;
        std::getline(status, rest);
    }
    return 0;
}

TEST(Memory, ClosedElementsGiveTheirMemoryBack) {
#ifdef SORVINTA_SANITIZED
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory; this measures glibc's";
#endif
    TempDir dir;
    const std::vector<std::string> formats = {"wav", "wma", "mp3", "mp2"};
    for (const std::string& f : formats) ASSERT_TRUE(writeMedia(dir / ("a." + f), f, 2.0));
    // 250 names of each file (hard links): 1000 elements open at once.
    std::vector<std::string> elements;
    for (int i = 0; i < 250; ++i) {
        for (const std::string& f : formats) {
            const fs::path link = dir / (std::to_string(i) + "." + f);
            ASSERT_EQ(::link((dir / ("a." + f)).c_str(), link.c_str()), 0);
            elements.push_back(quoted(link));
        }
    }

    ManualDevice device;
    const long before = residentKb();
    ASSERT_GT(before, 0);
    for (const std::string& e : elements) ASSERT_TRUE(device.send("open " + e).ok()) << e;
    // The decoder thread fills every element's FIFO right after its open.
    long open = residentKb();
    for (int i = 0; i < 100 && open - before < 200 * 1024; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        open = residentKb();
    }
    const long grown = open - before;
    ASSERT_GT(grown, 200 * 1024) << "1000 open elements should hold well over 200 MB";

    for (const std::string& e : elements) ASSERT_TRUE(device.send("close " + e).ok()) << e;
    // The decoder thread destroys closed elements; wait (bounded) until their memory is back.
    long closed = residentKb();
    for (int i = 0; i < 100 && closed - before > grown / 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closed = residentKb();
    }
    EXPECT_LE(closed - before, grown / 10)
        << "before " << before << " kB, open " << open << " kB, closed " << closed << " kB";
}

}  // namespace
}  // namespace soundtest
