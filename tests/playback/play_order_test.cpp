// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The play orders' arithmetic against the tables of where the step, the buttons and the menu
// items land: the step and its wrap, the two pre-clamps, the cursor each control leaves and the
// track the monitor's next advance then plays, at the ends of the range and with one or two
// tracks; and how a step passes over failed tracks.

#include "playback/play_order.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sorvinta::testing {
namespace {

constexpr PlayOrder X = PlayOrder::Random, S = PlayOrder::Sequential, R = PlayOrder::Reverse;

// A draw that always gives `r` and counts its calls.
struct FixedDraw {
    float r = 0.0f;
    int calls = 0;
    RandomDraw draw() {
        return [this] {
            ++calls;
            return r;
        };
    }
};

// The monitor's advance from cursor `cursor`: its wrapping pre-clamp, then the step. The track it
// plays.
int advance(PlayOrder order, int cursor, int trackCount, int lastChosen = 0,
            bool replayChosen = false, float r = 0.0f) {
    FixedDraw d{r};
    return stepInPlayOrder(order, wrapCursor(cursor, trackCount), lastChosen, replayChosen,
                           trackCount, d.draw())
        .cursor;
}

TEST(PlayOrder, TheStepGoesByThePlayOrderAndWraps) {
    struct Case {
        const char* name;
        PlayOrder order;
        int cursor, lastChosen, replayChosen, trackCount;
        float r;
        int cursorAfterStep, replayAfterStep, draws;
    };
    const Case cases[] = {
        {"sequential up", S, 2, 2, 0, 5, 0, 3, 0, 0},
        {"sequential after trackCount comes 1", S, 5, 5, 0, 5, 0, 1, 0, 0},
        {"reverse down", R, 3, 3, 0, 5, 0, 2, 0, 0},
        {"reverse before 1 comes trackCount", R, 1, 1, 0, 5, 0, 5, 0, 0},
        {"random draws the lowest", X, 4, 4, 0, 5, 0.0f, 1, 0, 1},
        {"random draws the highest", X, 4, 4, 0, 5, 0.999f, 5, 0, 1},
        {"random draws the middle", X, 4, 4, 0, 5, 0.5f, 3, 0, 1},
        {"random with the rewind flag takes lastChosen", X, 1, 4, 1, 5, 0.0f, 4, 0, 0},
        {"the rewind flag stays in sequential order", S, 2, 2, 1, 5, 0, 3, 1, 0},
        {"one track, sequential", S, 1, 1, 0, 1, 0, 1, 0, 0},
        {"one track, reverse", R, 1, 1, 0, 1, 0, 1, 0, 0},
        {"one track, random", X, 1, 1, 0, 1, 0.9f, 1, 0, 1},
        {"empty library, sequential", S, 1, 1, 0, 0, 0, 1, 0, 0},
        {"empty library, reverse", R, 1, 1, 0, 0, 0, 0, 0, 0},
        {"empty library, random", X, 1, 1, 0, 0, 0.7f, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedDraw d{c.r};
        const Step step = stepInPlayOrder(c.order, c.cursor, c.lastChosen, c.replayChosen,
                                          c.trackCount, d.draw());
        EXPECT_EQ(step.cursor, c.cursorAfterStep);
        EXPECT_EQ(step.replayChosen, c.replayAfterStep);
        EXPECT_EQ(d.calls, c.draws);
    }
}

TEST(PlayOrder, StartUpSaturatesWhereTheMonitorWraps) {
    struct Case {
        int cursor, trackCount;
        int startUp, monitor;                   // the cursor after each pre-clamp
        int startUpSequential, startUpReverse;  // the first track start-up then plays
    };
    const Case cases[] = {
        {3, 5, 3, 3, 4, 2},  {0, 5, 1, 5, 2, 5}, {6, 5, 5, 1, 1, 4}, {9, 5, 5, 1, 1, 4},
        {-3, 5, 1, 5, 2, 5}, {1, 0, 1, 1, 1, 0}, {0, 0, 1, 0, 1, 0}, {2, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cursor) + " of " + std::to_string(c.trackCount));
        EXPECT_EQ(clampAtStartUp(c.cursor, c.trackCount), c.startUp);
        EXPECT_EQ(wrapCursor(c.cursor, c.trackCount), c.monitor);
        FixedDraw d;
        const int first = clampAtStartUp(c.cursor, c.trackCount);
        EXPECT_EQ(stepInPlayOrder(S, first, first, 0, c.trackCount, d.draw()).cursor,
                  c.startUpSequential);
        EXPECT_EQ(stepInPlayOrder(R, first, first, 0, c.trackCount, d.draw()).cursor,
                  c.startUpReverse);
    }
}

TEST(PlayOrder, AnAdvanceFromOneBeyondEitherEnd) {
    struct Case {
        PlayOrder order;
        int cursor, trackCount, plays;
    };
    const Case cases[] = {
        {S, 0, 5, 1}, {R, 0, 5, 4}, {R, 0, 1, 1}, {S, 6, 5, 2}, {S, 2, 1, 1}, {R, 6, 5, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(advance(c.order, c.cursor, c.trackCount), c.plays)
            << orderNumber(c.order) << " from " << c.cursor << " of " << c.trackCount;
}

// A value of the tables: a plain number, or trackCount plus an offset.
struct Value {
    bool ofTrackCount;
    int offset;
    int at(int trackCount) const { return (ofTrackCount ? trackCount : 0) + offset; }
};
constexpr Value n(int offset = 0) {
    return {true, offset};
}
constexpr Value v(int value) {
    return {false, value};
}

enum Control { Next, Restart, Previous, Resume };  // ">>", "<", "<<", ">" (not paused)

// Where a control leaves the cursor, or -1 when it does nothing at all.
int cursorAfter(Control control, PlayOrder order, int cursor, int lastChosen, int trackCount) {
    switch (control) {
        case Next:
            return cursor;
        case Restart:
            return cursorToRestart(order, cursor, lastChosen, trackCount);
        case Previous:
            return previousActs(order) ? cursorForPrevious(order, cursor, trackCount) : -1;
        case Resume:
            return restartActs(order) ? cursorBeforeCurrent(order, cursor, trackCount) : -1;
    }
    return -1;
}

TEST(PlayOrder, TheButtonsLandAtTheEndsOfTheRange) {
    struct Case {
        const char* name;
        Control control;
        PlayOrder order;
        Value k, setTo, plays;
    };
    const Case cases[] = {
        // sequential order
        {">> k=1", Next, S, v(1), v(1), v(2)},
        {">> k=2", Next, S, v(2), v(2), v(3)},
        {">> k=trackCount", Next, S, n(), n(), v(1)},
        {"< k=1", Restart, S, v(1), n(), v(1)},
        {"< k=2", Restart, S, v(2), v(1), v(2)},
        {"< k=trackCount", Restart, S, n(), n(-1), n()},
        {"> k=1", Resume, S, v(1), n(), v(1)},
        {"> k=2", Resume, S, v(2), v(1), v(2)},
        {"> k=trackCount", Resume, S, n(), n(-1), n()},
        {"<< k=1", Previous, S, v(1), n(-1), n()},
        {"<< k=2", Previous, S, v(2), n(), v(1)},
        {"<< k=trackCount", Previous, S, n(), n(-2), n(-1)},
        // reverse order
        {"rev >> k=1", Next, R, v(1), v(1), n()},
        {"rev >> k=trackCount-1", Next, R, n(-1), n(-1), n(-2)},
        {"rev >> k=trackCount", Next, R, n(), n(), n(-1)},
        {"rev < k=1", Restart, R, v(1), v(2), v(1)},
        {"rev < k=trackCount-1", Restart, R, n(-1), v(0), n(-1)},
        {"rev < k=trackCount", Restart, R, n(), n(1), n()},
        {"rev > k=1", Resume, R, v(1), v(2), v(1)},
        {"rev > k=trackCount-1", Resume, R, n(-1), v(0), n(-1)},
        {"rev > k=trackCount", Resume, R, n(), n(1), n()},
        {"rev << k=1", Previous, R, v(1), v(3), v(2)},
        {"rev << k=trackCount-1", Previous, R, n(-1), v(1), n()},
        {"rev << k=trackCount", Previous, R, n(), v(2), v(1)},
    };
    for (const int trackCount : {3, 5, 50000}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", trackCount " + std::to_string(trackCount));
            const int k = c.k.at(trackCount);
            const int setTo = cursorAfter(c.control, c.order, k, k, trackCount);
            EXPECT_EQ(setTo, c.setTo.at(trackCount));
            EXPECT_EQ(advance(c.order, setTo, trackCount), c.plays.at(trackCount));
        }
    }
}

TEST(PlayOrder, TheButtonsInRandomOrder) {
    // "<" takes lastChosen even when the scroll bar has moved the cursor; the step then replays
    // lastChosen when the rewind flag is set. "<<" and ">" (not paused) do nothing.
    EXPECT_EQ(cursorAfter(Restart, X, 5, 3, 5), 3);
    EXPECT_EQ(advance(X, 3, 5, 3, 1, 0.9f), 3);
    EXPECT_EQ(cursorAfter(Previous, X, 5, 3, 5), -1);
    EXPECT_EQ(cursorAfter(Resume, X, 5, 3, 5), -1);
    EXPECT_EQ(advance(X, 5, 5, 3, 0, 0.9f), 5);  // ">>": a new draw
}

TEST(PlayOrder, OneAndTwoTracks) {
    struct Case {
        const char* name;
        Control control;
        PlayOrder order;
        int trackCount, k;
        int setTo, plays;
    };
    const Case cases[] = {
        // One track: every control that stops the device plays track 1 again; the one-shot
        // wraps of "<<" leave the cursor outside 1..1 for the monitor's wrap.
        {">> one", Next, S, 1, 1, 1, 1},
        {"< one", Restart, S, 1, 1, 1, 1},
        {"> one", Resume, S, 1, 1, 1, 1},
        {"<< one", Previous, S, 1, 1, 0, 1},
        {"rev >> one", Next, R, 1, 1, 1, 1},
        {"rev < one", Restart, R, 1, 1, 2, 1},
        {"rev << one", Previous, R, 1, 1, 2, 1},
        {"rnd >> one", Next, X, 1, 1, 1, 1},
        {"rnd < one", Restart, X, 1, 1, 1, 1},
        // Two tracks: ">>" and "<<" switch, "<" and ">" play the same again.
        {">> two", Next, S, 2, 1, 1, 2},
        {"<< two", Previous, S, 2, 1, 1, 2},
        {"< two", Restart, S, 2, 1, 2, 1},
        {"> two", Resume, S, 2, 2, 1, 2},
        {"rev >> two", Next, R, 2, 2, 2, 1},
        {"rev << two", Previous, R, 2, 1, 1, 2},
        {"rev < two", Restart, R, 2, 1, 0, 1},
        {"rev > two", Resume, R, 2, 2, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int setTo = cursorAfter(c.control, c.order, c.k, c.k, c.trackCount);
        EXPECT_EQ(setTo, c.setTo);
        // A rewind flag set by "<" makes random order take lastChosen again.
        EXPECT_EQ(advance(c.order, setTo, c.trackCount, c.k, c.control == Restart, 0.9f), c.plays);
    }
}

TEST(PlayOrder, TheMenuItemsLandOnTheirFirstTrack) {
    struct Case {
        const char* name;
        PlayOrder order;
        int trackCount, cursor;
        int setTo, plays;
    };
    const Case cases[] = {
        {"sequential", S, 5, 3, 1, 2},
        {"reverse", R, 5, 3, 5, 4},
        {"sequential, one track", S, 1, 1, 1, 1},
        {"reverse, one track", R, 1, 1, 1, 1},
        {"random leaves the cursor", X, 5, 3, 3, 5},
        {"random, one track", X, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int setTo = cursorForOrderItem(c.order, c.cursor, c.trackCount);
        EXPECT_EQ(setTo, c.setTo);
        EXPECT_EQ(advance(c.order, setTo, c.trackCount, c.cursor, 0, 0.9f), c.plays);
    }
}

TEST(PlayOrder, ShuffleIsRandomOrder) {
    EXPECT_TRUE(shuffles(X));
    EXPECT_FALSE(shuffles(S));
    EXPECT_FALSE(shuffles(R));
    EXPECT_EQ(orderForShuffle(true), X);
    EXPECT_EQ(orderForShuffle(false), S);
    EXPECT_FALSE(previousActs(X));
    EXPECT_TRUE(previousActs(S));
    EXPECT_TRUE(previousActs(R));
}

// Failed tracks as a plain set of numbers.
class FailedSet : public FailedTrackSet {
  public:
    FailedSet(int tracks, std::set<int> failed) : tracks_(tracks), failed_(std::move(failed)) {}
    bool failed(int track) const override { return failed_.count(track) != 0; }
    int usable() const override { return tracks_ - int(failed_.size()); }
    int nthUsable(int k) const override {
        for (int t = 1; t <= tracks_; ++t)
            if (!failed(t) && --k == 0) return t;
        return 0;
    }

  private:
    int tracks_;
    std::set<int> failed_;
};

TEST(PlayOrder, AStepPassesOverFailedTracks) {
    constexpr SearchWay W = SearchWay::WithPlayOrder, A = SearchWay::AgainstPlayOrder;
    struct Case {
        const char* name;
        PlayOrder order;
        int landed;
        SearchWay way;
        std::set<int> failed;  // of six tracks
        float r;
        int goesTo, draws;
    };
    const Case cases[] = {
        {"not failed: stays", S, 2, W, {3, 4}, 0, 2, 0},
        {"not failed, against: stays", S, 2, A, {1, 3, 4}, 0, 2, 0},
        {"sequential goes up", S, 3, W, {3, 4}, 0, 5, 0},
        {"sequential wraps to 1", S, 5, W, {5, 6}, 0, 1, 0},
        {"sequential against goes down", S, 4, A, {3, 4}, 0, 2, 0},
        {"sequential against wraps to trackCount", S, 2, A, {1, 2}, 0, 6, 0},
        {"reverse goes down", R, 4, W, {3, 4}, 0, 2, 0},
        {"reverse wraps to trackCount", R, 2, W, {1, 2}, 0, 6, 0},
        {"reverse against goes up", R, 3, A, {3, 4}, 0, 5, 0},
        {"reverse against wraps to 1", R, 5, A, {5, 6}, 0, 1, 0},
        {"random draws among the rest, lowest", X, 3, W, {1, 3, 4}, 0.0f, 2, 1},
        {"random draws among the rest, highest", X, 3, W, {1, 3, 4}, 0.99f, 6, 1},
        {"random draws whatever the way", X, 3, A, {1, 3, 4}, 0.99f, 6, 1},
        {"random: not failed, no draw", X, 2, W, {1, 3, 4}, 0.99f, 2, 0},
        {"every track failed: stays", S, 4, W, {1, 2, 3, 4, 5, 6}, 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FailedSet failed(6, c.failed);
        FixedDraw d{c.r};
        EXPECT_EQ(passOverFailed(c.order, c.landed, c.way, 6, failed, d.draw()), c.goesTo);
        EXPECT_EQ(d.calls, c.draws);
    }
}

TEST(PlayOrder, TheSearchGoesTheWayOfTheMovesAsked) {
    // The sum of the moves asked before one advance: "<<" back, ">>" on, "<" and ">" again.
    struct Case {
        const char* name;
        std::initializer_list<int> moves;
        SearchWay way;
    };
    const Case cases[] = {
        {"the natural advance", {}, SearchWay::WithPlayOrder},
        {">>", {kMoveOn}, SearchWay::WithPlayOrder},
        {"<", {kMoveAgain}, SearchWay::WithPlayOrder},
        {"<<", {kMoveBack}, SearchWay::AgainstPlayOrder},
        {"<< <<", {kMoveBack, kMoveBack}, SearchWay::AgainstPlayOrder},
        {"<< >>", {kMoveBack, kMoveOn}, SearchWay::WithPlayOrder},
        {"<< < ", {kMoveBack, kMoveAgain}, SearchWay::AgainstPlayOrder},
        {"<< << >>", {kMoveBack, kMoveBack, kMoveOn}, SearchWay::AgainstPlayOrder},
    };
    for (const Case& c : cases) {
        int sum = 0;
        for (int move : c.moves) sum += move;
        EXPECT_EQ(searchWayOf(sum), c.way) << c.name;
    }
    // Against the play order the next try goes the other way, wrapped; random order draws.
    EXPECT_TRUE(triesAgainst(S, SearchWay::AgainstPlayOrder));
    EXPECT_TRUE(triesAgainst(R, SearchWay::AgainstPlayOrder));
    EXPECT_FALSE(triesAgainst(X, SearchWay::AgainstPlayOrder));
    EXPECT_FALSE(triesAgainst(S, SearchWay::WithPlayOrder));
    EXPECT_EQ(stepAgainst(S, 3, 5), 2);
    EXPECT_EQ(stepAgainst(S, 1, 5), 5);
    EXPECT_EQ(stepAgainst(R, 3, 5), 4);
    EXPECT_EQ(stepAgainst(R, 5, 5), 1);
    EXPECT_EQ(stepAgainst(S, 1, 1), 1);
}

}  // namespace
}  // namespace sorvinta::testing
