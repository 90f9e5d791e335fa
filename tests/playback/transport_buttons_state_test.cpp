// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The transport buttons over the player's state alone: where each click leaves the cursor and
// the flags, and the commands it sends, in every play order, paused and not, at the ends of the
// range. The cursor values are those of the buttons' tables for five tracks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playback/player_state.h"
#include "playback/transport_buttons.h"
#include "scripted_port.h"

namespace sorvinta::testing {
namespace {

using Verbs = std::vector<std::string>;
enum Button { B1 = 1, B2, B3, B4, B5 };  // nextButton ">>" .. playButton ">"

void click(TransportButtons& buttons, Button b) {
    switch (b) {
        case B1:
            return buttons.nextClicked();
        case B2:
            return buttons.restartClicked();
        case B3:
            return buttons.previousClicked();
        case B4:
            return buttons.pauseClicked();
        case B5:
            return buttons.playClicked();
    }
}

struct Click {
    const char* name;
    PlayOrder order;
    int k;  // cursor (and lastChosen) when the button is clicked
    bool paused;
    Button button;
    int setTo;                        // cursor after the click
    Verbs sent;                       // the verbs sent, all for the playing element
    bool pausedByUser, replayChosen;  // the flags after the click
};

TEST(TransportButtonsOverState, LeaveTheCursorWhereTheTablesSay) {
    constexpr PlayOrder S = PlayOrder::Sequential, R = PlayOrder::Reverse, X = PlayOrder::Random;
    const Click cases[] = {
        // sequential order, trackCount = 5: k = 1, 2, trackCount
        {">> k=1", S, 1, false, B1, 1, {"stop"}, 0, 0},
        {">> k=2", S, 2, false, B1, 2, {"stop"}, 0, 0},
        {">> k=n", S, 5, false, B1, 5, {"stop"}, 0, 0},
        {"< k=1", S, 1, false, B2, 5, {"stop"}, 0, 1},
        {"< k=2", S, 2, false, B2, 1, {"stop"}, 0, 1},
        {"< k=n", S, 5, false, B2, 4, {"stop"}, 0, 1},
        {"> k=1", S, 1, false, B5, 5, {"stop"}, 0, 0},
        {"> k=2", S, 2, false, B5, 1, {"stop"}, 0, 0},
        {"> k=n", S, 5, false, B5, 4, {"stop"}, 0, 0},
        {"<< k=1", S, 1, false, B3, 4, {"stop"}, 0, 0},
        {"<< k=2", S, 2, false, B3, 5, {"stop"}, 0, 0},
        {"<< k=n", S, 5, false, B3, 3, {"stop"}, 0, 0},
        // reverse order, trackCount = 5: k = 1, trackCount - 1, trackCount
        {"rev >> k=1", R, 1, false, B1, 1, {"stop"}, 0, 0},
        {"rev >> k=n-1", R, 4, false, B1, 4, {"stop"}, 0, 0},
        {"rev >> k=n", R, 5, false, B1, 5, {"stop"}, 0, 0},
        {"rev < k=1", R, 1, false, B2, 2, {"stop"}, 0, 1},
        {"rev < k=n-1", R, 4, false, B2, 0, {"stop"}, 0, 1},
        {"rev < k=n", R, 5, false, B2, 6, {"stop"}, 0, 1},
        {"rev > k=1", R, 1, false, B5, 2, {"stop"}, 0, 0},
        {"rev > k=n-1", R, 4, false, B5, 0, {"stop"}, 0, 0},
        {"rev > k=n", R, 5, false, B5, 6, {"stop"}, 0, 0},
        {"rev << k=1", R, 1, false, B3, 3, {"stop"}, 0, 0},
        {"rev << k=n-1", R, 4, false, B3, 1, {"stop"}, 0, 0},
        {"rev << k=n", R, 5, false, B3, 2, {"stop"}, 0, 0},
        // paused: released ("play" before "stop"), then as not paused
        {">> paused", S, 3, true, B1, 3, {"play", "stop"}, 0, 0},
        {"< paused", S, 3, true, B2, 2, {"play", "stop"}, 0, 1},
        {"<< paused", S, 3, true, B3, 1, {"play", "stop"}, 0, 0},
        {"> paused resumes", S, 3, true, B5, 3, {"play"}, 0, 0},
        {"| | pauses", S, 3, false, B4, 3, {"pause"}, 1, 0},
        {"| | paused again", S, 3, true, B4, 3, {"pause"}, 1, 0},
        // random order (lastChosen = 2 while the scroll bar left cursor at k)
        {"rnd >>", X, 3, false, B1, 3, {"stop"}, 0, 0},
        {"rnd < takes lastChosen", X, 3, false, B2, 2, {"stop"}, 0, 1},
        {"rnd << nothing", X, 3, false, B3, 3, {}, 0, 0},
        {"rnd << paused nothing", X, 3, true, B3, 3, {}, 1, 0},
        {"rnd > nothing", X, 3, false, B5, 3, {}, 0, 0},
        {"rnd > paused resumes", X, 3, true, B5, 3, {"play"}, 0, 0},
    };
    for (const Click& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerState s;
        s.trackCount = 5;
        s.playOrder = c.order;
        s.cursor = c.k;
        s.lastChosen = c.order == PlayOrder::Random ? 2 : c.k;
        s.pausedByUser = c.paused ? 1 : 0;
        s.lastAcceptedName = "z.mp3";
        s.element = "\"/m/playing.mp3\"";
        ScriptedPort port;
        port.modes[s.element] = c.paused ? "paused" : "playing";
        TransportButtons buttons(s, port);
        click(buttons, c.button);
        Verbs sent;
        for (const QByteArray& command : port.log) {
            EXPECT_EQ(ScriptedPort::elementOf(command), s.element) << command.constData();
            sent.push_back(command.left(command.indexOf(' ')).toStdString());
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(s.cursor, c.setTo);
        EXPECT_EQ(s.pausedByUser, c.pausedByUser);
        EXPECT_EQ(s.replayChosen, c.replayChosen);
        EXPECT_EQ(s.lastChosen,
                  c.order == PlayOrder::Random ? 2 : c.k);  // no button chooses a track
    }
}

TEST(TransportButtonsOverState, ClicksBeforeTheTickAddUp) {
    // Two quick "<<" in sequential order: the cursor moves on from where the first left it.
    PlayerState s;
    s.trackCount = 5;
    s.playOrder = PlayOrder::Sequential;
    s.cursor = s.lastChosen = 5;
    ScriptedPort port;
    TransportButtons buttons(s, port);
    buttons.previousClicked();
    buttons.previousClicked();
    EXPECT_EQ(s.cursor, 1);  // the tick's step then plays 2: three tracks back
    EXPECT_EQ(port.log.size(), 2);
}

TEST(TransportButtonsOverState, PauseStopsWhenTheLastScannedFileIsMidi) {
    const struct {
        const char* lastAcceptedName;
        const char* verb;
    } cases[] = {
        {"z.mid", "stop"}, {"z.midi", "stop"}, {"zmid", "stop"}, {"z.mp3", "pause"}, {"", "pause"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastAcceptedName);
        PlayerState s;
        s.lastAcceptedName = c.lastAcceptedName;
        s.element = "\"/m/a.mp3\"";
        ScriptedPort port;
        TransportButtons buttons(s, port);
        buttons.pauseClicked();
        EXPECT_EQ(port.log, (QByteArrayList{QByteArray(c.verb) + " \"/m/a.mp3\""}));
        EXPECT_EQ(s.pausedByUser, 1);
    }
}

}  // namespace
}  // namespace sorvinta::testing
