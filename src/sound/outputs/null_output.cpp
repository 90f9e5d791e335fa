// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/outputs/null_output.h"

#include <chrono>

#include "sound/pcm_format.h"

namespace sound {

using Clock = std::chrono::steady_clock;

NullOutput::~NullOutput() {
    close();
}

bool NullOutput::open(Render render) {
    if (thread_.joinable()) return true;
    render_ = std::move(render);
    buffer_.assign(kPeriodFrames * kChannels, 0.0f);
    quit_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void NullOutput::play() {
    std::lock_guard lock(mutex_);
    playing_ = true;
    cv_.notify_all();
}

void NullOutput::pause() {
    std::unique_lock lock(mutex_);
    playing_ = false;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !rendering_; });
}

void NullOutput::close() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        playing_ = false;
        cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

// Output thread. Deadlines count from the moment playing (re)starts: the n-th period is due
// n * 1024 / 44100 s after it, so rounding never accumulates into drift.
void NullOutput::run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        cv_.wait(lock, [this] { return quit_ || playing_; });
        if (quit_) break;
        Clock::time_point start = Clock::now();
        std::uint64_t periods = 0;
        while (playing_ && !quit_) {
            rendering_ = true;
            lock.unlock();
            render_(buffer_.data(), kPeriodFrames);
            lock.lock();
            rendering_ = false;
            cv_.notify_all();
            ++periods;
            auto due = start + std::chrono::nanoseconds(periods * kPeriodFrames * 1'000'000'000ull /
                                                        kSampleRate);
            if (Clock::now() - due > std::chrono::milliseconds(200)) {
                // Far behind (the machine stalled): go on from now instead of rushing to catch up.
                start = due = Clock::now();
                periods = 0;
            }
            cv_.wait_until(lock, due, [this] { return quit_ || !playing_; });
        }
    }
}

std::unique_ptr<AudioOutput> makeNullOutput() {
    return std::make_unique<NullOutput>();
}

}  // namespace sound
