// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testkit/manual_output.h"

#include <algorithm>

#include "sound/pcm_format.h"

namespace sound {

bool ManualOutput::open(Render render) {
    std::lock_guard lock(mutex_);
    render_ = std::move(render);
    opened_ = true;
    calls_.push_back("open");
    cv_.notify_all();
    return true;
}

void ManualOutput::play() {
    std::lock_guard lock(mutex_);
    started_ = true;
    calls_.push_back("play");
    cv_.notify_all();
}

void ManualOutput::pause() {
    std::lock_guard lock(mutex_);
    started_ = false;
    calls_.push_back("pause");
    cv_.notify_all();
}

void ManualOutput::drain() {
    std::lock_guard lock(mutex_);
    started_ = false;
    calls_.push_back("drain");
    cv_.notify_all();
}

void ManualOutput::discard() {
    std::lock_guard lock(mutex_);
    calls_.push_back("discard");
    cv_.notify_all();
    if (signals_) signals_->setHeld(0, false);
}

void ManualOutput::setHeld(std::size_t frames) {
    std::lock_guard lock(mutex_);
    if (signals_) signals_->setHeld(frames, false);
}

void ManualOutput::close() {
    std::lock_guard lock(mutex_);
    started_ = false;
    opened_ = false;
    // An advance() already under way keeps rendering with its own copy.
    render_ = nullptr;
    calls_.push_back("close");
    cv_.notify_all();
}

// Waits for the open even when `frames` is 0. On failure nothing has been rendered or captured.
bool ManualOutput::advance(std::size_t frames) {
    Render render;
    {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::seconds(5), [this] { return opened_; })) return false;
        render = render_;
    }
    // The render runs without our lock: it may wait for the decoder thread, which may call
    // play() or pause() meanwhile.
    std::vector<float> period(kPeriodFrames * kChannels);
    while (frames > 0) {
        // The last period may be short: 2500 frames render as 1024, 1024 and 452, and only the
        // samples of those `n` frames are copied from the reused buffer.
        const std::size_t n = std::min(frames, kPeriodFrames);
        render(period.data(), n);
        captured_.insert(captured_.end(), period.begin(), period.begin() + n * kChannels);
        frames -= n;
    }
    return true;
}

// Takes no lock because `captured_` is touched only here and in advance(), both called on the
// test's thread.
std::vector<float> ManualOutput::takeCaptured() {
    std::vector<float> out;
    out.swap(captured_);
    return out;
}

std::vector<std::string> ManualOutput::takeCalls() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.swap(calls_);
    return out;
}

// The result is the state, not whether the wait succeeded: waitStarted(false) returns false when
// the output has stopped and true on a timeout. drain() and close() count as stopped too.
bool ManualOutput::waitStarted(bool want, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [&] { return started_ == want; });
    return started_;
}

bool ManualOutput::waitLastCall(const std::string& call, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return !calls_.empty() && calls_.back() == call; });
}

}  // namespace sound
