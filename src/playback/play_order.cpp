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

int drawTrack(float r, int count) {
    return int(std::floor(double(r) * count)) + 1;
}

Step stepInPlayOrder(int order, int cursor, int lastChosen, int replayChosen, int trackCount,
                     const RandomDraw& random) {
    // Separate tests one after the other, each on what the earlier ones left.
    if (order == kRandomOrder && replayChosen == 0) cursor = drawTrack(random(), trackCount);
    if (order == kRandomOrder && replayChosen == 1) {
        cursor = lastChosen;
        replayChosen = 0;
    }
    if (order == kSequentialOrder) cursor = cursor + 1;
    if (order == kReverseOrder) cursor = cursor - 1;
    return {wrapCursor(cursor, trackCount), replayChosen};
}

bool previousActs(int order) {
    return order != kRandomOrder;
}

bool restartActs(int order) {
    return order != kRandomOrder;
}

int cursorBeforeCurrent(int order, int cursor, int trackCount) {
    if (order == kSequentialOrder) {
        cursor = cursor - 1;
        if (cursor == 0) cursor = trackCount;
    }
    if (order == kReverseOrder) {
        cursor = cursor + 1;
        if (cursor == trackCount) cursor = 0;
    }
    return cursor;
}

int cursorToRestart(int order, int cursor, int lastChosen, int trackCount) {
    if (order == kRandomOrder) cursor = lastChosen;
    return cursorBeforeCurrent(order, cursor, trackCount);
}

int cursorForPrevious(int order, int cursor, int trackCount) {
    if (order == kSequentialOrder) {
        cursor = cursor - 2;
        if (cursor <= 0) cursor = cursor + trackCount;
    }
    if (order == kReverseOrder) {
        cursor = cursor + 2;
        if (cursor > trackCount) cursor = cursor - trackCount;
    }
    return cursor;
}

int cursorForOrderItem(int order, int cursor, int trackCount) {
    if (order == kSequentialOrder) return 1;
    if (order == kReverseOrder) return trackCount;
    return cursor;
}

bool shuffles(int order) {
    return order == kRandomOrder;
}

int orderForShuffle(bool on) {
    return on ? kRandomOrder : kSequentialOrder;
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

bool triesAgainst(int order, SearchWay way) {
    return way == SearchWay::AgainstPlayOrder && order != kRandomOrder;
}

namespace {

// The direction of the track numbers that `way` goes in an ordered play order.
int directionOf(int order, SearchWay way) {
    const int withOrder = order == kReverseOrder ? -1 : 1;
    return way == SearchWay::WithPlayOrder ? withOrder : -withOrder;
}

}  // namespace

int stepAgainst(int order, int cursor, int trackCount) {
    return wrapCursor(cursor + directionOf(order, SearchWay::AgainstPlayOrder), trackCount);
}

int passOverFailed(int order, int landed, SearchWay way, int trackCount,
                   const FailedTrackSet& failed, const RandomDraw& random) {
    if (!failed.failed(landed) || failed.usable() == 0) return landed;
    if (order == kRandomOrder) return failed.nthUsable(drawTrack(random(), failed.usable()));
    return firstNotFailed(landed, directionOf(order, way), trackCount, failed);
}

}  // namespace sorvinta
