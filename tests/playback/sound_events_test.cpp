// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor's tick acting on what the sound output noted: the server's cork request runs the
// pause button's handler and its end runs ">"'s, unless the user paused or resumed meanwhile;
// a missing device and the server gone and back are told to the user.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playback/monitor_host.h"
#include "playback/playback_monitor.h"
#include "playback/player_state.h"
#include "playback/transport_buttons.h"
#include "playback/user_notices.h"
#include "scripted_port.h"

namespace sorvinta::testing {
namespace {

// A scripted port whose output has noted `next` (handed out once).
class EventPort : public ScriptedPort {
  public:
    SoundEvents takeSoundEvents() override { return std::exchange(next, {}); }
    SoundEvents next;
};

// A window that never steps (the track plays on through every tick here).
class StillHost : public MonitorHost {
  public:
    bool yieldToEvents() override { return true; }
    QString playOrderText() override { return {}; }
    void showDeviceMode(const QByteArray& reply) override { title = reply; }
    bool recheckAndSearch() override { return false; }
    void stepToPlayable() override {}
    void showTrack() override {}
    QByteArray title;
};

class RecordingSink : public UserNoticeSink {
  public:
    void show(Notice cause, const QString&, const QString&) override { shown.push_back(cause); }
    std::vector<Notice> shown;
};

SoundEvents cork(bool on) {
    SoundEvents e;
    e.corkChanged = true;
    e.corkRequested = on;
    return e;
}

struct Rig {
    explicit Rig(const char* suffix) {
        s.nmax = 3;
        s.a1 = kSequentialOrder;
        s.a2 = s.a3 = 2;
        s.ob = QByteArray("last.") + suffix;  // the pause of a MIDI track is a stop
        s.SoundFile = "\"/m/2." + QByteArray(suffix) + "\"";
        port.modes[s.SoundFile] = "playing";
    }
    // One tick after the output noted `events`; what it sent, as "verb" words.
    std::vector<std::string> tick(SoundEvents events = {}) {
        port.next = events;
        port.log.clear();
        monitor.Timer1_Timer();
        std::vector<std::string> verbs;
        for (const QByteArray& c : port.log)
            if (!c.startsWith("status")) verbs.push_back(c.left(c.indexOf(' ')).toStdString());
        return verbs;
    }
    PlayerState s;
    EventPort port;
    StillHost host;
    PlaybackMonitor monitor{s, port, host};
    TransportButtons buttons{s, port};
};

using Verbs = std::vector<std::string>;

TEST(SoundEvents, TheCorkRequestIsThePauseButtonAndItsEndThePlayButton) {
    struct Case {
        const char* name;
        const char* suffix;
        Verbs atCork;
        const char* titleWhileCorked;
    } cases[] = {
        {"a track that pauses", "mp3", {"pause"}, "paused"},
        {"a MIDI track, whose pause is a stop", "mid", {"stop"}, "stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.suffix);
        EXPECT_EQ(rig.tick(cork(true)), c.atCork);
        EXPECT_EQ(rig.s.b1, 1);
        EXPECT_EQ(rig.host.title, c.titleWhileCorked);
        EXPECT_EQ(rig.tick(), Verbs{}) << "acted again without a new request";
        EXPECT_EQ(rig.tick(cork(false)), Verbs{"play"});
        EXPECT_EQ(rig.s.b1, 0);
        EXPECT_EQ(rig.host.title, "playing");
    }
}

TEST(SoundEvents, WhatTheUserDidMeanwhileStands) {
    {
        SCOPED_TRACE("paused by the user before the request: still paused after it");
        Rig rig("mp3");
        rig.buttons.Command4_Click();
        EXPECT_EQ(rig.tick(cork(true)), Verbs{});
        EXPECT_EQ(rig.tick(cork(false)), Verbs{});
        EXPECT_EQ(rig.s.b1, 1);
        EXPECT_EQ(rig.host.title, "paused");
    }
    {
        SCOPED_TRACE("resumed by the user during the request: nothing more at its end");
        Rig rig("mp3");
        EXPECT_EQ(rig.tick(cork(true)), Verbs{"pause"});
        rig.buttons.Command5_Click();
        EXPECT_EQ(rig.tick(cork(false)), Verbs{});
        EXPECT_EQ(rig.host.title, "playing");
        EXPECT_EQ(rig.tick(cork(true)), Verbs{"pause"}) << "a later request is a pause again";
    }
    {
        SCOPED_TRACE("a request that came and went between two ticks");
        Rig rig("mp3");
        EXPECT_EQ(rig.tick(cork(false)), Verbs{});
        EXPECT_EQ(rig.host.title, "playing");
    }
    {
        SCOPED_TRACE("no track open yet");
        Rig rig("mp3");
        rig.s.SoundFile.clear();
        EXPECT_EQ(rig.tick(cork(true)), Verbs{});
        EXPECT_EQ(rig.s.b1, 0);
    }
}

TEST(SoundEvents, TheUserIsToldOfTheDeviceAndTheServer) {
    resetUserNotices();
    RecordingSink sink;
    setUserNoticeSink(&sink);
    Rig rig("mp3");
    SoundEvents noDevice, gone, back, goneAndBack;
    noDevice.noDevice = true;
    gone.serverGone = true;
    back.serverBack = true;
    goneAndBack.serverGone = goneAndBack.serverBack = true;
    rig.tick(noDevice);
    rig.tick(noDevice);  // once a run
    rig.tick(gone);
    rig.tick(back);
    rig.tick(goneAndBack);  // a second outage, within one tick: both told, in order
    rig.tick();
    setUserNoticeSink(nullptr);
    resetUserNotices();
    EXPECT_EQ(sink.shown, (std::vector<Notice>{Notice::NoSoundDevice, Notice::SoundServerGone,
                                               Notice::SoundServerBack, Notice::SoundServerGone,
                                               Notice::SoundServerBack}));
    EXPECT_EQ(rig.host.title, "playing") << "the title keeps the mode";
}

}  // namespace
}  // namespace sorvinta::testing
