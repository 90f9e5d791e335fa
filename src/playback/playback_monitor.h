// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The playback monitor: the tick of monitorTimer, every 100 ms. Besides start-up, the only place
// that changes the track: it moves on when the device reports "stopped" and the user has not
// paused, through the track search (which steps and opens), then shows the track and starts it
// from its beginning; while the search has found nothing yet, the tick hands over to it.
// It also acts on what the sound output noted since the last tick: it tells the user of a
// missing device or a sound server gone and back (OutageNotices: only of outages that last),
// and pauses for the server's cork request
// with the pause button's handler (and resumes with ">"'s when the server asks to go on, unless
// the user paused or resumed meanwhile). UI thread only: the tick runs on the window's thread, and
// nothing of it is left running when it returns.

#include <functional>

#include "playback/monitor_host.h"
#include "playback/outage_notices.h"
#include "playback/player_state.h"
#include "playback/sound_port.h"
#include "playback/track_search.h"

namespace sorvinta {

class PlaybackMonitor {
  public:
    // `search`: the track search the tick hands over to and advances with; `notices`: where the
    // outages are told; `now`: the clock by which an outage's length is told (default: the
    // steady clock).
    PlaybackMonitor(PlayerState& state, SoundPort& port, MonitorHost& host,
                    PlayableTrackSearch& search, UserNotices& notices,
                    std::function<OutageNotices::Clock::time_point()> now = {})
        : outages_(notices, std::move(now)), s_(state), port_(port), host_(host), search_(search) {}

    // Yields to the window's events, takes the play order from its box, acts on the sound
    // output's events, asks the device's mode and shows it; then the search's turn, else the
    // advance: "close", the step to a track that opens, the display, and the start of the track
    // from its beginning.
    void tick();

  private:
    // The output's events since the last tick: notices, and the cork request as a pause.
    void actOnSoundEvents();

    OutageNotices outages_;
    bool corkPaused_ = false;  // the pause standing now is the server's cork request's
    PlayerState& s_;
    SoundPort& port_;
    MonitorHost& host_;
    PlayableTrackSearch& search_;
};

}  // namespace sorvinta
