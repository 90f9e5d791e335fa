// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor's tick over the player's state alone: a scripted sound layer and a fake of what
// the tick asks of the window and of the step logic (yield, play-order text, title, searching,
// step-and-open, show).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playback/monitor_host.h"
#include "playback/playback_monitor.h"
#include "playback/player_state.h"
#include "scripted_port.h"

namespace sorvinta::testing {
namespace {

// The quotes are part of the string. The same text serves as the track's key in the port's modes
// and as the name inside commands, so both must be built here to match.
QByteArray element(int track) {
    return "\"/m/" + QByteArray::number(track) + ".mp3\"";
}

// Records what the tick asks, in order. The step lands on `lands` and opens it.
class FakeHost : public MonitorHost {
  public:
    // Holds references only, so the state and the port must outlive the host.
    FakeHost(PlayerState& s, ScriptedPort& port) : s_(s), port_(port) {}

    bool yieldToEvents() override {
        // False tells the tick that the program ended during the yield.
        calls.push_back("yield");
        return !endsInYield;
    }
    QString playOrderText() override {
        calls.push_back("order");
        return orderText;
    }
    void showDeviceMode(const QByteArray& reply) override {
        // The text log fixes where the title update falls among the calls, while `modes` keeps the
        // reply's bytes for exact comparison.
        calls.push_back("title " + reply.toStdString());
        modes.push_back(reply);
    }
    bool recheckAndSearch() override {
        calls.push_back("search?");
        return searching;
    }
    void stepToPlayable() override {
        // Logged before a2 is overwritten, so the entry shows the cursor the tick handed over,
        // after any wrapping.
        calls.push_back("step from " + std::to_string(s_.a2));
        // Both a2 and a3 move to the landing track, and SoundFile must change before the send
        // because the Open command is built from it. With `lands` at 4 the port logs Open for
        // element(4), and showTrack afterwards reports 4.
        s_.a2 = s_.a3 = lands;
        s_.SoundFile = element(lands);
        port_.send("Open " + s_.SoundFile);
    }
    void showTrack() override { calls.push_back("show " + std::to_string(s_.a2)); }

    bool endsInYield = false;
    bool searching = false;
    QString orderText;
    int lands = 1;
    std::vector<std::string> calls;
    QByteArrayList modes;

  private:
    PlayerState& s_;
    ScriptedPort& port_;
};

// The members are declared in dependency order: the host binds to the state and port, and the
// monitor to all three, so these must be constructed first.
struct Rig {
    Rig() {
        s.nmax = 5;
        s.a1 = kSequentialOrder;
        s.a2 = s.a3 = 3;
        s.SoundFile = element(3);
        s.ModeName = {QStringLiteral("ランダム"), QStringLiteral("順番"), QStringLiteral("逆順")};
        host.orderText = s.ModeName[kSequentialOrder];
        // The default mode keeps a tick from advancing; tests that want a step replace it with
        // "stopped".
        port.modes[s.SoundFile] = "playing";
    }
    PlayerState s;
    ScriptedPort port;
    FakeHost host{s, port};
    PlaybackMonitor monitor{s, port, host};
};

TEST(MonitorOverState, AdvancesOnlyWhenStoppedAndNotPaused) {
    const struct {
        const char* name;
        QByteArray mode;
        int b1;
        bool searching;
        bool advances;
    } cases[] = {
        {"playing", "playing", 0, false, false},
        {"paused", "paused", 1, false, false},
        {"stopped by a pause of MIDI", "stopped", 1, false, false},
        {"stopped", "stopped", 0, false, true},
        {"stopped while searching", "stopped", 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.port.modes[rig.s.SoundFile] = c.mode;
        // b1 is the pause flag. It separates a stopped device that should advance from a MIDI
        // track whose pause left it stopped.
        rig.s.b1 = c.b1;
        rig.host.searching = c.searching;
        rig.host.lands = 4;
        rig.monitor.Timer1_Timer();
        // These four calls come in this order in every case, so the search question is asked even
        // while a track plays.
        std::vector<std::string> calls = {"yield", "order", "title " + c.mode.toStdString(),
                                          "search?"};
        QByteArrayList sent = {"status " + element(3) + " mode"};
        // The close names track 3 and the later commands track 4, so the close has to go out
        // before the step replaces SoundFile. The seek and play follow the Open that the step
        // itself sends.
        if (c.advances) {
            calls.insert(calls.end(), {"step from 3", "show 4"});
            sent << "close " + element(3) << "Open " + element(4)
                 << "seek " + element(4) + " to start"
                 << "play " + element(4);
        }
        EXPECT_EQ(rig.host.calls, calls);
        EXPECT_EQ(rig.port.log, sent);
    }
}

TEST(MonitorOverState, WrapsTheCursorBackIntoTheRangeBeforeTheStep) {
    // The buttons may leave a2 one beyond either end: above nmax comes 1, below 1 comes nmax.
    const struct { int a2, stepsFrom; } cases[] = {{6, 1}, {0, 5}, {1, 1}, {5, 5}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a2);
        Rig rig;
        rig.port.modes[rig.s.SoundFile] = "stopped";
        rig.s.a2 = c.a2;
        rig.monitor.Timer1_Timer();
        // The step is the fifth call, after yield, order, title and search. Stopping the test here
        // keeps the index below from reading past the end if no step happened.
        ASSERT_GE(rig.host.calls.size(), 5u);
        // With nmax 5, a cursor of 6 must arrive at the step as 1, and 0 as 5. The host sets a2 to
        // its landing track during the step, so the log is checked instead of a2.
        EXPECT_EQ(rig.host.calls[4], "step from " + std::to_string(c.stepsFrom));
    }
}

TEST(MonitorOverState, StopsAtOnceWhenTheProgramEndedWhileYielding) {
    Rig rig;
    // A stopped track would normally advance, so the empty port log shows that the tick returned
    // before even its status query.
    rig.port.modes[rig.s.SoundFile] = "stopped";
    rig.host.endsInYield = true;
    rig.monitor.Timer1_Timer();
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"yield"}));
    EXPECT_TRUE(rig.port.log.isEmpty());
}

TEST(MonitorOverState, TakesThePlayOrderFromTheBoxText) {
    const struct {
        QString text;
        int a1;
    } cases[] = {{QStringLiteral("ランダム"), kRandomOrder},
                 {QStringLiteral("順番"), kSequentialOrder},
                 {QStringLiteral("逆順"), kReverseOrder},
                 {QStringLiteral("逆"), kReverseOrder},  // none of the names: a1 stays
                 {QString(), kReverseOrder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Rig rig;
        // Starting from reverse order makes the fallback visible: an unknown or empty text must
        // leave this value, while the first two names must replace it.
        rig.s.a1 = kReverseOrder;
        rig.host.orderText = c.text;
        rig.monitor.Timer1_Timer();
        EXPECT_EQ(rig.s.a1, c.a1);
    }
}

TEST(MonitorOverState, TheTitleShowsTheReplyUpToANul) {
    // The explicit lengths keep the bytes after the NUL: 7 + 1 + 4 = 12 and 1 + 7 = 8. Built from
    // the literal alone, the array would end at the first NUL and the cut would go untested.
    const struct {
        QByteArray mode, shown;
    } cases[] = {{QByteArray("stopped\0junk", 12), "stopped"},
                 {QByteArray("\0playing", 8), ""},
                 {"paused", "paused"}};
    for (const auto& c : cases) {
        Rig rig;
        rig.s.b1 = 1;  // no advance
        rig.port.modes[rig.s.SoundFile] = c.mode;
        rig.monitor.Timer1_Timer();
        // Comparing the whole list also checks that one tick updates the title exactly once.
        EXPECT_EQ(rig.host.modes, (QByteArrayList{c.shown}));
    }
    // Nothing open: the query fails and the reply is empty.
    Rig rig;
    // The rig registers a mode for its track, so the entry has to go for the status query to find
    // nothing.
    rig.port.modes.clear();
    rig.monitor.Timer1_Timer();
    EXPECT_EQ(rig.host.modes, (QByteArrayList{QByteArray()}));
    EXPECT_EQ(rig.host.calls.size(), 4u);  // not "stopped": no advance
}

}  // namespace
}  // namespace sorvinta::testing
