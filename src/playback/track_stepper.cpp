// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/track_stepper.h"

#include <chrono>
#include <cstdint>
#include <utility>

namespace sorvinta {

namespace {

// 24 random bits scaled into [0, 1): never 1.
float drawFrom(std::mt19937& generator) {
    return float(generator() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

TrackStepper::TrackStepper(PlayerState& state, RandomDraw random)
    : s_(state),
      random_(random ? std::move(random) : RandomDraw([this] { return drawFrom(generator_); })) {}

void TrackStepper::step() {
    generator_.seed(
        std::uint32_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    const Step step = stepInPlayOrder(s_.playOrder, s_.cursor, s_.lastChosen, s_.replayChosen,
                                      s_.trackCount, random_);
    s_.cursor = step.cursor;
    s_.replayChosen = step.replayChosen;
    s_.lastChosen = s_.cursor;
}

}  // namespace sorvinta
