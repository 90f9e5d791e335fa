// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor's tick over the player's state alone: a scripted sound layer over a small music
// tree, the real track search, and a fake of what the tick asks of the window (yield,
// play-order text, title, display). What counts is what the sound layer was sent.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "playback/monitor_host.h"
#include "playback/playback_monitor.h"
#include "playback/player_state.h"
#include "playback/track_search.h"
#include "scripted_port.h"

namespace sorvinta::testing {
namespace {

// Records what the tick asks of the window, in order.
class FakeHost : public MonitorHost {
  public:
    explicit FakeHost(PlayerState& s) : s_(s) {}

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
    void displayTrack() override { calls.push_back("show " + std::to_string(s_.cursor)); }

    bool endsInYield = false;
    QString orderText;
    std::vector<std::string> calls;
    QByteArrayList modes;

  private:
    PlayerState& s_;
};

// Five tracks "m/1.mp3" .. "m/5.mp3" in sequential order; track 3 is open and playing. The
// search tries one track a call and goes on only from the ticks.
struct Rig {
    Rig() {
        s.musicFolder = QFile::encodeName(dir.path());
        QDir(dir.path()).mkdir(QStringLiteral("m"));
        const int folder = s.tracks.addFolder("m");
        for (int n = 1; n <= 5; ++n) {
            const QByteArray file = QByteArray::number(n) + ".mp3";
            QFile(QFile::decodeName(s.musicFolder + "/m/" + file)).open(QIODevice::WriteOnly);
            s.tracks.add(folder, file);
        }
        s.trackCount = 5;
        search.reset(s.trackCount);
        s.playOrder = PlayOrder::Sequential;
        s.cursor = s.lastChosen = s.elementTrack = 3;
        s.element = element(3);
        s.playOrderNames = {QStringLiteral("ランダム"), QStringLiteral("順番"),
                            QStringLiteral("逆順")};
        host.orderText = s.playOrderNames[orderNumber(PlayOrder::Sequential)];
        port.modes[s.element] = "playing";
    }
    QByteArray element(int track) const { return '"' + s.tracks.path(s.musicFolder, track) + '"'; }
    QByteArray path(int track) const { return s.tracks.path(s.musicFolder, track); }

    QTemporaryDir dir;
    PlayerState s;
    ScriptedPort port;
    FakeHost host{s};
    UserNotices notices;
    PlayableTrackSearch search{s,
                               port,
                               notices,
                               host,
                               [] { return 0.0f; },
                               [] {
                                   SearchLimits limits;
                                   limits.tries = 1;
                                   limits.goOnAtOnce = false;
                                   return limits;
                               }()};
    PlaybackMonitor monitor{s, port, host, search, notices};
};

TEST(MonitorOverState, AdvancesOnlyWhenStoppedAndNotPaused) {
    const struct {
        const char* name;
        QByteArray mode;
        bool pausedByUser;
        bool advances;
    } cases[] = {
        {"playing", "playing", 0, false},
        {"paused", "paused", 1, false},
        {"stopped by a pause of MIDI", "stopped", 1, false},
        {"stopped", "stopped", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.port.modes[rig.s.element] = c.mode;
        rig.s.pausedByUser = c.pausedByUser;
        rig.monitor.tick();
        QByteArrayList sent = {"status " + rig.element(3) + " mode"};
        if (c.advances)
            sent << "close " + rig.element(3) << "Open " + rig.element(4)
                 << "seek " + rig.element(4) + " to start"
                 << "play " + rig.element(4);
        EXPECT_EQ(rig.port.log, sent);
        const int now = c.advances ? 4 : 3;
        EXPECT_EQ(rig.s.element, rig.element(now));
        EXPECT_EQ(rig.s.cursor, now);
        EXPECT_EQ(rig.s.lastChosen, now);
        EXPECT_EQ(rig.host.modes, QByteArrayList{c.mode});
        EXPECT_EQ(rig.host.calls.back(), c.advances ? "show 4" : "title " + c.mode.toStdString());
        if (c.advances) {
            EXPECT_EQ(rig.port.modes.value(rig.element(4)), "playing");
        }
    }
}

TEST(MonitorOverState, WhileTheSearchGoesOnTheTickIsItsTurn) {
    // Track 4 does not open: the advance leaves the search going on, and the next tick is the
    // search's (no "close", no advance of its own), which opens track 5 and starts it.
    Rig rig;
    rig.port.broken.insert(rig.path(4));
    rig.port.modes[rig.s.element] = "stopped";
    rig.monitor.tick();
    EXPECT_EQ(rig.port.log,
              (QByteArrayList{"status " + rig.element(3) + " mode", "close " + rig.element(3),
                              "Open " + rig.element(4), "seek " + rig.element(4) + " to start",
                              "play " + rig.element(4)}));
    EXPECT_TRUE(rig.search.searching());
    rig.port.log.clear();
    rig.monitor.tick();
    EXPECT_EQ(rig.port.log,
              (QByteArrayList{"status " + rig.element(4) + " mode", "Open " + rig.element(5),
                              "seek " + rig.element(5) + " to start", "play " + rig.element(5)}));
    EXPECT_FALSE(rig.search.searching());
    EXPECT_EQ(rig.s.lastChosen, 5);
    EXPECT_EQ(rig.host.calls.back(), "show 5");
}

TEST(MonitorOverState, WrapsTheCursorBackIntoTheRangeBeforeTheStep) {
    // The buttons may leave cursor one beyond either end: above trackCount comes 1, below 1 comes
    // trackCount; the sequential step then goes one on from there.
    const struct { int cursor, opens; } cases[] = {{6, 2}, {0, 1}, {1, 2}, {5, 1}, {3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor);
        Rig rig;
        rig.port.modes[rig.s.element] = "stopped";
        rig.s.cursor = c.cursor;
        rig.monitor.tick();
        ASSERT_GE(rig.port.log.size(), 3);
        EXPECT_EQ(rig.port.log[2], "Open " + rig.element(c.opens));
        EXPECT_EQ(rig.s.cursor, c.opens);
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
    EXPECT_EQ(rig.port.log, QByteArrayList{"status " + rig.s.element + " mode"});  // no advance
}

}  // namespace
}  // namespace sorvinta::testing
