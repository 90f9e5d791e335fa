// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Opening a track as the player's element, and starting the element from its beginning: the
// commands of a track change. UI thread only.

#include <QByteArray>

#include "playback/play_order.h"
#include "playback/player_state.h"
#include "playback/sound_port.h"

namespace sorvinta {

class TrackOpener {
  public:
    // `random`: the source the hint's step would draw from (it never draws: random order gives
    // no hint); it must outlive the opener.
    TrackOpener(PlayerState& state, SoundPort& port, const RandomDraw& random)
        : s_(state), port_(port), random_(random) {}

    // Makes element the element of track cursor ('"' + its path + '"', elementTrack = cursor)
    // and sends "Open" for it: the sound layer's answer (code 0: opened; else its reason in
    // `error`). After an open, tells the sound layer which track comes next.
    SoundAnswer open();

  private:
    // In sequential and reverse order: the next track's file, which the sound layer may open
    // ahead.
    void hintNextTrack();

    PlayerState& s_;
    SoundPort& port_;
    const RandomDraw& random_;
};

// "seek <element> to start", then "play <element>": the track plays from its beginning.
void startFromBeginning(SoundPort& port, const QByteArray& element);

}  // namespace sorvinta
