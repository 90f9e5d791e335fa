// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// "open" that goes on in the background (a device that waits for no open): the element is "not
// ready" until its sound is there, takes its commands in order meanwhile, and a file that turns
// out not to open fails at the element's next command. (On a real slow share:
// tests/slowshare.)

#include <chrono>
#include <thread>

#include "mci_test_support.h"

namespace mcitest {
namespace {

using mci::Code;
using namespace std::chrono_literals;

// Asks for the mode until it is no longer "not ready" (the opener and the decoder thread run
// on their own); at most a few seconds.
mci::Result settled(ManualDevice& dev, const std::string& e) {
    mci::Result r;
    for (int i = 0; i < 500; ++i) {
        r = dev.send("status " + e + " mode");
        if (!(r.ok() && r.reply == "not ready")) break;
        std::this_thread::sleep_for(10ms);
    }
    return r;
}

TEST(BackgroundOpen, CommandsBeforeTheSoundIsThereTakeEffectInOrder) {
    TempDir dir;
    const std::string path = (dir / "tone.mp3").string();
    ASSERT_TRUE(writeMedia(path, "mp3", 1.0));
    const std::string e = mcitest::quoted(fs::path(path));
    const struct {
        std::vector<std::string> commands;  // sent right after "open", before it is ready
        const char* mode;                   // the mode once the element is ready
    } cases[] = {
        {{}, "stopped"},
        {{"play"}, "playing"},
        {{"play", "pause"}, "paused"},
        {{"play", "stop"}, "stopped"},
        {{"pause", "play"}, "playing"},
        {{"play", "seek @ to start"}, "stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode + std::string(" after ") + std::to_string(c.commands.size()));
        ManualDevice dev(0ms);
        ASSERT_TRUE(dev.send("open " + e).ok());
        // Answered at once, whatever the open is doing.
        const std::string first = dev.mode(path);
        EXPECT_TRUE(first == "not ready" || first == "stopped") << first;
        EXPECT_EQ(dev.send("status " + e + " length").code, Code::Ok);
        for (std::string command : c.commands) {
            if (const auto at = command.find('@'); at != std::string::npos)
                command.replace(at, 1, e);
            else
                command += " " + e;
            EXPECT_TRUE(dev.send(command).ok()) << command;
        }
        const mci::Result r = settled(dev, e);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.reply, c.mode);
        EXPECT_GE(std::stoi(dev.send("status " + e + " length").reply), 1000);  // the file's
        if (std::string(c.mode) == "playing") {
            EXPECT_GT(rmsDb(dev.render(mci::kSampleRate / 4)), -40);  // sound, from its start
        }
        EXPECT_TRUE(dev.send("close " + e).ok());
    }
}

TEST(BackgroundOpen, ACloseBeforeTheSoundIsThereReleasesTheElement) {
    TempDir dir;
    const std::string path = (dir / "tone.wav").string();
    ASSERT_TRUE(writeMedia(path, "wav", 0.5));
    const std::string e = mcitest::quoted(fs::path(path));
    ManualDevice dev(0ms);
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(dev.send("open " + e).ok());
        ASSERT_TRUE(dev.send("play " + e).ok());
        ASSERT_TRUE(dev.send("close " + e).ok());
        EXPECT_EQ(dev.send("status " + e + " mode").code, Code::NotOpen);
    }
    // Opened again and left to be ready, it plays.
    ASSERT_TRUE(dev.send("open " + e).ok());
    ASSERT_TRUE(dev.send("play " + e).ok());
    EXPECT_EQ(settled(dev, e).reply, "playing");
}

TEST(BackgroundOpen, AFileThatDoesNotOpenFailsAtItsNextCommandAndIsGone) {
    TempDir dir;
    const std::string path = (dir / "noise.mp3").string();
    ASSERT_TRUE(testkit::writeBytes(path, std::string(4096, '\x5a')));
    const std::string e = mcitest::quoted(fs::path(path));
    ManualDevice dev(0ms);
    const mci::Result opened = dev.send("open " + e);
    if (opened.ok()) {  // it went on in the background
        // Taken, or already failed: the first command that finds the failure says why.
        mci::Result r = dev.send("play " + e);
        if (r.ok()) r = settled(dev, e);
        EXPECT_EQ(r.code, Code::CannotOpen);
        EXPECT_NE(r.error.find("cannot open"), std::string::npos) << r.error;
        EXPECT_TRUE(r.reply.empty());
    } else {
        EXPECT_EQ(opened.code, Code::CannotOpen);
    }
    EXPECT_EQ(dev.send("status " + e + " mode").code, Code::NotOpen);
    // The name can be opened again (and fails again).
    const mci::Result again = dev.send("open " + e);
    EXPECT_TRUE(again.ok() || again.code == Code::CannotOpen) << again.error;
}

}  // namespace
}  // namespace mcitest
