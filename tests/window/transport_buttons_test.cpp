// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Where the transport buttons land: the commands a click sends and the track the next tick
// opens, in every play order, paused and not, at the ends of the range.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "player_rig.h"

namespace sorvinta::testing {
namespace {

using Commands = std::vector<std::string>;
enum Button { B1 = 1, B2, B3, B4, B5 };  // nextButton ">>" .. playButton ">"

QPushButton* buttonOf(MainWindow& w, Button b) {
    QPushButton* buttons[] = {w.nextButton, w.restartButton, w.previousButton, w.pauseButton,
                              w.playButton};
    return buttons[b - 1];
}

struct Landing {
    const char* name;
    int order;  // 0 random, 1 sequential, 2 reverse
    int n;      // tracks
    int saved;  // the cursor in "muini.dat": start-up steps from it to k (random order draws)
    int k;      // the playing track
    bool paused;
    std::vector<Button> clicks;
    Commands sent;      // verbs the clicks send, all for the playing track
    int next;           // the track the next tick opens; 0: the tick does not advance
    bool pausedByUser;  // the pause flag after the clicks
};

TEST(TransportButtons, LandWhereThePlayOrderSays) {
    // Random order: start-up draws 0.5 (track 3 of 5); later draws give 0.9 (track 5).
    const Landing cases[] = {
        // sequential, five tracks
        {">> k=1", 1, 5, 5, 1, false, {B1}, {"stop"}, 2, 0},
        {">> k=n", 1, 5, 4, 5, false, {B1}, {"stop"}, 1, 0},
        {">> paused", 1, 5, 2, 3, true, {B1}, {"play", "stop"}, 4, 0},
        {"< k=1", 1, 5, 5, 1, false, {B2}, {"stop"}, 1, 0},
        {"< k=2", 1, 5, 1, 2, false, {B2}, {"stop"}, 2, 0},
        {"< k=n", 1, 5, 4, 5, false, {B2}, {"stop"}, 5, 0},
        {"< paused", 1, 5, 1, 2, true, {B2}, {"play", "stop"}, 2, 0},
        {"<< k=1", 1, 5, 5, 1, false, {B3}, {"stop"}, 5, 0},
        {"<< k=2", 1, 5, 1, 2, false, {B3}, {"stop"}, 1, 0},
        {"<< k=n", 1, 5, 4, 5, false, {B3}, {"stop"}, 4, 0},
        {"<< paused", 1, 5, 2, 3, true, {B3}, {"play", "stop"}, 2, 0},
        {"<< twice quickly", 1, 5, 4, 5, false, {B3, B3}, {"stop", "stop"}, 2, 0},
        {"> k=1", 1, 5, 5, 1, false, {B5}, {"stop"}, 1, 0},
        {"> k=n", 1, 5, 4, 5, false, {B5}, {"stop"}, 5, 0},
        {"> paused resumes", 1, 5, 2, 3, true, {B5}, {"play"}, 0, 0},
        {"| | pauses", 1, 5, 2, 3, false, {B4}, {"pause"}, 0, 1},
        {"| | paused again", 1, 5, 2, 3, true, {B4}, {"pause"}, 0, 1},
        // reverse, five tracks
        {"rev >> k=1", 2, 5, 2, 1, false, {B1}, {"stop"}, 5, 0},
        {"rev >> k=n", 2, 5, 1, 5, false, {B1}, {"stop"}, 4, 0},
        {"rev < k=1", 2, 5, 2, 1, false, {B2}, {"stop"}, 1, 0},
        {"rev < k=n-1", 2, 5, 5, 4, false, {B2}, {"stop"}, 4, 0},
        {"rev < k=n", 2, 5, 1, 5, false, {B2}, {"stop"}, 5, 0},
        {"rev << k=1", 2, 5, 2, 1, false, {B3}, {"stop"}, 2, 0},
        {"rev << k=n-1", 2, 5, 5, 4, false, {B3}, {"stop"}, 5, 0},
        {"rev << k=n", 2, 5, 1, 5, false, {B3}, {"stop"}, 1, 0},
        {"rev > k=n-1", 2, 5, 5, 4, false, {B5}, {"stop"}, 4, 0},
        {"rev > k=n", 2, 5, 1, 5, false, {B5}, {"stop"}, 5, 0},
        {"rev > paused", 2, 5, 5, 4, true, {B5}, {"play"}, 0, 0},
        // random, five tracks
        {"rnd >> draws", 0, 5, 3, 3, false, {B1}, {"stop"}, 5, 0},
        {"rnd >> paused", 0, 5, 3, 3, true, {B1}, {"play", "stop"}, 5, 0},
        {"rnd < replays lastChosen", 0, 5, 3, 3, false, {B2}, {"stop"}, 3, 0},
        {"rnd << nothing", 0, 5, 3, 3, false, {B3}, {}, 0, 0},
        {"rnd << paused nothing", 0, 5, 3, 3, true, {B3}, {}, 0, 1},
        {"rnd > nothing", 0, 5, 3, 3, false, {B5}, {}, 0, 0},
        {"rnd > paused resumes", 0, 5, 3, 3, true, {B5}, {"play"}, 0, 0},
        // one track: every stopping button plays it again
        {"1 track >>", 1, 1, 1, 1, false, {B1}, {"stop"}, 1, 0},
        {"1 track <", 1, 1, 1, 1, false, {B2}, {"stop"}, 1, 0},
        {"1 track <<", 1, 1, 1, 1, false, {B3}, {"stop"}, 1, 0},
        {"1 track >", 1, 1, 1, 1, false, {B5}, {"stop"}, 1, 0},
        {"1 track rev <<", 2, 1, 1, 1, false, {B3}, {"stop"}, 1, 0},
        {"1 track rev <", 2, 1, 1, 1, false, {B2}, {"stop"}, 1, 0},
        {"1 track rnd >>", 0, 1, 1, 1, false, {B1}, {"stop"}, 1, 0},
        // two tracks: >> and << switch, < and > replay
        {"2 tracks >>", 1, 2, 2, 1, false, {B1}, {"stop"}, 2, 0},
        {"2 tracks <<", 1, 2, 2, 1, false, {B3}, {"stop"}, 2, 0},
        {"2 tracks <", 1, 2, 2, 1, false, {B2}, {"stop"}, 1, 0},
        {"2 tracks >", 1, 2, 1, 2, false, {B5}, {"stop"}, 2, 0},
        {"2 tracks rev >>", 2, 2, 1, 2, false, {B1}, {"stop"}, 1, 0},
        {"2 tracks rev <<", 2, 2, 2, 1, false, {B3}, {"stop"}, 2, 0},
        {"2 tracks rev <", 2, 2, 2, 1, false, {B2}, {"stop"}, 1, 0},
    };
    for (const Landing& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig(c.n,
                      QByteArray::number(c.order) + ',' + QByteArray::number(c.saved) + "\r\n");
        rig.random = (c.k - 0.5f) / c.n;
        rig.load();
        ASSERT_EQ(rig.lastPlayed(), c.k);
        rig.random = 0.9f;
        if (c.paused) rig.window.pauseButton->click();
        const qsizetype from = rig.port.log.size();
        for (Button b : c.clicks) buttonOf(rig.window, b)->click();
        Commands expected;
        for (const std::string& verb : c.sent)
            expected.push_back(verb + " #" + std::to_string(c.k));
        EXPECT_EQ(rig.commands(from), expected);
        EXPECT_EQ(rig.player->pausedByUser, c.pausedByUser);
        const qsizetype beforeTick = rig.port.log.size();
        rig.tick();
        if (c.next == 0) {
            EXPECT_EQ(rig.port.log.size(), beforeTick + 1);  // the mode query only
        } else {
            const std::string n = std::to_string(c.next);
            EXPECT_EQ(rig.commands(beforeTick),
                      (Commands{"close #" + std::to_string(c.k), "Open #" + n,
                                "seek #" + n + " to start", "play #" + n}));
        }
    }
}

TEST(TransportButtons, PauseStopsWhenTheLastScannedFileIsMidi) {
    const struct {
        const char* last;  // the last file the scan accepted
        const char* sent;
    } cases[] = {
        {"z.mid", "stop #2"}, {"z.midi", "stop #2"}, {"z.mp3", "pause #2"}, {"zmid", "stop #2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        PlayerRig rig(3, QByteArray("1,1\r\n"), c.last);
        rig.load();
        const qsizetype from = rig.port.log.size();
        rig.window.pauseButton->click();
        EXPECT_EQ(rig.commands(from), (Commands{c.sent}));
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
