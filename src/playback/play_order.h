// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The play orders and all their arithmetic, in one place: the next-track step and its wrap, the
// random draw, where each button and menu item leaves the track cursor, which controls act in
// which order, and how a step passes over the tracks that failed to open. Every caller (the
// player's step and start-up, the monitor, the buttons, the menu items, the desktop's remote
// controls) asks these functions, so a new play order changes this file, its source, the
// play-order box's list and their tests.
//
// Pure functions of the values they are given: no Qt, no state of their own. They may be called
// from any thread; the player calls them on the UI thread, over its own state.
//
// Track numbers run 1..trackCount. Between a button and the monitor's next tick the cursor may lie
// one beyond either end (0 or trackCount + 1), and with one track at 2: the buttons' wraps add or
// take trackCount once only, and the monitor's wrap brings the cursor back before the step.

#include <functional>

namespace sorvinta {

// The play orders. The settings file stores each as its number (orderNumber) and the play-order
// box lists their names in this order.
enum class PlayOrder { Random = 0, Sequential = 1, Reverse = 2 };
inline constexpr PlayOrder kFirstPlayOrder = PlayOrder::Random;
inline constexpr PlayOrder kLastPlayOrder = PlayOrder::Reverse;
inline constexpr int kPlayOrders = 3;
// The number of a play order: what the settings file stores, the row of the play-order box.
constexpr int orderNumber(PlayOrder order) {
    return int(order);
}
// The play order of a number; one outside them saturates to the first or the last (the settings
// file's rule for a number it does not know).
constexpr PlayOrder playOrderOfNumber(int number) {
    return number < orderNumber(kFirstPlayOrder)  ? kFirstPlayOrder
           : number > orderNumber(kLastPlayOrder) ? kLastPlayOrder
                                                  : PlayOrder(number);
}

// A pseudo-random value in [0, 1).
using RandomDraw = std::function<float()>;

// Start-up's pre-clamp, saturating: above trackCount becomes trackCount, then below 1 becomes 1.
int clampAtStartUp(int cursor, int trackCount);
// The monitor's pre-clamp and the step's own wrap: above trackCount becomes 1, then below 1 becomes
// trackCount (so with an empty library 0 stays 0).
int wrapCursor(int cursor, int trackCount);
// The random draw: floor(r * count) + 1 for r in [0, 1), so 1..count; 1 when count is 0.
int drawTrack(float r, int count);

// The cursor and the rewind flag as the next-track step leaves them; the chosen track lastChosen is
// cursor.
struct Step {
    int cursor = 0;
    bool replayChosen = false;
};
// The next-track step (TrackStepper::step) from the cursor `cursor` that the caller has
// clamped: random order draws (`random` is called once) or, when the rewind flag `replayChosen` is
// 1, takes `lastChosen` again and clears the flag; sequential order goes one up, reverse one down;
// then the wrap.
Step stepInPlayOrder(PlayOrder order, int cursor, int lastChosen, bool replayChosen, int trackCount,
                     const RandomDraw& random);

// "<<" (previousButton) does anything at all: not in random order.
bool previousActs(PlayOrder order);
// ">" (playButton) restarts the track when not paused: not in random order.
bool restartActs(PlayOrder order);
// "<" and ">": the cursor one step before `cursor` in play order, so that the step lands on
// `cursor` again. Sequential: one down, 0 becomes trackCount; reverse: one up, trackCount becomes 0
// (so "<" on track trackCount - 1 leaves 0, and on trackCount leaves trackCount + 1); random:
// unchanged.
int cursorBeforeCurrent(PlayOrder order, int cursor, int trackCount);
// "<" (restartButton): in random order the last chosen track `lastChosen`, else as
// cursorBeforeCurrent.
int cursorToRestart(PlayOrder order, int cursor, int lastChosen, int trackCount);
// "<<" (previousButton): two steps back in play order, wrapped by adding or taking trackCount once.
int cursorForPrevious(PlayOrder order, int cursor, int trackCount);
// A play-order menu item for `order`: sequential puts the cursor on 1, reverse on trackCount,
// random leaves it; the step then moves one on from there.
int cursorForOrderItem(PlayOrder order, int cursor, int trackCount);

// The moves the controls ask for, in play order: "<<" a track back, ">>" a track on, "<" and
// ">" the same track again. The moves asked before one advance add up.
inline constexpr int kMoveBack = -1;
inline constexpr int kMoveOn = 1;
inline constexpr int kMoveAgain = 0;

// Which way the search for a track that opens goes over the tracks that fail: with the play order
// (the natural advance, ">>", the menu items, "<" and ">") or against it ("<<": the moves asked
// since the last advance sum to a move back).
enum class SearchWay { WithPlayOrder, AgainstPlayOrder };
SearchWay searchWayOf(int askedMoveSum);
// Whether the search's next try after a failed open goes against the play order (stepAgainst)
// rather than by the step: only `way` against it in sequential or reverse order (random order
// draws again).
bool triesAgainst(PlayOrder order, SearchWay way);
// The next try against the play order: one track the other way, wrapped.
int stepAgainst(PlayOrder order, int cursor, int trackCount);

// The desktop's shuffle: on in random order; switching it on picks random order, off picks
// sequential order.
bool shuffles(PlayOrder order);
PlayOrder orderForShuffle(bool on);

// What passing over failed tracks needs to know of them.
class FailedTrackSet {
  public:
    virtual ~FailedTrackSet() = default;
    virtual bool failed(int track) const = 0;
    // How many tracks have not failed.
    virtual int usable() const = 0;
    // The k-th track not failed, in track order (k in 1..usable()).
    virtual int nthUsable(int k) const = 0;
};
// The first track not failed from `from` on (itself included), going by `direction` (+1 or -1)
// and wrapping within 1..trackCount; `from` outside 1..trackCount starts at 1. 0 if every track
// failed.
int firstNotFailed(int from, int direction, int trackCount, const FailedTrackSet& failed);
// Where a step that landed on `landed` goes on: `landed` itself when it has not failed or when
// every track has; in random order a fresh draw among the tracks not failed (`random` is called
// once); otherwise the first track not failed going `way` (with the play order: up in
// sequential order, down in reverse; against it the other way).
int passOverFailed(PlayOrder order, int landed, SearchWay way, int trackCount,
                   const FailedTrackSet& failed, const RandomDraw& random);

}  // namespace sorvinta
