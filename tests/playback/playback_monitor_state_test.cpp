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

QByteArray element(int track) {
    return "\"/m/" + QByteArray::number(track) + ".mp3\"";
}

// Records what the tick asks, in order. The step lands on `lands` and opens it.
class FakeHost : public MonitorHost {
  public:
    FakeHost(PlayerState& s, ScriptedPort& port) : s_(s), port_(port) {}

    bool yieldToEvents() override {
        calls.push_back("yield");
        return !endsInYield;
    }
    QString playOrderText() override {
        calls.push_back("order");
        return orderText;
    }
    void showDeviceMode(const QByteArray& reply) override {
        calls.push_back("title " + reply.toStdString());
        modes.push_back(reply);
    }
    bool recheckAndSearch() override {
        calls.push_back("search?");
        return searching;
    }
    void stepToPlayable() override {
        calls.push_back("step from " + std::to_string(s_.cursor));
        s_.cursor = s_.lastChosen = lands;
        s_.element = element(lands);
        port_.send("Open " + s_.element);
    }
    void displayTrack() override { calls.push_back("show " + std::to_string(s_.cursor)); }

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

struct Rig {
    Rig() {
        s.trackCount = 5;
        s.playOrder = PlayOrder::Sequential;
        s.cursor = s.lastChosen = 3;
        s.element = element(3);
        s.playOrderNames = {QStringLiteral("ランダム"), QStringLiteral("順番"),
                            QStringLiteral("逆順")};
        host.orderText = s.playOrderNames[orderNumber(PlayOrder::Sequential)];
        port.modes[s.element] = "playing";
    }
    PlayerState s;
    ScriptedPort port;
    FakeHost host{s, port};
    UserNotices notices;
    PlaybackMonitor monitor{s, port, host, notices};
};

TEST(MonitorOverState, AdvancesOnlyWhenStoppedAndNotPaused) {
    const struct {
        const char* name;
        QByteArray mode;
        bool pausedByUser;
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
        rig.port.modes[rig.s.element] = c.mode;
        rig.s.pausedByUser = c.pausedByUser;
        rig.host.searching = c.searching;
        rig.host.lands = 4;
        rig.monitor.tick();
        std::vector<std::string> calls = {"yield", "order", "title " + c.mode.toStdString(),
                                          "search?"};
        QByteArrayList sent = {"status " + element(3) + " mode"};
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
    // The buttons may leave cursor one beyond either end: above trackCount comes 1, below 1 comes
    // trackCount.
    const struct { int cursor, stepsFrom; } cases[] = {{6, 1}, {0, 5}, {1, 1}, {5, 5}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor);
        Rig rig;
        rig.port.modes[rig.s.element] = "stopped";
        rig.s.cursor = c.cursor;
        rig.monitor.tick();
        ASSERT_GE(rig.host.calls.size(), 5u);
        EXPECT_EQ(rig.host.calls[4], "step from " + std::to_string(c.stepsFrom));
    }
}

TEST(MonitorOverState, StopsAtOnceWhenTheProgramEndedWhileYielding) {
    Rig rig;
    rig.port.modes[rig.s.element] = "stopped";
    rig.host.endsInYield = true;
    rig.monitor.tick();
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"yield"}));
    EXPECT_TRUE(rig.port.log.isEmpty());
}

TEST(MonitorOverState, TakesThePlayOrderFromTheBoxText) {
    const struct {
        QString text;
        PlayOrder playOrder;
    } cases[] = {{QStringLiteral("ランダム"), PlayOrder::Random},
                 {QStringLiteral("順番"), PlayOrder::Sequential},
                 {QStringLiteral("逆順"), PlayOrder::Reverse},
                 {QStringLiteral("逆"), PlayOrder::Reverse},  // none of the names: playOrder stays
                 {QString(), PlayOrder::Reverse}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Rig rig;
        rig.s.playOrder = PlayOrder::Reverse;
        rig.host.orderText = c.text;
        rig.monitor.tick();
        EXPECT_EQ(rig.s.playOrder, c.playOrder);
    }
}

TEST(MonitorOverState, TheTitleShowsTheReplyUpToANul) {
    const struct {
        QByteArray mode, shown;
    } cases[] = {{QByteArray("stopped\0junk", 12), "stopped"},
                 {QByteArray("\0playing", 8), ""},
                 {"paused", "paused"}};
    for (const auto& c : cases) {
        Rig rig;
        rig.s.pausedByUser = true;  // no advance
        rig.port.modes[rig.s.element] = c.mode;
        rig.monitor.tick();
        EXPECT_EQ(rig.host.modes, (QByteArrayList{c.shown}));
    }
    // Nothing open: the query fails and the reply is empty.
    Rig rig;
    rig.port.modes.clear();
    rig.monitor.tick();
    EXPECT_EQ(rig.host.modes, (QByteArrayList{QByteArray()}));
    EXPECT_EQ(rig.host.calls.size(), 4u);  // not "stopped": no advance
}

}  // namespace
}  // namespace sorvinta::testing
