// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the player shows of itself to the layers above it (the desktop's remote controls): the
// track open, the pause, the play order, the device's mode and whether the player has ended.
// Read-only; it reads the player's state as it stands. UI thread only.

#include <QByteArray>

#include "playback/play_order.h"
#include "playback/player_state.h"

namespace sorvinta {

class PlayerView {
  public:
    PlayerView(const PlayerState& state, const QByteArray& deviceMode, const bool& ended)
        : s_(state), deviceMode_(deviceMode), ended_(ended) {}

    // True once shutdown has run: the device is closed and no handler runs again.
    bool ended() const { return ended_; }
    // The element of the track last opened (or tried), for the sound layer's status queries;
    // empty before the first open.
    const QByteArray& element() const { return s_.element; }
    // The path of the file that element names, from the track table (empty with no element).
    QByteArray trackPath() const {
        return s_.element.isEmpty() ? QByteArray()
                                    : s_.tracks.path(s_.musicFolder, s_.elementTrack);
    }
    // The track chosen by the last step.
    int chosenTrack() const { return s_.lastChosen; }
    bool pausedByUser() const { return s_.pausedByUser; }
    PlayOrder playOrder() const { return s_.playOrder; }
    // The reply of the last tick's mode query (empty: nothing open).
    const QByteArray& deviceMode() const { return deviceMode_; }

  private:
    const PlayerState& s_;
    const QByteArray& deviceMode_;
    const bool& ended_;
};

}  // namespace sorvinta
