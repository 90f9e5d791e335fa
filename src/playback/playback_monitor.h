// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The playback monitor: the tick of Timer1, every 100 ms. The only place (besides start-up)
// that opens a track; it moves on when the device reports "stopped" and the user has not paused.
// UI thread only.

#include "playback/mci_port.h"
#include "playback/monitor_host.h"
#include "playback/player_state.h"

namespace sorvinta {

class PlaybackMonitor {
  public:
    PlaybackMonitor(PlayerState& state, MciPort& port, MonitorHost& host)
        : s_(state), port_(port), host_(host) {}

    void Timer1_Timer();

  private:
    PlayerState& s_;
    MciPort& port_;
    MonitorHost& host_;
};

}  // namespace sorvinta
