// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the user is told of the sound going away and coming back, kept calm: an outage (no
// device, or the sound server gone) is told only once it has lasted kTellAfter, so a server
// restart or a flapping server says nothing; the return is told only of an outage that was
// told. The monitor feeds it the output's events at each tick. UI thread only.

#include <chrono>
#include <functional>
#include <optional>

#include "notices/user_notices.h"
#include "playback/sound_port.h"

namespace sorvinta {

class OutageNotices {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kTellAfter{3000};

    // Tells through `notices`; `now` reads the clock (default: the steady clock).
    explicit OutageNotices(UserNotices& notices, std::function<Clock::time_point()> now = {});

    // One tick: the output's events since the last one (both gone and back may have come
    // between two ticks), then whatever has been due meanwhile.
    void onTick(const SoundEvents& events);

  private:
    void begin(Notice cause);
    void end();

    UserNotices& notices_;
    std::function<Clock::time_point()> now_;
    std::optional<Clock::time_point> since_;  // the start of the outage standing now
    Notice cause_ = Notice::SoundServerGone;  // what began it
    bool asked_ = false;                      // whether it has come to be told
    bool told_ = false;                       // ... and the registry told it
};

}  // namespace sorvinta
