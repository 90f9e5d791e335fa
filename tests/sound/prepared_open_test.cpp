// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A hint for the next element: the opener opens its file ahead, and an "open" of exactly that
// path takes the prepared source, unless the file changed since; a hint never followed costs
// nothing and leaves the other opens as they are. (On a real slow share: tests/slowshare.)

#include <chrono>
#include <thread>

#include "sound_test_support.h"

namespace soundtest {
namespace {

using sound::Code;
using namespace std::chrono_literals;

// Long enough that "open" answers with the outcome of its work (no "not ready").
constexpr auto kSyncOpen = 10s;

// Waits until the device holds the hinted source ready; false after a generous limit.
bool waitPrepared(ManualDevice& dev, const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        if (dev.device().isPrepared(path)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Overwrites the file in place with bytes no decoder knows, `sameSize` or longer, and keeps
// its modification time or not: a fresh open of it fails.
void spoil(const fs::path& path, bool sameSize, bool keepTime) {
    const auto size = fs::file_size(path);
    const auto time = fs::last_write_time(path);
    ASSERT_TRUE(testkit::writeBytes(path, std::string(size + (sameSize ? 0 : 4096), '\x5a')));
    if (keepTime)
        fs::last_write_time(path, time);
    else
        fs::last_write_time(path, time + 5s);
}

TEST(PreparedOpen, AnOpenOfTheHintedFileTakesThePreparedSourceUnlessTheFileChanged) {
    const struct {
        const char* format;
        bool sameSize;
        bool keepTime;
        bool takesPrepared;  // else opened afresh: the spoilt file fails
    } cases[] = {
        {"wav", true, true, true},   {"mp3", true, true, true},   {"mid", true, true, true},
        {"wav", true, false, false}, {"mp3", false, true, false}, {"mid", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.sameSize ? " same size" : " longer") +
                     (c.keepTime ? " same time" : " new time"));
        TempDir dir;
        const fs::path path = dir / (std::string("next.") + c.format);
        ASSERT_TRUE(writeMedia(path, c.format, 1.0));
        const std::string e = soundtest::quoted(path);
        ManualDevice dev(kSyncOpen);
        dev.device().prepare(path.string(), 0ms);
        ASSERT_TRUE(waitPrepared(dev, path.string()));
        spoil(path, c.sameSize, c.keepTime);

        const sound::Result opened = dev.send("open " + e);
        EXPECT_FALSE(dev.device().isPrepared(path.string()));  // taken or dropped
        if (!c.takesPrepared) {
            EXPECT_EQ(opened.code, Code::CannotOpen) << opened.error;
            continue;
        }
        ASSERT_TRUE(opened.ok()) << opened.error;
        // The source is the one probed before: its length, and it answers as any element.
        EXPECT_EQ(dev.send("status " + e + " mode").reply, "stopped");
        EXPECT_GE(std::stoi(dev.send("status " + e + " length").reply), 900);
        EXPECT_TRUE(dev.send("seek " + e + " to start").ok());
        EXPECT_TRUE(dev.send("play " + e).ok());
        dev.renderToEnd(path.string(), 5);  // what it still reads of the spoilt file ends it
        EXPECT_TRUE(dev.send("close " + e).ok());
    }
}

// A tag editor saves by writing a new file and renaming it over the old name; a file may also be
// deleted. The prepared source is of the old file, whose handle sees neither: the "open" goes by
// what the name names now.
TEST(PreparedOpen, AnOpenOfANameThatNamesAnotherFileNowOpensItAfresh) {
    enum class Change { RenamedOverLonger, RenamedOverLookAlike, Deleted };
    const struct {
        const char* what;
        Change change;
        int minLength;  // of the fresh open; 0: it fails
    } cases[] = {
        {"renamed over by a longer track", Change::RenamedOverLonger, 1900},
        {"renamed over by one of the same size and time", Change::RenamedOverLookAlike, 0},
        {"deleted", Change::Deleted, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path path = dir / "next.wav";
        const fs::path saved = dir / ".next.wav.new";
        ASSERT_TRUE(writeMedia(path, "wav", 1.0));
        const std::string e = soundtest::quoted(path);
        ManualDevice dev(kSyncOpen);
        dev.device().prepare(path.string(), 0ms);
        ASSERT_TRUE(waitPrepared(dev, path.string()));
        switch (c.change) {
            case Change::RenamedOverLonger:
                ASSERT_TRUE(writeMedia(saved, "wav", 2.0));
                fs::rename(saved, path);
                break;
            case Change::RenamedOverLookAlike:
                // Bytes no decoder knows, with the old file's size and modification time: only
                // the inode tells them apart.
                ASSERT_TRUE(testkit::writeBytes(saved, std::string(fs::file_size(path), 'Z')));
                fs::last_write_time(saved, fs::last_write_time(path));
                fs::rename(saved, path);
                break;
            case Change::Deleted:
                fs::remove(path);
                break;
        }
        const sound::Result opened = dev.send("open " + e);
        EXPECT_FALSE(dev.device().isPrepared(path.string()));
        if (c.minLength == 0) {
            EXPECT_EQ(opened.code, Code::CannotOpen) << opened.error;
            continue;
        }
        ASSERT_TRUE(opened.ok()) << opened.error;
        EXPECT_GE(std::stoi(dev.send("status " + e + " length").reply), c.minLength);
        EXPECT_TRUE(dev.send("close " + e).ok());
    }
}

TEST(PreparedOpen, AHintNeverFollowedChangesNothing) {
    TempDir dir;
    const fs::path hinted = dir / "hinted.wav";
    const fs::path other = dir / "other.mp3";
    ASSERT_TRUE(writeMedia(hinted, "wav", 1.0));
    ASSERT_TRUE(writeMedia(other, "mp3", 2.0));
    const std::string h = soundtest::quoted(hinted);
    const std::string o = soundtest::quoted(other);

    // Another file opened instead: it plays as ever and the hinted one is let go.
    {
        ManualDevice dev(kSyncOpen);
        dev.device().prepare(hinted.string(), 0ms);
        ASSERT_TRUE(waitPrepared(dev, hinted.string()));
        ASSERT_TRUE(dev.send("open " + o).ok());
        EXPECT_FALSE(dev.device().isPrepared(hinted.string()));
        EXPECT_GE(std::stoi(dev.send("status " + o + " length").reply), 1900);
        ASSERT_TRUE(dev.send("play " + o).ok());
        EXPECT_GT(rmsDb(dev.render(sound::kSampleRate / 4)), -40);
        EXPECT_EQ(dev.send("status " + h + " mode").code, Code::NotOpen);
    }
    // An open that comes before the preparation's turn: the preparation is given up, and the
    // open of the hinted file itself opens it afresh.
    {
        ManualDevice dev(kSyncOpen);
        dev.device().prepare(hinted.string(), 60s);
        const sound::Result r = dev.send("open " + h);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_GE(std::stoi(dev.send("status " + h + " length").reply), 900);
    }
    // A hint for a file that is not there, then one replaced by another, then the device's end
    // with a preparation pending: nothing fails, nothing is left behind (the sanitizer builds).
    {
        ManualDevice dev(kSyncOpen);
        dev.device().prepare((dir / "missing.wav").string(), 0ms);
        dev.device().prepare(hinted.string(), 0ms);
        ASSERT_TRUE(waitPrepared(dev, hinted.string()));
        dev.device().prepare(other.string(), 0ms);
        EXPECT_FALSE(dev.device().isPrepared(hinted.string()));
        ASSERT_TRUE(waitPrepared(dev, other.string()));
        dev.device().prepare(hinted.string(), 60s);
    }
}

}  // namespace
}  // namespace soundtest
