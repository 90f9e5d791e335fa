// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The transport buttons, over the player's state and the sound layer. A button that changes
// what plays leaves a2 one step before the wanted track (or sets the rewind flag), ends a pause
// and stops the device; the monitor's next tick finds the device stopped and finishes the move
// with its pre-clamp and the step. The cursor arithmetic is the play order's (play_order.h).
// UI thread only.

#include "playback/mci_port.h"
#include "playback/player_state.h"

namespace sorvinta {

class TransportButtons {
  public:
    TransportButtons(PlayerState& state, MciPort& port) : s_(state), port_(port) {}

    void Command1_Click();  // ">>" next track
    void Command2_Click();  // "<" restart the track
    void Command3_Click();  // "<<" previous track
    void Command4_Click();  // "| |" pause
    void Command5_Click();  // ">" resume, or restart the track

  private:
    PlayerState& s_;
    MciPort& port_;
};

}  // namespace sorvinta
