// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/play_order.h"

#include <cmath>

namespace sorvinta {

int clampAtStartUp(int cursor, int trackCount) {
    if (cursor > trackCount) cursor = trackCount;
    if (cursor < 1) cursor = 1;
    return cursor;
}

int wrapCursor(int cursor, int trackCount) {
    if (cursor > trackCount) cursor = 1;
    if (cursor < 1) cursor = trackCount;
    return cursor;
}

// With r 0.5 and count 5 the product is 2.5, the floor 2 and the result 3.
int drawTrack(float r, int count) {
    return int(std::floor(double(r) * count)) + 1;
}

Step stepInPlayOrder(PlayOrder order, int cursor, int lastChosen, bool replayChosen, int trackCount,
                     const RandomDraw& random) {
    // Separate tests one after the other, each on what the earlier ones left.
    if (order == PlayOrder::Random && !replayChosen) cursor = drawTrack(random(), trackCount);
    if (order == PlayOrder::Random && replayChosen) {
        cursor = lastChosen;
        replayChosen = false;
    }
    if (order == PlayOrder::Sequential) cursor = cursor + 1;
    if (order == PlayOrder::Reverse) cursor = cursor - 1;
    return {wrapCursor(cursor, trackCount), replayChosen};
}

bool previousActs(PlayOrder order) {
    return order != PlayOrder::Random;
}

bool restartActs(PlayOrder order) {
    return order != PlayOrder::Random;
}

int cursorBeforeCurrent(PlayOrder order, int cursor, int trackCount) {
    if (order == PlayOrder::Sequential) {
        cursor = cursor - 1;
        if (cursor == 0) cursor = trackCount;
    }
    if (order == PlayOrder::Reverse) {
        cursor = cursor + 1;
        if (cursor == trackCount) cursor = 0;
    }
    return cursor;
}

int cursorToRestart(PlayOrder order, int cursor, int lastChosen, int trackCount) {
    if (order == PlayOrder::Random) cursor = lastChosen;
    return cursorBeforeCurrent(order, cursor, trackCount);
}

int cursorForPrevious(PlayOrder order, int cursor, int trackCount) {
    if (order == PlayOrder::Sequential) {
        cursor = cursor - 2;
        if (cursor <= 0) cursor = cursor + trackCount;
    }
    if (order == PlayOrder::Reverse) {
        cursor = cursor + 2;
        if (cursor > trackCount) cursor = cursor - trackCount;
    }
    return cursor;
}

int cursorForOrderItem(PlayOrder order, int cursor, int trackCount) {
    if (order == PlayOrder::Sequential) return 1;
    if (order == PlayOrder::Reverse) return trackCount;
    return cursor;
}

bool shuffles(PlayOrder order) {
    return order == PlayOrder::Random;
}

PlayOrder orderForShuffle(bool on) {
    return on ? PlayOrder::Random : PlayOrder::Sequential;
}

int firstNotFailed(int from, int direction, int trackCount, const FailedTrackSet& failed) {
    if (failed.usable() == 0) return 0;
    int t = from < 1 || from > trackCount ? 1 : from;
    for (int i = 0; i < trackCount; ++i) {
        if (!failed.failed(t)) return t;
        t += direction;
        if (t > trackCount) t = 1;
        if (t < 1) t = trackCount;
    }
    return 0;
}

SearchWay searchWayOf(int askedMoveSum) {
    return askedMoveSum < 0 ? SearchWay::AgainstPlayOrder : SearchWay::WithPlayOrder;
}

bool triesAgainst(PlayOrder order, SearchWay way) {
    return way == SearchWay::AgainstPlayOrder && order != PlayOrder::Random;
}

namespace {

// The direction of the track numbers that `way` goes in an ordered play order.
int directionOf(PlayOrder order, SearchWay way) {
    const int withOrder = order == PlayOrder::Reverse ? -1 : 1;
    return way == SearchWay::WithPlayOrder ? withOrder : -withOrder;
}

}  // namespace

int stepAgainst(PlayOrder order, int cursor, int trackCount) {
    return wrapCursor(cursor + directionOf(order, SearchWay::AgainstPlayOrder), trackCount);
}

int passOverFailed(PlayOrder order, int landed, SearchWay way, int trackCount,
                   const FailedTrackSet& failed, const RandomDraw& random) {
    if (!failed.failed(landed) || failed.usable() == 0) return landed;
    if (order == PlayOrder::Random) return failed.nthUsable(drawTrack(random(), failed.usable()));
    return firstNotFailed(landed, directionOf(order, way), trackCount, failed);
}

}  // namespace sorvinta
