// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/play_order.h"

#include <cmath>

namespace sorvinta {

// Computes where the track cursor goes, as plain arithmetic on the values passed in, so the caller
// must store the returned cursor and flag. In sequential and reverse order, restart and previous
// leave the cursor one step short; wrapCursor brings it back into range and stepTrack makes the
// last move. If the track landed on has failed, passOverFailed finds another by a fresh draw or by
// walking with firstNotFailed.
int clampAtStartUp(int cursor, int nmax) {
    if (cursor > nmax) cursor = nmax;
    if (cursor < 1) cursor = 1;
    return cursor;
}

int wrapCursor(int cursor, int nmax) {
    if (cursor > nmax) cursor = 1;
    if (cursor < 1) cursor = nmax;
    return cursor;
}

// With r 0.5 and count 5 the product is 2.5, the floor 2 and the result 3.
int drawTrack(float r, int count) {
    return int(std::floor(double(r) * count)) + 1;
}

Step stepTrack(int order, int a2, int a3, int b2, int nmax, const RandomDraw& random) {
    // Separate tests one after the other, each on what the earlier ones left.
    if (order == kRandomOrder && b2 == 0) a2 = drawTrack(random(), nmax);
    // Must stay below the draw: it clears b2, so placed first it would let the draw run too and
    // overwrite a3.
    if (order == kRandomOrder && b2 == 1) {
        a2 = a3;
        b2 = 0;
    }
    if (order == kSequentialOrder) a2 = a2 + 1;
    if (order == kReverseOrder) a2 = a2 - 1;
    return {wrapCursor(a2, nmax), b2};
}

bool previousActs(int order) {
    return order != kRandomOrder;
}

bool restartActs(int order) {
    return order != kRandomOrder;
}

int cursorBeforeCurrent(int order, int a2, int nmax) {
    if (order == kSequentialOrder) {
        a2 = a2 - 1;
        if (a2 == 0) a2 = nmax;
    }
    // With nmax 5, a2 4 becomes 5 and then 0; wrapCursor makes that 5, and the step down lands on
    // 4 again.
    if (order == kReverseOrder) {
        a2 = a2 + 1;
        if (a2 == nmax) a2 = 0;
    }
    return a2;
}

int cursorToRestart(int order, int a2, int a3, int nmax) {
    if (order == kRandomOrder) a2 = a3;
    return cursorBeforeCurrent(order, a2, nmax);
}

// Sequential with nmax 10: from 1 the cursor goes to -1, then 9, and the step lands on 10.
int cursorForPrevious(int order, int a2, int nmax) {
    if (order == kSequentialOrder) {
        a2 = a2 - 2;
        if (a2 <= 0) a2 = a2 + nmax;
    }
    if (order == kReverseOrder) {
        a2 = a2 + 2;
        if (a2 > nmax) a2 = a2 - nmax;
    }
    return a2;
}

int cursorForOrderItem(int order, int a2, int nmax) {
    if (order == kSequentialOrder) return 1;
    if (order == kReverseOrder) return nmax;
    return a2;
}

bool shuffles(int order) {
    return order == kRandomOrder;
}

int orderForShuffle(bool on) {
    return on ? kRandomOrder : kSequentialOrder;
}

int firstNotFailed(int from, int direction, int nmax, const FailedTrackSet& failed) {
    if (failed.usable() == 0) return 0;
    int t = from < 1 || from > nmax ? 1 : from;
    // At most nmax turns, so the walk ends after one full round. With tracks 3 and 4 of 5 failed,
    // starting at 3 gives 5 going up and 2 going down.
    for (int i = 0; i < nmax; ++i) {
        if (!failed.failed(t)) return t;
        t += direction;
        if (t > nmax) t = 1;
        if (t < 1) t = nmax;
    }
    return 0;
}

SearchWay searchWayOf(int askedMoveSum) {
    return askedMoveSum < 0 ? SearchWay::AgainstPlayOrder : SearchWay::WithPlayOrder;
}

bool triesAgainst(int order, SearchWay way) {
    return way == SearchWay::AgainstPlayOrder && order != kRandomOrder;
}

namespace {

// The direction of the track numbers that `way` goes in an ordered play order.
int directionOf(int order, SearchWay way) {
    // Random order would count as upward here, so callers rule it out first.
    const int withOrder = order == kReverseOrder ? -1 : 1;
    return way == SearchWay::WithPlayOrder ? withOrder : -withOrder;
}

}  // namespace

int stepAgainst(int order, int a2, int nmax) {
    return wrapCursor(a2 + directionOf(order, SearchWay::AgainstPlayOrder), nmax);
}

int passOverFailed(int order, int landed, SearchWay way, int nmax, const FailedTrackSet& failed,
                   const RandomDraw& random) {
    // The usable() test also protects the draw below: a count of 0 would yield 1, outside what
    // nthUsable accepts.
    if (!failed.failed(landed) || failed.usable() == 0) return landed;
    if (order == kRandomOrder) return failed.nthUsable(drawTrack(random(), failed.usable()));
    return firstNotFailed(landed, directionOf(order, way), nmax, failed);
}

}  // namespace sorvinta
