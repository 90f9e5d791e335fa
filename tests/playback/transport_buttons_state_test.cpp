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
enum Button { B1 = 1, B2, B3, B4, B5 };  // Command1 ">>" .. Command5 ">"

void click(TransportButtons& buttons, Button b) {
    switch (b) {
        case B1:
            return buttons.Command1_Click();
        case B2:
            return buttons.Command2_Click();
        case B3:
            return buttons.Command3_Click();
        case B4:
            return buttons.Command4_Click();
        case B5:
            return buttons.Command5_Click();
    }
}

struct Click {
    const char* name;
    int order;
    int k;  // a2 (and a3) when the button is clicked
    bool paused;
    Button button;
    int setTo;   // a2 after the click
    Verbs sent;  // the verbs sent, all for the playing element
    int b1, b2;  // the flags after the click
};

TEST(TransportButtonsOverState, LeaveTheCursorWhereTheTablesSay) {
    constexpr int S = kSequentialOrder, R = kReverseOrder, X = kRandomOrder;
    const Click cases[] = {
        // sequential order, nmax = 5: k = 1, 2, nmax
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
        // reverse order, nmax = 5: k = 1, nmax - 1, nmax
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
        // random order (a3 = 2 while the scroll bar left a2 at k)
        {"rnd >>", X, 3, false, B1, 3, {"stop"}, 0, 0},
        {"rnd < takes a3", X, 3, false, B2, 2, {"stop"}, 0, 1},
        {"rnd << nothing", X, 3, false, B3, 3, {}, 0, 0},
        {"rnd << paused nothing", X, 3, true, B3, 3, {}, 1, 0},
        {"rnd > nothing", X, 3, false, B5, 3, {}, 0, 0},
        {"rnd > paused resumes", X, 3, true, B5, 3, {"play"}, 0, 0},
    };
    for (const Click& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerState s;
        s.nmax = 5;
        s.a1 = c.order;
        s.a2 = c.k;
        s.a3 = c.order == kRandomOrder ? 2 : c.k;
        s.b1 = c.paused ? 1 : 0;
        s.ob = "z.mp3";
        s.SoundFile = "\"/m/playing.mp3\"";
        ScriptedPort port;
        port.modes[s.SoundFile] = c.paused ? "paused" : "playing";
        TransportButtons buttons(s, port);
        click(buttons, c.button);
        Verbs sent;
        for (const QByteArray& command : port.log) {
            EXPECT_EQ(ScriptedPort::elementOf(command), s.SoundFile) << command.constData();
            sent.push_back(command.left(command.indexOf(' ')).toStdString());
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(s.a2, c.setTo);
        EXPECT_EQ(s.b1, c.b1);
        EXPECT_EQ(s.b2, c.b2);
        EXPECT_EQ(s.a3, c.order == kRandomOrder ? 2 : c.k);  // no button chooses a track
    }
}

TEST(TransportButtonsOverState, ClicksBeforeTheTickAddUp) {
    // Two quick "<<" in sequential order: the cursor moves on from where the first left it.
    PlayerState s;
    s.nmax = 5;
    s.a1 = kSequentialOrder;
    s.a2 = s.a3 = 5;
    ScriptedPort port;
    TransportButtons buttons(s, port);
    buttons.Command3_Click();
    buttons.Command3_Click();
    EXPECT_EQ(s.a2, 1);  // the tick's step then plays 2: three tracks back
    EXPECT_EQ(port.log.size(), 2);
}

TEST(TransportButtonsOverState, PauseStopsWhenTheLastScannedFileIsMidi) {
    const struct {
        const char* ob;
        const char* verb;
    } cases[] = {
        {"z.mid", "stop"}, {"z.midi", "stop"}, {"zmid", "stop"}, {"z.mp3", "pause"}, {"", "pause"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ob);
        PlayerState s;
        s.ob = c.ob;
        s.SoundFile = "\"/m/a.mp3\"";
        ScriptedPort port;
        TransportButtons buttons(s, port);
        buttons.Command4_Click();
        EXPECT_EQ(port.log, (QByteArrayList{QByteArray(c.verb) + " \"/m/a.mp3\""}));
        EXPECT_EQ(s.b1, 1);
    }
}

}  // namespace
}  // namespace sorvinta::testing
