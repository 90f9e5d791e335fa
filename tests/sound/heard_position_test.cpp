// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the output still holds (a sound server's buffer, not yet heard) counts against what was
// mixed: the position is what is heard, and an element at the end of its sound stays "playing"
// until the output holds no more than 200 ms of it, then stops (and drains the output).

#include "sound_test_support.h"

namespace soundtest {
namespace {

constexpr std::size_t kSecond = sound::kSampleRate;

class HeardPosition : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(writeMedia(path, "wav", 1.0)); }
    std::string status(const std::string& item) {
        return dev.send("status " + e + " " + item).reply;
    }

    TempDir dir;
    const fs::path path = dir / "one.wav";
    const std::string e = quoted(path);
    ManualDevice dev;
};

TEST_F(HeardPosition, ThePositionLeavesOutWhatTheOutputHolds) {
    ASSERT_TRUE(dev.send("open " + e).ok());
    ASSERT_TRUE(dev.send("play " + e).ok());
    dev.render(kSecond / 2);
    struct Case {
        std::size_t held;
        const char* position;
    } cases[] = {
        {0, "500"},
        {kSecond / 4, "250"},
        {kSecond, "0"},  // the whole of it still in the output: nothing heard yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        dev.out().setHeld(c.held);
        EXPECT_EQ(status("position"), c.position);
    }
    // Rewound and played again, the output's old contents are dropped with it.
    dev.out().setHeld(kSecond / 4);
    ASSERT_TRUE(dev.send("seek " + e + " to start").ok());
    ASSERT_TRUE(dev.send("play " + e).ok());
    dev.render(kSecond / 10);
    EXPECT_EQ(status("position"), "100");
}

// A real output renders only while the device has it started; so here each render comes once
// the device has started the output (waitStarted), and what the device asks of the output is
// read once it has asked (waitLastCall), not when the output merely stands still.
TEST_F(HeardPosition, AnElementStopsAsItsEndIsAboutToBeHeard) {
    ASSERT_TRUE(dev.send("open " + e).ok());
    ASSERT_TRUE(dev.send("play " + e).ok());
    ASSERT_TRUE(dev.out().waitStarted(true));
    dev.out().setHeld(kSecond / 2);  // a server that holds half a second
    dev.render(kSecond + 4 * sound::ManualOutput::kPeriodFrames);  // all of it mixed
    EXPECT_EQ(status("mode"), "playing") << "stopped while half a second is still to be heard";
    // Paused meanwhile, it goes on to its end when played again.
    ASSERT_TRUE(dev.send("pause " + e).ok());
    EXPECT_EQ(status("mode"), "paused");
    ASSERT_TRUE(dev.out().waitLastCall("pause"));
    ASSERT_TRUE(dev.send("play " + e).ok());
    EXPECT_EQ(status("mode"), "playing");
    ASSERT_TRUE(dev.out().waitStarted(true));
    dev.out().setHeld(sound::framesFromMs(210));
    dev.render(sound::ManualOutput::kPeriodFrames);
    EXPECT_EQ(status("mode"), "playing");
    dev.out().setHeld(sound::framesFromMs(190));
    dev.render(sound::ManualOutput::kPeriodFrames);
    EXPECT_EQ(status("mode"), "stopped");
    EXPECT_TRUE(dev.out().waitLastCall("drain")) << "its tail is to be heard in full";
    EXPECT_EQ(status("position"), "810");  // 1 s less the 190 ms still held
}

// The end of an element can come while the output stands paused (here the render runs before
// the device has started the output again, as a test's clock can): the tail it holds is
// drained all the same, not left paused in the output.
TEST_F(HeardPosition, AnEndThatComesWhileTheOutputIsPausedIsDrained) {
    ASSERT_TRUE(dev.send("open " + e).ok());
    ASSERT_TRUE(dev.send("play " + e).ok());
    ASSERT_TRUE(dev.out().waitStarted(true));
    dev.out().setHeld(kSecond / 2);
    dev.render(kSecond + 4 * sound::ManualOutput::kPeriodFrames);
    ASSERT_TRUE(dev.send("pause " + e).ok());
    ASSERT_TRUE(dev.out().waitLastCall("pause"));
    dev.out().takeCalls();
    // Playing again, and its end heard, with no wait for the device to start the output.
    ASSERT_TRUE(dev.send("play " + e).ok());
    dev.out().setHeld(sound::framesFromMs(190));
    dev.render(sound::ManualOutput::kPeriodFrames);
    EXPECT_EQ(status("mode"), "stopped");
    EXPECT_TRUE(dev.out().waitLastCall("drain")) << "its tail is to be heard in full";
}

}  // namespace
}  // namespace soundtest
