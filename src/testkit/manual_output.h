// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// An output driven by a test's own clock: the test calls advance(frames) and the device's render
// runs at once on the test's thread, and what it mixed is kept for the test to inspect. It
// renders whether or not the device has started it (a device that has not renders silence, as
// it mixes only playing elements), and the render waits for the decoder rather than underrun,
// so what a test hears does not depend on thread timing.
//
// Use: options.makeOutput = [&] { auto o = std::make_unique<sound::ManualOutput>(); out = o.get();
// return o; }; the device calls makeOutput once, in its constructor, and opens the output on
// its decoder thread (advance() waits for that).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "sound/outputs/audio_output.h"

namespace sound {

class ManualOutput final : public AudioOutput {
  public:
    static constexpr std::size_t kPeriodFrames = 1024;

    // Device side (decoder thread).
    bool open(Render render) override;
    void play() override;
    void pause() override;
    void drain() override;
    void discard() override;
    void close() override;
    bool rendersOnDemand() const override { return true; }
    void attach(std::shared_ptr<OutputSignals> outputSignals) override {
        signals_ = std::move(outputSignals);
    }

    // Test thread. Renders `frames` frames in periods of kPeriodFrames and appends them to the
    // capture. False if the device did not open the output within a few seconds.
    bool advance(std::size_t frames);

    // Test thread. The interleaved frames rendered since the last call.
    std::vector<float> takeCaptured();

    // Whether the device has the output started (between its play() and pause()); waits up to
    // `timeout` for it to become `want`, and returns the state then.
    bool waitStarted(bool want, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Test thread. Says the output holds `frames` frames not yet heard (as a sound server's
    // buffer would), standing still until the next call; a discard makes it 0. Needs the
    // device's attach(), which comes before the first open.
    void setHeld(std::size_t frames);

    // Test thread. What the device asked of the output since the last call, in order: "open",
    // "play", "pause", "drain", "discard", "close".
    std::vector<std::string> takeCalls();
    // Test thread. Waits up to `timeout` until the device's calls since the last takeCalls()
    // end with `call`; true if they do.
    bool waitLastCall(const std::string& call,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    Render render_;
    bool opened_ = false;
    bool started_ = false;
    std::vector<float> captured_;
    std::vector<std::string> calls_;
    std::shared_ptr<OutputSignals> signals_;
};

}  // namespace sound
