// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor's tick: the title, the advance and what it does with tracks that do not open; and
// what the player tells of its ticks and changes.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollBar>

#include "player_rig.h"
#include "window/print_surface.h"

namespace sorvinta::testing {
namespace {

using Commands = std::vector<std::string>;

TEST(Monitor, SetsTheTitleOnEveryTick) {
    PlayerRig rig(3, QByteArray("1,1\r\n"));
    // Before start-up no element is open: the reply is empty.
    rig.tick();
    EXPECT_EQ(rig.port.log.last(), QByteArray("status  mode"));
    EXPECT_EQ(rig.window.windowTitle(), QStringLiteral("Sorvinta"));
    rig.load();
    rig.tick();
    EXPECT_EQ(rig.window.windowTitle(), QStringLiteral("Sorvintaplaying"));
    rig.window.pauseButton->click();
    rig.tick();
    EXPECT_EQ(rig.window.windowTitle(), QStringLiteral("Sorvintapaused"));
    rig.window.setWindowTitle(QStringLiteral("x"));
    rig.tick();  // set again though the mode is unchanged
    EXPECT_EQ(rig.window.windowTitle(), QStringLiteral("Sorvintapaused"));
}

TEST(Monitor, AdvancesWhenTheTrackEnds) {
    PlayerRig rig(5, QByteArray("1,1\r\n"));
    rig.load();
    ASSERT_EQ(rig.lastPlayed(), 2);
    qsizetype from = rig.port.log.size();
    rig.tick();  // still playing: only the mode is asked for
    EXPECT_EQ(rig.port.log.size(), from + 1);
    rig.finishAndTick();
    EXPECT_EQ(rig.port.log[from + 1], "status " + rig.element(2) + " mode");
    EXPECT_EQ(rig.commands(from), (Commands{"close #2", "Open #3", "seek #3 to start", "play #3"}));
    EXPECT_EQ(rig.window.surface->lines()[0].text, QStringLiteral("\\d100\\t100003.mp3"));
    EXPECT_EQ(rig.window.surface->lines().size(), 3);
    EXPECT_EQ(rig.window.trackBar->value(), 3);
    EXPECT_EQ(rig.window.trackNumberBox->text(), QStringLiteral("3"));
    EXPECT_EQ(rig.player->lastChosen, 3);
    // Played through without end: 4, 5, 1, 2.
    std::vector<int> played;
    for (int i = 0; i < 4; ++i) {
        rig.finishAndTick();
        played.push_back(rig.lastPlayed());
    }
    EXPECT_EQ(played, (std::vector<int>{4, 5, 1, 2}));
}

TEST(Monitor, FollowsTheComboBoxTextEvenWithoutAChangeEvent) {
    PlayerRig rig(5, QByteArray("1,2\r\n"));
    rig.load();
    {
        const QSignalBlocker blocker(rig.window.playOrderBox);
        rig.window.playOrderBox->setEditText(QStringLiteral("逆順"));
    }
    EXPECT_EQ(orderNumber(rig.player->playOrder), 1);
    rig.finishAndTick();
    EXPECT_EQ(orderNumber(rig.player->playOrder), 2);
    EXPECT_EQ(rig.lastPlayed(), 2);  // from 3 one back
}

TEST(Monitor, DoesNotAdvanceWhilePaused) {
    PlayerRig rig(3, QByteArray("1,1\r\n"), "z.mid");  // a MIDI file last: pause stops
    rig.load();
    rig.window.pauseButton->click();
    const qsizetype from = rig.port.log.size();
    for (int i = 0; i < 3; ++i) rig.tick();
    EXPECT_EQ(rig.window.windowTitle(), QStringLiteral("Sorvintastopped"));
    EXPECT_EQ(rig.port.log.size(), from + 3);
}

TEST(Monitor, PassesOverTracksThatDoNotOpen) {
    PlayerRig rig(5, QByteArray("1,1\r\n"));
    rig.port.broken = {rig.folder + '/' + rigTrackFile(3), rig.folder + '/' + rigTrackFile(4)};
    rig.load();
    const qsizetype from = rig.port.log.size();
    rig.finishAndTick();
    EXPECT_EQ(rig.commands(from), (Commands{"close #2", "Open #3", "Open #4", "Open #5",
                                            "seek #5 to start", "play #5"}));
    EXPECT_EQ(rig.window.trackNumberBox->text(), QStringLiteral("5"));
}

TEST(Monitor, StopsTryingWhenNoTrackOpens) {
    PlayerRig rig(3, QByteArray("1,1\r\n"));
    for (int n = 1; n <= 3; ++n) rig.port.broken << rig.folder + '/' + rigTrackFile(n);
    rig.load();
    // Start-up tries each track once, in play order, and gives up.
    EXPECT_EQ(rig.commands(), (Commands{"Open #2", "Open #3", "Open #1", "play #1"}));
    EXPECT_TRUE(rig.port.modes.isEmpty());
    // Then the ticks only ask, find nothing, and nothing spins.
    const qsizetype from = rig.port.log.size();
    for (int i = 0; i < 5; ++i) rig.tick();
    EXPECT_EQ(rig.port.log.size(), from + 5);
    EXPECT_EQ(rig.window.windowTitle(), QStringLiteral("Sorvinta"));
}

TEST(Monitor, RandomOrderFindsTheOnePlayableTrack) {
    // Every draw lands on track 1, which does not open, nor do 2..9: the tries go on to the
    // tracks not yet tried until track 10 opens, rather than giving up after ten draws.
    PlayerRig rig(10);
    for (int n = 1; n <= 9; ++n) rig.port.broken << rig.folder + '/' + rigTrackFile(n);
    rig.random = 0.0f;
    rig.load();
    EXPECT_EQ(rig.lastPlayed(), 10);
    EXPECT_EQ(rig.player->lastChosen, 10);
    EXPECT_EQ(rig.window.trackNumberBox->text(), QStringLiteral("10"));
}

TEST(Monitor, EndsAtOnceWhenTheWindowClosesInsideTheYield) {
    PlayerRig rig(3, QByteArray("1,1\r\n"));
    rig.load();
    rig.port.finishPlaying();  // this tick would advance
    QCoreApplication::postEvent(&rig.window, new QCloseEvent);
    const qsizetype from = rig.port.log.size();
    rig.tick();
    EXPECT_TRUE(rig.ended);
    EXPECT_EQ(rig.commands(from), (Commands{"stop #2", "close #2"}));
    EXPECT_EQ(rig.port.log.size(), from + 2);  // no status, no advance after the close
    EXPECT_EQ(rig.settingsFile(), QByteArray("1,2\r\n"));
}

// What the player tells the layers above: each tick that ran to its end, a change of track (not
// the same track again), a change of the pause or the play order.
TEST(Monitor, ThePlayerTellsOfItsTicksAndChanges) {
    struct Told {
        int ticks = 0, tracks = 0, states = 0;
        bool operator==(const Told&) const = default;
    };
    const auto listen = [](Player& player, Told& told) {
        QObject::connect(&player, &Player::ticked, [&told] { ++told.ticks; });
        QObject::connect(&player, &Player::trackChanged, [&told] { ++told.tracks; });
        QObject::connect(&player, &Player::playStateChanged, [&told] { ++told.states; });
    };
    PlayerRig rig(3, QByteArray("1,1\r\n"));
    rig.load();
    Told told;
    listen(*rig.player, told);
    rig.tick();  // playing on
    EXPECT_EQ(told, (Told{1, 0, 0}));
    rig.window.pauseButton->click();
    EXPECT_EQ(told, (Told{1, 0, 1}));
    rig.tick();
    rig.window.playButton->click();
    EXPECT_EQ(told, (Told{2, 0, 2}));
    rig.window.nextButton->click();  // not paused: the pause stays as it is
    EXPECT_EQ(told, (Told{2, 0, 2}));
    rig.tick();  // the advance to track 3
    EXPECT_EQ(rig.lastPlayed(), 3);
    EXPECT_EQ(told, (Told{3, 1, 2}));
    rig.window.playOrderBox->setEditText(QStringLiteral("逆順"));
    EXPECT_EQ(told, (Told{3, 1, 3}));

    PlayerRig one(1, QByteArray("1,1\r\n"));
    one.load();
    Told same;
    listen(*one.player, same);
    one.finishAndTick();  // the one track again, from its start
    EXPECT_EQ(one.commands().back(), "play #1");
    EXPECT_EQ(same, (Told{1, 0, 0}));
    one.port.finishPlaying();
    QCoreApplication::postEvent(&one.window, new QCloseEvent);
    one.tick();  // the program ends inside the tick
    ASSERT_TRUE(one.ended);
    EXPECT_EQ(same.ticks, 1);
}

}  // namespace
}  // namespace sorvinta::testing
