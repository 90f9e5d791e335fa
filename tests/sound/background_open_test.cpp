// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// "open" that goes on in the background (a device that waits for no open): the element is "not
// ready" until its sound is there, takes its commands in order meanwhile, and a file that turns
// out not to open fails at the element's next command. (On a real slow share:
// tests/slowshare.)

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "sound_test_support.h"

namespace soundtest {
namespace {

using sound::Code;
using namespace std::chrono_literals;

// Asks for the mode until it is no longer "not ready" (the opener and the decoder thread run
// on their own); at most a few seconds.
sound::Result settled(ManualDevice& dev, const std::string& e) {
    sound::Result r;
    for (int i = 0; i < 500; ++i) {
        r = dev.send("status " + e + " mode");
        if (!(r.ok() && r.reply == "not ready")) break;
        std::this_thread::sleep_for(10ms);
    }
    return r;
}

// Asks until the element's sound is there (its length is known, the files here state one) or
// a command fails, then for its mode; at most a few seconds. (A "stop" makes an element that is
// not ready "stopped" before its sound is there.)
sound::Result ready(ManualDevice& dev, const std::string& e) {
    for (int i = 0; i < 500; ++i) {
        const sound::Result r = dev.send("status " + e + " length");
        if (!r.ok()) return r;
        if (r.reply != "0") break;
        std::this_thread::sleep_for(10ms);
    }
    return dev.send("status " + e + " mode");
}

// Opens as a share that does not answer: the open of a file whose name starts with "hang" waits
// until the test lets that file go (and then opens it by its content, as any other).
class HangingShare {
  public:
    ~HangingShare() { releaseAll(); }
    sound::OpenFile openFile() {
        return [state = state_](const std::string& path, sound::DecoderContext& context) {
            if (fs::path(path).filename().string().rfind("hang", 0) == 0) {
                std::unique_lock lock(state->mutex);
                state->most[path] = std::max(state->most[path], ++state->waiting[path]);
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->all || state->let.count(path); });
                --state->waiting[path];
                state->changed.notify_all();
            }
            return sound::openDecoder(path, context);
        };
    }
    // Waits until `n` opens of `path` wait in the share (a few seconds at most); how many do.
    int waitWaiting(const std::string& path, int n) {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, 5s, [&] { return state_->waiting[path] == n; });
        return state_->waiting[path];
    }
    // The most opens of `path` that waited at one time.
    int mostWaiting(const std::string& path) {
        std::lock_guard lock(state_->mutex);
        return state_->most[path];
    }
    void release(const std::string& path) {
        std::lock_guard lock(state_->mutex);
        state_->let.insert(path);
        state_->changed.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(state_->mutex);
        state_->all = true;
        state_->changed.notify_all();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::map<std::string, int> waiting;  // opens waiting, per file
        std::map<std::string, int> most;     // ... the most at one time
        std::set<std::string> let;           // files let go
        bool all = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// How many of this process's file descriptors are open on `path`.
int openDescriptors(const fs::path& path) {
    int n = 0;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError) == path) ++n;
    }
    return n;
}

TEST(BackgroundOpen, CommandsBeforeTheSoundIsThereTakeEffectInOrder) {
    TempDir dir;
    const std::string path = (dir / "tone.mp3").string();
    ASSERT_TRUE(writeMedia(path, "mp3", 1.0));
    const std::string e = soundtest::quoted(fs::path(path));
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
        {{"play", "stop", "play"}, "playing"},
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
        const sound::Result r = ready(dev, e);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.reply, c.mode);
        EXPECT_GE(std::stoi(dev.send("status " + e + " length").reply), 1000);  // the file's
        if (std::string(c.mode) == "playing") {
            EXPECT_GT(rmsDb(dev.render(sound::kSampleRate / 4)), -40);  // sound, from its start
        }
        EXPECT_TRUE(dev.send("close " + e).ok());
    }
}

TEST(BackgroundOpen, ACloseBeforeTheSoundIsThereReleasesTheElement) {
    TempDir dir;
    const std::string path = (dir / "tone.wav").string();
    ASSERT_TRUE(writeMedia(path, "wav", 0.5));
    const std::string e = soundtest::quoted(fs::path(path));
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
    const std::string e = soundtest::quoted(fs::path(path));
    ManualDevice dev(0ms);
    const sound::Result opened = dev.send("open " + e);
    if (opened.ok()) {  // it went on in the background
        // Taken, or already failed: the first command that finds the failure says why.
        sound::Result r = dev.send("play " + e);
        if (r.ok()) r = settled(dev, e);
        EXPECT_EQ(r.code, Code::CannotOpen);
        EXPECT_NE(r.error.find("cannot open"), std::string::npos) << r.error;
        EXPECT_TRUE(r.reply.empty());
    } else {
        EXPECT_EQ(opened.code, Code::CannotOpen);
    }
    EXPECT_EQ(dev.send("status " + e + " mode").code, Code::NotOpen);
    // The name can be opened again (and fails again).
    const sound::Result again = dev.send("open " + e);
    EXPECT_TRUE(again.ok() || again.code == Code::CannotOpen) << again.error;
}

// A file that does not answer: "stop" makes its element "stopped" at once, and "close" closes
// it at once, while the open goes on; other files open and play meanwhile, and another open of
// the same file waits behind the first rather than beside it. What the open makes when it comes
// is dropped, and its file closed.
TEST(BackgroundOpen, AFileThatHangsIsStoppedAndClosedAtOnce) {
    TempDir dir;
    const fs::path hang = dir / "hang.mp3", next = dir / "next.wav";
    ASSERT_TRUE(writeMedia(hang, "mp3", 1.0));
    ASSERT_TRUE(writeMedia(next, "wav", 1.0));
    const std::string h = quoted(hang), n = quoted(next);
    HangingShare share;
    ManualDevice dev(20ms, share.openFile());
    ASSERT_TRUE(dev.send("open " + h).ok());
    ASSERT_EQ(share.waitWaiting(hang.string(), 1), 1);
    const struct {
        const char* command;
        const char* mode;  // at once afterwards
    } steps[] = {
        {"play", "not ready"}, {"stop", "stopped"},    {"pause", "stopped"},
        {"play", "not ready"}, {"pause", "not ready"}, {"stop", "stopped"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        ASSERT_TRUE(dev.send(std::string(step.command) + " " + h).ok());
        EXPECT_EQ(dev.mode(hang.string()), step.mode);
    }
    ASSERT_TRUE(dev.send("close " + h).ok());
    EXPECT_EQ(dev.send("status " + h + " mode").code, Code::NotOpen);

    ASSERT_TRUE(dev.send("open " + n).ok());
    ASSERT_TRUE(dev.send("play " + n).ok());
    EXPECT_EQ(settled(dev, n).reply, "playing");
    EXPECT_GT(rmsDb(dev.render(sound::kSampleRate / 4)), -40);

    ASSERT_TRUE(dev.send("open " + h).ok());
    EXPECT_EQ(dev.mode(hang.string()), "not ready");

    // The share answers: both opens run, one after the other; the first one's stream is dropped
    // (its file closed), the second one's is the element's.
    share.release(hang.string());
    ASSERT_TRUE(dev.send("play " + h).ok());
    EXPECT_EQ(ready(dev, h).reply, "playing");
    EXPECT_EQ(share.mostWaiting(hang.string()), 1) << "a second open beside the stuck one";
    ASSERT_TRUE(dev.send("close " + h).ok());
    for (int i = 0; i < 500 && openDescriptors(hang) > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(openDescriptors(hang), 0);
}

// Files that do not answer cost a thread each, four at most: the open of a fifth file fails at
// once, saying that the folder does not answer, until one of them has answered.
TEST(BackgroundOpen, OpensOfFilesThatHangAreBounded) {
    TempDir dir;
    HangingShare share;
    ManualDevice dev(20ms, share.openFile());
    auto element = [&](int i) { return dir / ("hang" + std::to_string(i) + ".mp3"); };
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(dev.send("open " + quoted(element(i))).ok()) << i;
        ASSERT_EQ(share.waitWaiting(element(i).string(), 1), 1) << i;
    }
    for (const fs::path& refused : {element(5), dir / "local.wav"}) {
        SCOPED_TRACE(refused.string());
        const sound::Result r = dev.send("open " + quoted(refused));
        EXPECT_EQ(r.code, Code::CannotOpen);
        EXPECT_EQ(r.error, "cannot open: the folder does not answer");
        EXPECT_EQ(dev.send("status " + quoted(refused) + " mode").code, Code::NotOpen);
    }
    // The first answers (its file is not there): its element fails, and a fifth file opens.
    share.release(element(1).string());
    EXPECT_EQ(settled(dev, quoted(element(1))).code, Code::CannotOpen);
    ASSERT_TRUE(dev.send("open " + quoted(element(5))).ok());
    EXPECT_EQ(dev.mode(element(5).string()), "not ready");
    share.releaseAll();  // the device's end then finds its lanes ending
}

}  // namespace
}  // namespace soundtest
