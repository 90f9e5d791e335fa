// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The step to the next track in play order over the player's state (play_order.h's
// stepInPlayOrder), and the random source that every draw of the track search comes from: the
// step's, the passing over of failed tracks and the hint of the next track. UI thread only.

#include <random>

#include "playback/play_order.h"
#include "playback/player_state.h"

namespace sorvinta {

class TrackStepper {
  public:
    // Without a `random`, the draws come from a generator that the step reseeds from the clock
    // every time it runs; tests give a fixed one.
    explicit TrackStepper(PlayerState& state, RandomDraw random = {});
    TrackStepper(const TrackStepper&) = delete;
    TrackStepper& operator=(const TrackStepper&) = delete;

    // Chooses the next track into cursor (and lastChosen) by the play order; the caller clamps
    // cursor first.
    void step();
    // The source of every draw.
    const RandomDraw& random() const { return random_; }

  private:
    PlayerState& s_;
    std::mt19937 generator_;
    RandomDraw random_;
};

}  // namespace sorvinta
