// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The playback monitor: the tick of monitorTimer, every 100 ms. The only place (besides start-up)
// that opens a track; it moves on when the device reports "stopped" and the user has not paused.
// It also acts on what the sound output noted since the last tick: it tells the user of a
// missing device or a sound server gone and back (OutageNotices: only of outages that last),
// and pauses for the server's cork request
// with the pause button's handler (and resumes with ">"'s when the server asks to go on, unless
// the user paused or resumed meanwhile). UI thread only.

#include <functional>

#include "playback/monitor_host.h"
#include "playback/outage_notices.h"
#include "playback/player_state.h"
#include "playback/sound_port.h"

namespace sorvinta {

class PlaybackMonitor {
  public:
    // `notices`: where the outages are told; `now`: the clock by which an outage's length is
    // told (default: the steady clock).
    PlaybackMonitor(PlayerState& state, SoundPort& port, MonitorHost& host, UserNotices& notices,
                    std::function<OutageNotices::Clock::time_point()> now = {})
        : outages_(notices, std::move(now)), s_(state), port_(port), host_(host) {}

    void tick();

  private:
    // The output's events since the last tick: notices, and the cork request as a pause.
    void actOnSoundEvents();

    OutageNotices outages_;
    bool corkPaused_ = false;  // the pause standing now is the server's cork request's
    PlayerState& s_;
    SoundPort& port_;
    MonitorHost& host_;
};

}  // namespace sorvinta
