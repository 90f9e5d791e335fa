// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Tracks that do not open, in play: passed over without a new try in every play order, tried
// again once their file changes; and the tries bounded per tick, so that the window's next tick
// comes and a close or a button acts at once. (The failed tracks' own bookkeeping:
// tests/playback/failed_tracks_test.cpp.)

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "notices/user_notices.h"
#include "player_rig.h"

namespace sorvinta::testing {
namespace {

using Commands = std::vector<std::string>;
using Tracks = std::vector<int>;

// Path of track n of a PlayerRig's tree (the rig's names, before the scan has run).
QByteArray pathOf(const PlayerRig& rig, int n) {
    return rig.folder + '/' + rigTrackFile(n);
}

void breakTracks(PlayerRig& rig, int first, int last) {
    for (int n = first; n <= last; ++n) rig.port.broken << pathOf(rig, n);
}

void writeFile(const QByteArray& path, const QByteArray& bytes) {
    QFile f(QFile::decodeName(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// How often "Open " was sent for track n from `from` on.
int opensOf(const PlayerRig& rig, int n, qsizetype from = 0) {
    const Commands c = rig.commands(from);
    return int(std::count(c.begin(), c.end(), "Open #" + std::to_string(n)));
}

TEST(FailedTracksInPlay, AreTriedOnceAndPassedOverOnLaterLaps) {
    struct Case {
        const char* name;
        QByteArray settings;
        Tracks played;  // what the next advances play
    };
    // Six tracks; 3, 4 and 5 do not open.
    const Case cases[] = {
        {"sequential", "1,1\r\n", {6, 1, 2, 6, 1, 2, 6}},  // starts at 2
        {"reverse", "2,3\r\n", {1, 6, 2, 1, 6, 2, 1}},     // starts at 2
    };
    for (const Case& c : cases) {
        PlayerRig rig(6, c.settings);
        breakTracks(rig, 3, 5);
        rig.load();
        ASSERT_EQ(rig.lastPlayed(), 2) << c.name;
        Tracks played;
        for (size_t i = 0; i < c.played.size(); ++i) {
            rig.finishAndTick();
            played.push_back(rig.lastPlayed());
        }
        EXPECT_EQ(played, c.played) << c.name;
        for (int n = 3; n <= 5; ++n) EXPECT_EQ(opensOf(rig, n), 1) << c.name << " track " << n;
        EXPECT_FALSE(rig.player->searching());
    }
}

TEST(FailedTracksInPlay, RandomOrderDrawsAgainAmongTheTracksNotFailed) {
    // Ten tracks, 1..5 do not open. A draw that lands on one of them draws again among 6..10
    // (uniform: each of 6..10 then comes with 1/10 + 5/10 * 1/5 = 1/5).
    struct Case {
        float random;
        int played;
    };
    const Case cases[] = {{0.0f, 6}, {0.3f, 7}, {0.45f, 8}, {0.5f, 6}, {0.95f, 10}};
    for (const Case& c : cases) {
        PlayerRig rig(10);
        breakTracks(rig, 1, 5);
        rig.random = 0.0f;
        rig.load();  // 1 fails; the draws among the rest try 2..5, then 6 opens
        ASSERT_EQ(rig.lastPlayed(), 6);
        const qsizetype from = rig.port.log.size();
        rig.random = c.random;
        rig.finishAndTick();
        EXPECT_EQ(rig.lastPlayed(), c.played) << c.random;
        EXPECT_EQ(rig.player->lastChosen, c.played) << c.random;
        for (int n = 1; n <= 5; ++n) EXPECT_EQ(opensOf(rig, n, from), 0) << c.random;
    }
}

TEST(FailedTracksInPlay, ATrackWhoseFileChangedIsTriedAgain) {
    struct Case {
        const char* name;
        bool rewrite;  // the file gets other bytes; otherwise it only opens now
        Tracks played;
    };
    const Case cases[] = {
        {"rewritten", true, {1, 2, 3, 4}},
        {"unchanged", false, {1, 2, 4, 1}},
    };
    for (const Case& c : cases) {
        PlayerRig rig(4, QByteArray("1,2\r\n"));
        breakTracks(rig, 3, 3);
        rig.load();
        ASSERT_EQ(rig.lastPlayed(), 4);  // 3 failed
        rig.port.broken.clear();
        if (c.rewrite) writeFile(pathOf(rig, 3), "fixed");
        Tracks played;
        for (size_t i = 0; i < c.played.size(); ++i) {
            rig.finishAndTick();
            played.push_back(rig.lastPlayed());
        }
        EXPECT_EQ(played, c.played) << c.name;
    }
}

TEST(FailedTracksInPlay, ALibraryWhereNothingOpenedPlaysOnceAFileChanges) {
    PlayerRig rig(3, QByteArray("1,1\r\n"));
    breakTracks(rig, 1, 3);
    rig.load();
    EXPECT_TRUE(rig.player->searching());
    qsizetype from = rig.port.log.size();
    for (int i = 0; i < 5; ++i) rig.tick();
    EXPECT_EQ(rig.port.log.size(), from + 5);  // only the status: no tries, no spin
    rig.port.broken.remove(pathOf(rig, 1));
    writeFile(pathOf(rig, 1), "fixed");
    from = rig.port.log.size();
    rig.tick();
    EXPECT_EQ(rig.commands(from), (Commands{"Open #1", "seek #1 to start", "play #1"}));
    EXPECT_FALSE(rig.player->searching());
    EXPECT_EQ(rig.window.trackNumberBox->text(), QStringLiteral("1"));
}

// The notices the player gives, as the desktop's sink receives them.
struct RecordingSink : UserNoticeSink {
    void show(Notice cause, const QString&, const QString& body) override {
        shown.push_back({cause, body});
    }
    std::vector<std::pair<Notice, QString>> shown;
};

TEST(FailedTracksInPlay, ALibraryWhereEveryTrackFailsIsToldOnce) {
    struct Case {
        const char* name;
        int tracks, firstBroken, lastBroken;
        bool told;
    };
    const Case cases[] = {
        {"every track fails", 3, 1, 3, true},
        {"one track, broken", 1, 1, 1, true},
        {"one track opens", 3, 1, 2, false},
        {"an empty library", 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        PlayerRig rig(c.tracks, QByteArray("1,1\r\n"));
        rig.notices.setSink(&sink);
        breakTracks(rig, c.firstBroken, c.lastBroken);
        ::testing::internal::CaptureStderr();
        rig.load();
        for (int i = 0; i < 3; ++i) rig.tick();
        const std::string err = ::testing::internal::GetCapturedStderr();
        const QString folder = QFile::decodeName(rig.folder);
        // An empty library has a notice of its own; this one is about tracks that fail.
        std::erase_if(sink.shown, [](const auto& n) { return n.first == Notice::EmptyLibrary; });
        if (!c.told) {
            EXPECT_TRUE(sink.shown.empty());
            continue;
        }
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].first, Notice::AllTracksFailed);
        EXPECT_TRUE(sink.shown[0].second.contains(folder)) << sink.shown[0].second.toStdString();
        // stderr names the folder and the sound layer's reason for the first failed open.
        EXPECT_NE(err.find("(" + folder.toStdString() + "): cannot open"), std::string::npos)
            << err;
        // A file that changes and still fails brings no second notice.
        writeFile(pathOf(rig, 1), "changed");
        for (int i = 0; i < 3; ++i) rig.tick();
        EXPECT_EQ(sink.shown.size(), 1u);
        EXPECT_GE(opensOf(rig, 1), 2);
    }
}

// At most five tries a call of the search, with no time limit.
SearchLimits fiveTries(bool goOnAtOnce) {
    SearchLimits limits;
    limits.budget = std::chrono::hours(1);
    limits.tries = 5;
    limits.goOnAtOnce = goOnAtOnce;
    return limits;
}

// 40 tracks, 3..39 do not open, sequential from 2; at most five tries a step, and only the
// ticks go on with the search.
struct SearchingRig : PlayerRig {
    SearchingRig() : PlayerRig(40, QByteArray("1,1\r\n"), {}, fiveTries(false)) {
        breakTracks(*this, 3, 39);
        load();
    }
};

TEST(FailedTracksInPlay, TheTriesOfOneTickAreBoundedAndTheNextTicksGoOn) {
    SearchingRig rig;
    ASSERT_EQ(rig.lastPlayed(), 2);
    qsizetype from = rig.port.log.size();
    rig.finishAndTick();
    // The advance ends as ever (its seek and play find nothing open)...
    EXPECT_EQ(rig.commands(from), (Commands{"close #2", "Open #3", "Open #4", "Open #5", "Open #6",
                                            "Open #7", "seek #7 to start", "play #7"}));
    EXPECT_TRUE(rig.player->searching());
    EXPECT_EQ(rig.window.trackNumberBox->text(),
              QStringLiteral("7"));  // the last one tried is shown
    // ...and the next ticks go on with the tries, and only with them.
    from = rig.port.log.size();
    rig.tick();
    EXPECT_EQ(rig.window.windowTitle(), QStringLiteral("Sorvinta"));
    EXPECT_EQ(rig.commands(from),
              (Commands{"Open #8", "Open #9", "Open #10", "Open #11", "Open #12"}));
    for (int i = 0; i < 6; ++i) rig.tick();  // 13..39 have failed; 40 opens
    EXPECT_EQ(rig.lastPlayed(), 40);
    EXPECT_FALSE(rig.player->searching());
    // Later laps pass over 3..39 without a try.
    from = rig.port.log.size();
    for (int i = 0; i < 3; ++i) rig.finishAndTick();
    EXPECT_EQ(rig.commands(from),
              (Commands{"close #40", "Open #1", "seek #1 to start", "play #1", "close #1",
                        "Open #2", "seek #2 to start", "play #2", "close #2", "Open #40",
                        "seek #40 to start", "play #40"}));
}

TEST(FailedTracksInPlay, WithoutTicksTheTriesGoOnFromTheEventLoopAndStopAtAClose) {
    for (const bool close : {false, true}) {
        PlayerRig rig(40, QByteArray("1,1\r\n"), {}, fiveTries(true));  // and on at once
        breakTracks(rig, 3, 39);
        rig.load();
        rig.finishAndTick();  // tries 3..7
        const qsizetype from = rig.port.log.size();
        if (close) QCoreApplication::postEvent(&rig.window, new QCloseEvent);
        // The event loop, without ticks: the slices of tries follow each other a few ms apart.
        for (int i = 0; i < 100 && rig.player->searching() && !rig.ended; ++i) QTest::qWait(10);
        if (close) {
            EXPECT_TRUE(rig.ended);
            const Commands c = rig.commands(from);
            ASSERT_GE(c.size(), 2u);
            EXPECT_EQ(c.back().substr(0, 6), "close ");  // nothing after the shutdown
            EXPECT_EQ(opensOf(rig, 40, from), 0);
        } else {
            EXPECT_FALSE(rig.player->searching());
            EXPECT_EQ(rig.lastPlayed(), 40);
            EXPECT_EQ(opensOf(rig, 8, from), 1);
            for (qsizetype i = from; i < rig.port.log.size(); ++i)
                EXPECT_FALSE(rig.port.log[i].startsWith("status ")) << "a tick ran";
        }
    }
}

TEST(FailedTracksInPlay, ACloseWhileSearchingEndsTheProgramAtTheNextTick) {
    SearchingRig rig;
    rig.finishAndTick();  // tries 3..7
    QCoreApplication::postEvent(&rig.window, new QCloseEvent);
    const qsizetype from = rig.port.log.size();
    rig.tick();
    EXPECT_TRUE(rig.ended);
    EXPECT_EQ(rig.commands(from), (Commands{"stop #7", "close #7"}));  // no more tries
    EXPECT_EQ(rig.settingsFile(), QByteArray("1,7\r\n"));  // the next start goes on from there
}

TEST(FailedTracksInPlay, ButtonsAndMenuItemsWhileSearchingLandOnTracksThatOpen) {
    struct Case {
        const char* name;
        std::function<void(PlayerRig&)> act;
        int played;  // once the tries have found a track that opens
    };
    const Case cases[] = {
        // Sequential from the start: the step lands on 2 at once.
        {"sequential item", [](PlayerRig& r) { r.player->sequentialChosen(); }, 2},
        // Reverse from the end: 39 down to 8 are tried, 7..3 are passed over, 2 plays.
        {"reverse item", [](PlayerRig& r) { r.player->reverseChosen(); }, 2},
        // "<<" in sequential order, two back from 7: the step lands on 6, which failed, and
        // goes back over 5..3, which failed too, to 2.
        {"<<", [](PlayerRig& r) { r.window.previousButton->click(); }, 2},
    };
    for (const Case& c : cases) {
        SearchingRig rig;
        rig.finishAndTick();  // tries 3..7
        c.act(rig);
        const qsizetype from = rig.port.log.size();
        for (int i = 0; i < 20 && (i == 0 || rig.player->searching()); ++i) rig.tick();
        EXPECT_FALSE(rig.player->searching()) << c.name;
        EXPECT_EQ(rig.lastPlayed(), c.played) << c.name;
        for (int n = 3; n <= 7; ++n) EXPECT_EQ(opensOf(rig, n, from), 0) << c.name << " " << n;
    }
}

TEST(FailedTracksInPlay, TheWayOverFailedTracksIsTheWayOfTheMove) {
    enum Move { Back, On, Again };  // "<<", ">>", "<"
    struct Case {
        const char* name;
        QByteArray settings;  // of six tracks
        int firstBroken, lastBroken;
        int starts;         // the track start-up plays
        bool breakCurrent;  // the playing track's file fails from now on
        std::vector<Move> clicks;
        int plays;  // after the next tick
        int then;   // after the natural end of that track
    };
    const Case cases[] = {
        // "<<" goes back over a predecessor that fails, whether tried before or not.
        {"<< sequential, not tried before", "1,2\r\n", 2, 2, 3, false, {Back}, 1, 3},
        {"<< sequential, failed before", "1,1\r\n", 2, 2, 3, false, {Back}, 1, 3},
        {"<< sequential, back over 1 to 6", "1,2\r\n", 1, 2, 3, false, {Back}, 6, 3},
        {"<< reverse, not tried before", "2,4\r\n", 4, 4, 3, false, {Back}, 5, 3},
        {"<< reverse, failed before", "2,5\r\n", 4, 4, 3, false, {Back}, 5, 3},
        // Clicks before one tick take the way of their sum.
        {"<< << sequential", "1,4\r\n", 2, 2, 5, false, {Back, Back}, 1, 3},
        {"<< >> sequential", "1,2\r\n", 2, 2, 3, false, {Back, On}, 3, 4},
        // Everything else goes with the play order, as the natural advance does.
        {">> sequential", "1,2\r\n", 4, 4, 3, false, {On}, 5, 6},
        {">> reverse", "2,4\r\n", 2, 2, 3, false, {On}, 1, 6},
        {"< when the track now fails", "1,2\r\n", 1, 0, 3, true, {Again}, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig(6, c.settings);
        breakTracks(rig, c.firstBroken, c.lastBroken);
        rig.load();
        ASSERT_EQ(rig.lastPlayed(), c.starts);
        if (c.breakCurrent) breakTracks(rig, c.starts, c.starts);
        for (Move m : c.clicks)
            (m == Back ? rig.window.previousButton
             : m == On ? rig.window.nextButton
                       : rig.window.restartButton)
                ->click();
        rig.tick();
        EXPECT_EQ(rig.lastPlayed(), c.plays);
        rig.finishAndTick();
        EXPECT_EQ(rig.lastPlayed(), c.then);
    }
}

TEST(FailedTracksInPlay, ASearchAgainstThePlayOrderGoesOnAgainstItOverLaterTicks) {
    // 40 tracks, 3..39 do not open; sequential order plays 40; "<<" then tries 39 down to 3,
    // five a tick, and 2 plays.
    PlayerRig rig(40, QByteArray("1,39\r\n"), {}, fiveTries(false));
    breakTracks(rig, 3, 39);
    rig.load();
    ASSERT_EQ(rig.lastPlayed(), 40);
    const qsizetype from = rig.port.log.size();
    rig.window.previousButton->click();
    for (int i = 0; i < 20 && (i == 0 || rig.player->searching()); ++i) rig.tick();
    EXPECT_FALSE(rig.player->searching());
    EXPECT_EQ(rig.lastPlayed(), 2);
    Commands opens;
    for (const std::string& c : rig.commands(from))
        if (c.rfind("Open ", 0) == 0) opens.push_back(c);
    Commands expected;
    for (int n = 39; n >= 2; --n) expected.push_back("Open #" + std::to_string(n));
    EXPECT_EQ(opens, expected);
    // The natural advance then goes on in play order, over the failed tracks without a try.
    const qsizetype later = rig.port.log.size();
    rig.finishAndTick();
    EXPECT_EQ(rig.lastPlayed(), 40);
    EXPECT_EQ(opensOf(rig, 3, later), 0);
}

TEST(FailedTracksInPlay, PauseHoldsTheSearchAndResumeGoesOn) {
    SearchingRig rig;
    rig.finishAndTick();  // tries 3..7
    rig.window.pauseButton->click();
    qsizetype from = rig.port.log.size();
    for (int i = 0; i < 3; ++i) rig.tick();
    EXPECT_EQ(rig.commands(from), Commands{});
    rig.window.playButton->click();
    from = rig.port.log.size();
    rig.tick();
    EXPECT_EQ(opensOf(rig, 8, from), 1);
}

}  // namespace
}  // namespace sorvinta::testing
