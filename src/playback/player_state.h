// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The player's state: the values the handlers of the window share. Numbers are plain ints; the
// empty value is 0. UI thread only.

#include <QByteArray>
#include <QString>
#include <array>

#include "library/track_table.h"
#include "playback/play_order.h"

namespace sorvinta {

struct PlayerState {
    QByteArray musicFolder;       // music folder: the root of the music tree
    QByteArray lastAcceptedName;  // bare name of the last file the scan accepted (empty: none)
    QByteArray element;    // device element of the current track: '"' path '"'; empty at first
    int elementTrack = 0;  // the track whose path element holds (tracks.path of it)
    int trackCount = 0;    // number of tracks, 0..50000
    PlayOrder playOrder = PlayOrder::Random;
    int cursor = 0;             // track cursor: the track the next step starts from
    int lastChosen = 0;         // track chosen by the last selection
    bool pausedByUser = false;  // true while paused by the pause button
    bool replayChosen = false;  // true makes the next random step take lastChosen again
    // The moves the buttons and menu items asked for since the search for a track that opens
    // last took them (play_order.h): how many, and the sum of their moves. They decide which way
    // the search goes over the tracks that fail.
    int askedMoves = 0;
    int askedMoveSum = 0;
    TrackTable tracks;                                // the track table, tracks 1..trackCount
    std::array<QString, kPlayOrders> playOrderNames;  // play-order names, indexed by play order
};

// A control asks for `move` (kMoveBack, kMoveOn, kMoveAgain), added to those asked before.
inline void askMove(PlayerState& s, int move) {
    ++s.askedMoves;
    s.askedMoveSum += move;
}
// A control puts the cursor at a place of its own (a play-order menu item): the moves asked
// before no longer count, and the search goes with the play order.
inline void askFreshStart(PlayerState& s) {
    ++s.askedMoves;
    s.askedMoveSum = 0;
}

// The exact comparisons, one per play order in order, that take the play order from the text of
// the play-order box; a text that is none of the names leaves playOrder.
inline void playOrderFromText(PlayerState& s, const QString& text) {
    for (int number = orderNumber(kFirstPlayOrder); number <= orderNumber(kLastPlayOrder); ++number)
        if (text == s.playOrderNames[size_t(number)]) s.playOrder = PlayOrder(number);
}

}  // namespace sorvinta
