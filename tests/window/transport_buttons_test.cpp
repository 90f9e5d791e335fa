// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Where the transport buttons land: the commands a click sends, the cursor and the flags it
// leaves, and the track the next tick opens, in every play order, paused and not, at the ends
// of the range, and for clicks that come before a tick.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "player_rig.h"
#include "window_buttons.h"

namespace sorvinta::testing {
namespace {

using Commands = std::vector<std::string>;
using enum Button;
constexpr PlayOrder X = PlayOrder::Random, S = PlayOrder::Sequential, R = PlayOrder::Reverse;

struct Landing {
    const char* name;
    PlayOrder order;
    int n;        // tracks
    int k;        // the playing track, where start-up lands (and lastChosen)
    bool paused;  // "| |" was clicked before
    std::vector<Button> clicks;
    Commands sent;                    // verbs the clicks send, all for the playing track
    int cursor;                       // the cursor the clicks leave
    bool pausedByUser, replayChosen;  // the flags the clicks leave
    int next;                         // the track the next tick opens; 0: it does not advance
};

// Random order: start-up draws track k; later draws give 0.9 (track 5 of 5).
void expectLanding(const Landing& c) {
    SCOPED_TRACE(c.name);
    PlayerRig rig(c.n, settingsFor(orderNumber(c.order), c.n, c.k));
    rig.random = (c.k - 0.5f) / c.n;
    rig.load();
    ASSERT_EQ(rig.lastPlayed(), c.k);
    rig.random = 0.9f;
    if (c.paused) rig.window.pauseButton->click();
    const qsizetype from = rig.port.log.size();
    for (Button b : c.clicks) buttonOf(rig.window, b)->click();
    Commands expected;
    for (const std::string& verb : c.sent) expected.push_back(verb + " #" + std::to_string(c.k));
    EXPECT_EQ(rig.commands(from), expected);
    EXPECT_EQ(rig.player->cursor, c.cursor);
    EXPECT_EQ(rig.player->lastChosen, c.k);  // no button chooses a track
    EXPECT_EQ(rig.player->pausedByUser, c.pausedByUser);
    EXPECT_EQ(rig.player->replayChosen, c.replayChosen);
    const qsizetype beforeTick = rig.port.log.size();
    rig.tick();
    if (c.next == 0) {
        EXPECT_EQ(rig.port.log.size(), beforeTick + 1);  // the mode query only
    } else {
        const std::string n = std::to_string(c.next);
        EXPECT_EQ(rig.commands(beforeTick), (Commands{"close #" + std::to_string(c.k), "Open #" + n,
                                                      "seek #" + n + " to start", "play #" + n}));
    }
}

TEST(TransportButtons, LandWhereThePlayOrderSays) {
    const Landing cases[] = {
        // sequential, five tracks
        {">> k=1", S, 5, 1, false, {Next}, {"stop"}, 1, 0, 0, 2},
        {">> k=2", S, 5, 2, false, {Next}, {"stop"}, 2, 0, 0, 3},
        {">> k=n", S, 5, 5, false, {Next}, {"stop"}, 5, 0, 0, 1},
        {">> paused", S, 5, 3, true, {Next}, {"play", "stop"}, 3, 0, 0, 4},
        {"< k=1", S, 5, 1, false, {Restart}, {"stop"}, 5, 0, 1, 1},
        {"< k=2", S, 5, 2, false, {Restart}, {"stop"}, 1, 0, 1, 2},
        {"< k=n", S, 5, 5, false, {Restart}, {"stop"}, 4, 0, 1, 5},
        {"< paused", S, 5, 2, true, {Restart}, {"play", "stop"}, 1, 0, 1, 2},
        {"<< k=1", S, 5, 1, false, {Previous}, {"stop"}, 4, 0, 0, 5},
        {"<< k=2", S, 5, 2, false, {Previous}, {"stop"}, 5, 0, 0, 1},
        {"<< k=n", S, 5, 5, false, {Previous}, {"stop"}, 3, 0, 0, 4},
        {"<< paused", S, 5, 3, true, {Previous}, {"play", "stop"}, 1, 0, 0, 2},
        {"> k=1", S, 5, 1, false, {Play}, {"stop"}, 5, 0, 0, 1},
        {"> k=2", S, 5, 2, false, {Play}, {"stop"}, 1, 0, 0, 2},
        {"> k=n", S, 5, 5, false, {Play}, {"stop"}, 4, 0, 0, 5},
        {"> paused resumes", S, 5, 3, true, {Play}, {"play"}, 3, 0, 0, 0},
        {"| | pauses", S, 5, 3, false, {Pause}, {"pause"}, 3, 1, 0, 0},
        {"| | paused again", S, 5, 3, true, {Pause}, {"pause"}, 3, 1, 0, 0},
        // reverse, five tracks
        {"rev >> k=1", R, 5, 1, false, {Next}, {"stop"}, 1, 0, 0, 5},
        {"rev >> k=n-1", R, 5, 4, false, {Next}, {"stop"}, 4, 0, 0, 3},
        {"rev >> k=n", R, 5, 5, false, {Next}, {"stop"}, 5, 0, 0, 4},
        {"rev < k=1", R, 5, 1, false, {Restart}, {"stop"}, 2, 0, 1, 1},
        {"rev < k=n-1", R, 5, 4, false, {Restart}, {"stop"}, 0, 0, 1, 4},
        {"rev < k=n", R, 5, 5, false, {Restart}, {"stop"}, 6, 0, 1, 5},
        {"rev << k=1", R, 5, 1, false, {Previous}, {"stop"}, 3, 0, 0, 2},
        {"rev << k=n-1", R, 5, 4, false, {Previous}, {"stop"}, 1, 0, 0, 5},
        {"rev << k=n", R, 5, 5, false, {Previous}, {"stop"}, 2, 0, 0, 1},
        {"rev > k=1", R, 5, 1, false, {Play}, {"stop"}, 2, 0, 0, 1},
        {"rev > k=n-1", R, 5, 4, false, {Play}, {"stop"}, 0, 0, 0, 4},
        {"rev > k=n", R, 5, 5, false, {Play}, {"stop"}, 6, 0, 0, 5},
        {"rev > paused", R, 5, 4, true, {Play}, {"play"}, 4, 0, 0, 0},
        // random, five tracks
        {"rnd >> draws", X, 5, 3, false, {Next}, {"stop"}, 3, 0, 0, 5},
        {"rnd >> paused", X, 5, 3, true, {Next}, {"play", "stop"}, 3, 0, 0, 5},
        // "<" replays lastChosen: RestartInRandomOrderReplaysTheLastChosenWhereverTheBarIs
        {"rnd << nothing", X, 5, 3, false, {Previous}, {}, 3, 0, 0, 0},
        {"rnd << paused nothing", X, 5, 3, true, {Previous}, {}, 3, 1, 0, 0},
        {"rnd > nothing", X, 5, 3, false, {Play}, {}, 3, 0, 0, 0},
        {"rnd > paused resumes", X, 5, 3, true, {Play}, {"play"}, 3, 0, 0, 0},
        // one track: every stopping button plays it again
        {"1 track >>", S, 1, 1, false, {Next}, {"stop"}, 1, 0, 0, 1},
        {"1 track <", S, 1, 1, false, {Restart}, {"stop"}, 1, 0, 1, 1},
        {"1 track <<", S, 1, 1, false, {Previous}, {"stop"}, 0, 0, 0, 1},
        {"1 track >", S, 1, 1, false, {Play}, {"stop"}, 1, 0, 0, 1},
        {"1 track rev <<", R, 1, 1, false, {Previous}, {"stop"}, 2, 0, 0, 1},
        {"1 track rev <", R, 1, 1, false, {Restart}, {"stop"}, 2, 0, 1, 1},
        {"1 track rnd >>", X, 1, 1, false, {Next}, {"stop"}, 1, 0, 0, 1},
        // two tracks: >> and << switch, < and > replay
        {"2 tracks >>", S, 2, 1, false, {Next}, {"stop"}, 1, 0, 0, 2},
        {"2 tracks <<", S, 2, 1, false, {Previous}, {"stop"}, 1, 0, 0, 2},
        {"2 tracks <", S, 2, 1, false, {Restart}, {"stop"}, 2, 0, 1, 1},
        {"2 tracks >", S, 2, 2, false, {Play}, {"stop"}, 1, 0, 0, 2},
        {"2 tracks rev >>", R, 2, 2, false, {Next}, {"stop"}, 2, 0, 0, 1},
        {"2 tracks rev <<", R, 2, 1, false, {Previous}, {"stop"}, 1, 0, 0, 2},
        {"2 tracks rev <", R, 2, 1, false, {Restart}, {"stop"}, 0, 0, 1, 1},
    };
    for (const Landing& c : cases) expectLanding(c);
}

TEST(TransportButtons, ClicksBeforeATickAddUp) {
    // Each click moves the cursor on from where the one before left it; the tick then plays
    // from there (two quick "<<" in sequential order go back three tracks).
    const Landing cases[] = {
        {"<< << sequential", S, 9, 6, false, {Previous, Previous}, {"stop", "stop"}, 2, 0, 0, 3},
        {"<< << reverse", R, 9, 3, false, {Previous, Previous}, {"stop", "stop"}, 7, 0, 0, 6},
        {"<< << wrapping", S, 5, 2, false, {Previous, Previous}, {"stop", "stop"}, 3, 0, 0, 4},
        {"<< << from n", S, 5, 5, false, {Previous, Previous}, {"stop", "stop"}, 1, 0, 0, 2},
        {"< < sequential", S, 5, 3, false, {Restart, Restart}, {"stop", "stop"}, 1, 0, 1, 2},
        {"<< >> sequential", S, 5, 3, false, {Previous, Next}, {"stop", "stop"}, 1, 0, 0, 2},
    };
    for (const Landing& c : cases) expectLanding(c);
}

TEST(TransportButtons, RestartInRandomOrderReplaysTheLastChosenWhereverTheBarIs) {
    PlayerRig rig(5);
    rig.random = 0.5f;
    rig.load();  // draws track 3
    rig.window.trackBar->setValue(5);
    const qsizetype from = rig.port.log.size();
    rig.window.restartButton->click();
    EXPECT_EQ(rig.commands(from), (Commands{"stop #3"}));
    EXPECT_EQ(rig.player->cursor, 3);
    EXPECT_EQ(rig.player->lastChosen, 3);
    EXPECT_TRUE(rig.player->replayChosen);
    rig.random = 0.9f;
    const qsizetype beforeTick = rig.port.log.size();
    rig.tick();
    EXPECT_EQ(rig.commands(beforeTick),
              (Commands{"close #3", "Open #3", "seek #3 to start", "play #3"}));
}

TEST(TransportButtons, PauseStopsWhenTheLastScannedFileIsMidi) {
    const struct {
        int tracks;
        const char* last;  // the last file the scan accepted
        const char* verb;  // what "| |" sends for the playing track
    } cases[] = {{3, "z.mid", "stop"},
                 {3, "z.midi", "stop"},
                 {3, "z.mp3", "pause"},
                 {3, "zmid", "stop"},
                 {0, "", "pause"}};  // none accepted: the empty library
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        PlayerRig rig(c.tracks, QByteArray("1,1\r\n"), c.last);
        rig.load();
        const qsizetype from = rig.port.log.size();
        rig.window.pauseButton->click();
        // The empty library's element is the music folder itself.
        const std::string element =
            c.tracks ? std::string(" #2") : " \"" + rig.folder.toStdString() + '"';
        EXPECT_EQ(rig.commands(from), (Commands{c.verb + element}));
        EXPECT_TRUE(rig.player->pausedByUser);
    }
}

TEST(TransportButtons, RewindFlagOutlivesAChangeToRandomOrder) {
    PlayerRig rig(5, QByteArray("1,2\r\n"));
    rig.load();                         // plays 3
    rig.window.restartButton->click();  // "<" in sequential order: replays 3, leaves the flag set
    rig.tick();
    EXPECT_EQ(rig.lastPlayed(), 3);
    EXPECT_EQ(rig.player->replayChosen, 1);
    rig.player->cursor = 5;  // the scroll bar moved meanwhile
    rig.window.playOrderBox->setEditText(QStringLiteral("ランダム"));
    rig.random = 0.0f;
    rig.finishAndTick();
    EXPECT_EQ(rig.lastPlayed(), 3);  // lastChosen again, not a draw
    EXPECT_EQ(rig.player->replayChosen, 0);
    rig.finishAndTick();
    EXPECT_EQ(rig.lastPlayed(), 1);  // now drawn
}

TEST(TransportButtons, WorkFromTheKeyboard) {
    PlayerRig rig(3, QByteArray("1,1\r\n"));
    rig.load();
    const qsizetype from = rig.port.log.size();
    QTest::keyClick(rig.window.pauseButton, Qt::Key_Space);
    QTest::keyClick(rig.window.playButton, Qt::Key_Space);
    EXPECT_EQ(rig.commands(from), (Commands{"pause #2", "play #2"}));
}

}  // namespace
}  // namespace sorvinta::testing
