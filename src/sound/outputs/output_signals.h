// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What an output tells the rest of the program without calling into it: events for the player
// (the sound server went away or came back, no device could be opened, the server asks the
// stream to cork or to go on) and how much sound the output still holds, not yet heard.
//
// Threads: the output writes from its own thread (or the device's decoder thread); any thread
// reads. One small lock of its own, held for a few assignments and never around anything else,
// so it may be taken under any other lock of the sound layer. heldNow() asks the output for a
// fresh account first, which may take the output's own lock: it is for a thread that holds no
// lock of the sound layer and is not the output's (the device's caller thread).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace sound {

// The events, as bits of one word.
namespace output_event {
inline constexpr unsigned kNoDevice = 1u << 0;       // no output opened: plays into silence
inline constexpr unsigned kServerGone = 1u << 1;     // the sound server went away
inline constexpr unsigned kServerBack = 1u << 2;     // ... and the stream is on it again
inline constexpr unsigned kCorkChanged = 1u << 3;    // the server's cork request changed
inline constexpr unsigned kCorkRequested = 1u << 4;  // level: the server asks for a cork now
}  // namespace output_event

class OutputSignals {
  public:
    using Clock = std::chrono::steady_clock;

    // Adds events (any of output_event's bits but the level).
    void post(unsigned events) {
        std::lock_guard lock(mutex_);
        events_ |= events;
    }
    // The server asks the stream to cork (true) or to go on (false).
    void setCorkRequested(bool on) {
        std::lock_guard lock(mutex_);
        corkRequested_ = on;
        events_ |= output_event::kCorkChanged;
    }
    // The events since the last take, plus kCorkRequested while a cork request stands.
    unsigned take() {
        std::lock_guard lock(mutex_);
        const unsigned taken = events_ | (corkRequested_ ? output_event::kCorkRequested : 0u);
        events_ = 0;
        return taken;
    }

    // The output holds `frames` frames not yet heard, as of now; while `running`, they play out
    // at the sample rate from now on.
    void setHeld(std::size_t frames, bool running) {
        std::lock_guard lock(mutex_);
        held_ = frames;
        running_ = running;
        stamp_ = Clock::now();
    }
    // How the output publishes a fresh account of what it holds (setHeld) when asked; empty:
    // it publishes by itself only. The output sets it while open and clears it before it goes.
    void setRefresh(std::function<void()> refresh) {
        std::lock_guard lock(refreshMutex_);
        refresh_ = std::move(refresh);
    }
    // What the output holds now, from a fresh account where the output gives one.
    std::size_t heldNow(unsigned sampleRate) {
        {
            std::lock_guard lock(refreshMutex_);
            if (refresh_) refresh_();
        }
        return held(sampleRate);
    }
    // What the output holds now (0 for an output that holds nothing of its own), from what it
    // last published: played out at the sample rate since, while it said it was running.
    std::size_t held(unsigned sampleRate) const {
        std::lock_guard lock(mutex_);
        if (!running_ || held_ == 0) return held_;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - stamp_).count();
        const auto gone = std::uint64_t(elapsed) * sampleRate / 1'000'000;
        return gone >= held_ ? 0 : held_ - std::size_t(gone);
    }

  private:
    // Taken before the output's own lock (in refresh_), which is taken before mutex_.
    std::mutex refreshMutex_;
    std::function<void()> refresh_;
    mutable std::mutex mutex_;
    unsigned events_ = 0;
    bool corkRequested_ = false;
    std::size_t held_ = 0;
    bool running_ = false;
    Clock::time_point stamp_;
};

}  // namespace sound
