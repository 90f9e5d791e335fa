// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The transport buttons, over the player's state and the sound layer. A button that changes
// what plays leaves cursor one step before the wanted track (or sets the rewind flag), ends a pause
// and stops the device; the monitor's next tick finds the device stopped and finishes the move
// with its pre-clamp and the step. The cursor arithmetic is the play order's (play_order.h).
// UI thread only.

#include "playback/player_state.h"
#include "playback/sound_port.h"

namespace sorvinta {

class TransportButtons {
  public:
    TransportButtons(PlayerState& state, SoundPort& port) : s_(state), port_(port) {}

    void nextClicked();      // ">>" next track
    void restartClicked();   // "<" restart the track
    void previousClicked();  // "<<" previous track
    void pauseClicked();     // "| |" pause
    void playClicked();      // ">" resume, or restart the track

  private:
    PlayerState& s_;
    SoundPort& port_;
};

}  // namespace sorvinta
