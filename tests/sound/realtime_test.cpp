// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The silent real-time output, and the sorvinta-mci tool driven as a process.

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "sound_test_support.h"

namespace soundtest {
namespace {

// The default output (SORVINTA_OUTPUT), each open answered before "open" returns.
sound::DeviceOptions openingAtOnce() {
    sound::DeviceOptions options;
    options.openWait = kOpenAtOnce;
    return options;
}

TEST(NullOutput, KeepsRoughlyRealTime) {
    ::setenv("SORVINTA_OUTPUT", "null", 1);
    TempDir dir;
    const fs::path wav = dir / "half.wav";
    ASSERT_TRUE(writeMedia(wav, "wav", 0.5));
    sound::Device device(openingAtOnce());
    ASSERT_TRUE(device.send("open " + quoted(wav)).ok());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.send("play " + quoted(wav)).ok());
    EXPECT_EQ(device.send("status " + quoted(wav) + " mode").reply, "playing");
    double elapsed = 0;
    while (device.send("status " + quoted(wav) + " mode").reply == "playing" && elapsed < 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    EXPECT_EQ(device.send("status " + quoted(wav) + " mode").reply, "stopped");
    EXPECT_GT(elapsed, 0.4);
    EXPECT_LT(elapsed, 3.0);
}

// Stands for a sound card whose paused stream still costs CPU (as SDL's does). It renders
// nothing; it counts what the device asks of it, and its open() fails from the
// `fail_from`-th call on.
class CountingOutput final : public sound::AudioOutput {
  public:
    struct Counts {
        std::atomic<int> opens{0}, closes{0};
        std::atomic<bool> started{false};
    };

    CountingOutput(std::shared_ptr<Counts> counts, int fail_from)
        : counts_(std::move(counts)), fail_from_(fail_from) {}
    bool open(Render) override { return ++counts_->opens < fail_from_; }
    void play() override { counts_->started = true; }
    void pause() override { counts_->started = false; }
    void close() override {
        counts_->started = false;
        ++counts_->closes;
    }
    bool costsWhilePaused() const override { return true; }

  private:
    std::shared_ptr<Counts> counts_;
    const int fail_from_;
};

sound::DeviceOptions countingOptions(const std::shared_ptr<CountingOutput::Counts>& counts,
                                     int fail_from = 1000) {
    sound::DeviceOptions options;
    options.openWait = kOpenAtOnce;
    options.makeOutput = [=] { return std::make_unique<CountingOutput>(counts, fail_from); };
    options.idleOutputCloseDelay = std::chrono::milliseconds(50);
    return options;
}

// Polls `condition` for up to 10 s of wall-clock time.
template <typename Condition>
bool eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(IdleOutput, IsClosedWhileNothingPlaysAndOpenedAgainAtPlay) {
    TempDir dir;
    const fs::path wav = dir / "tone.wav";
    ASSERT_TRUE(writeMedia(wav, "wav", 0.5));
    const std::string e = quoted(wav);
    auto counts = std::make_shared<CountingOutput::Counts>();
    {
        sound::Device device(countingOptions(counts));
        ASSERT_TRUE(device.send("open " + e).ok());
        EXPECT_TRUE(eventually([&] { return counts->closes == 1; })) << "idle since the start";
        EXPECT_EQ(counts->opens, 1);

        ASSERT_TRUE(device.send("play " + e).ok());
        EXPECT_TRUE(eventually([&] { return counts->opens == 2 && counts->started; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(counts->closes, 1) << "an output that plays stays open";

        ASSERT_TRUE(device.send("pause " + e).ok());
        EXPECT_TRUE(eventually([&] { return counts->closes == 2; }));
        EXPECT_EQ(device.send("status " + e + " mode").reply, "paused");
        ASSERT_TRUE(device.send("play " + e).ok());
        EXPECT_TRUE(eventually([&] { return counts->opens == 3 && counts->started; }));
    }
    EXPECT_EQ(counts->closes, 3);
}

// When the output cannot open, at the start or again after it was let go for being idle, the
// device plays on its silent real-time output: a track still plays and ends.
TEST(IdleOutput, AnOutputThatCannotOpenFallsBackToSilence) {
    TempDir dir;
    const fs::path wav = dir / "short.wav";
    ASSERT_TRUE(writeMedia(wav, "wav", 0.3));
    const std::string e = quoted(wav);
    for (int fail_from : {1, 2}) {
        SCOPED_TRACE("open fails from call " + std::to_string(fail_from));
        auto counts = std::make_shared<CountingOutput::Counts>();
        sound::Device device(countingOptions(counts, fail_from));
        ASSERT_TRUE(device.send("open " + e).ok());
        if (fail_from == 2) {  // opened at the start, then let go for being idle
            ASSERT_TRUE(eventually([&] { return counts->closes == 1; }));
        }
        ASSERT_TRUE(device.send("play " + e).ok());
        EXPECT_TRUE(
            eventually([&] { return device.send("status " + e + " mode").reply != "playing"; }));
        EXPECT_EQ(device.send("status " + e + " mode").reply, "stopped");
        EXPECT_EQ(counts->opens, fail_from);
        EXPECT_FALSE(counts->started);
    }
}

// SDL's disk driver stands in for a sound card: it writes what it is given, so the SDL output
// path is heard end to end. It runs at about real time, as a card does: much faster, a loaded
// machine's decoder thread falls behind and the sound gets gaps that no listener would hear.
TEST(SdlOutput, PlaysTheWholeSoundThroughSdl) {
    TempDir dir;
    const fs::path wav = dir / "tone.wav", disk = dir / "disk.raw";
    ASSERT_TRUE(writeMedia(wav, "wav", 1.0));
    ::setenv("SORVINTA_OUTPUT", "sdl", 1);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "23", 1);  // ms per 1024-frame period: real time
    {
        sound::Device device(openingAtOnce());
        ASSERT_TRUE(device.send("open " + quoted(wav)).ok());
        ASSERT_TRUE(device.send("play " + quoted(wav)).ok());
        for (int i = 0; i < 1000; ++i) {
            if (device.send("status " + quoted(wav) + " mode").reply != "playing") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(device.send("status " + quoted(wav) + " mode").reply, "stopped");
    }
    ::unsetenv("SDL_AUDIODRIVER");
    ::setenv("SORVINTA_OUTPUT", "null", 1);

    // What was written: silence, the sound, silence (float32 stereo).
    const std::string bytes = testkit::readBytes(disk);
    std::vector<float> pcm(bytes.size() / sizeof(float));
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(float));
    std::size_t first = 0, last = pcm.size();
    while (first < pcm.size() && pcm[first] == 0.0f) ++first;
    while (last > first && pcm[last - 1] == 0.0f) --last;
    const std::vector<float> sound(pcm.begin() + std::ptrdiff_t(first & ~std::size_t(1)),
                                   pcm.begin() + std::ptrdiff_t(last));
    EXPECT_NEAR(seconds(sound), 1.0, 0.01);
    EXPECT_GT(rmsDb(sound), -40);
}

// Runs a shell command line; returns what it printed on standard output, its status in
// `status` (-1 if it could not start).
std::string runShell(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
    *status = ::pclose(pipe);
    return output;
}

TEST(Tool, AnswersOneLinePerCommand) {
    TempDir dir;
    const fs::path wav = dir / "a.wav";
    ASSERT_TRUE(writeMedia(wav, "wav", 2.0));
    const std::string e = quoted(wav), missing = quoted(dir / "missing.wav");
    const fs::path script = dir / "script.txt";
    {
        std::ofstream out(script, std::ios::binary);
        out << "open " << e << "\n"
            << "status " << e << " mode\n"
            << "Play " << e << "\r\n"
            << "STATUS " << e << " MODE\n"
            << "\n"
            << "jump " << e << "\n"
            << "open " << missing << "\n"
            << "status " << missing << " mode\n"
            << "pause " << e << "\n"
            << "status " << e << " mode\n"
            << "close " << e << "\n"
            << "status " << e << " mode";  // no newline at the end
    }
    const std::string command =
        "SORVINTA_OUTPUT=null '" SORVINTA_MCI_TOOL "' < '" + script.string() + "' 2>/dev/null";
    int status = -1;
    const std::string output = runShell(command, &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 12u) << output;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "stopped");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "playing");
    EXPECT_EQ(lines[4].rfind("error 1: unknown command", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("error 1: unknown command: jump", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6].rfind("error 5: cannot open: ", 0), 0u) << lines[6];
    EXPECT_EQ(lines[7].rfind("error 3: not open", 0), 0u) << lines[7];
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "paused");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11].rfind("error 3: not open", 0), 0u) << lines[11];
}

TEST(Tool, AnyArgumentPrintsUsage) {
    const std::string command = "'" SORVINTA_MCI_TOOL "' --help </dev/null 2>&1";
    int status = -1;
    const std::string output = runShell(command, &status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(output.find("sleep"), std::string::npos) << "usage shows how to keep listening";
}

}  // namespace
}  // namespace soundtest
