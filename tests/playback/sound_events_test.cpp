// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor's tick acting on what the sound output noted: the server's cork request runs the
// pause button's handler and its end runs ">"'s, unless the user paused or resumed meanwhile;
// a missing device and the server gone and back are told to the user when they last.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "notices/user_notices.h"
#include "playback/monitor_host.h"
#include "playback/outage_notices.h"
#include "playback/playback_monitor.h"
#include "playback/player_state.h"
#include "playback/track_search.h"
#include "playback/transport_buttons.h"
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
    void displayTrack() override {}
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
        s.trackCount = 3;
        s.playOrder = PlayOrder::Sequential;
        s.cursor = s.lastChosen = 2;
        s.lastAcceptedName = QByteArray("last.") + suffix;  // the pause of a MIDI track is a stop
        s.element = "\"/m/2." + QByteArray(suffix) + "\"";
        port.modes[s.element] = "playing";
        search.reset(s.trackCount);
    }
    // One tick after the output noted `events`; what it sent, as "verb" words.
    std::vector<std::string> tick(SoundEvents events = {}) {
        port.next = events;
        port.log.clear();
        monitor.tick();
        std::vector<std::string> verbs;
        for (const QByteArray& c : port.log)
            if (!c.startsWith("status")) verbs.push_back(c.left(c.indexOf(' ')).toStdString());
        return verbs;
    }
    PlayerState s;
    EventPort port;
    StillHost host;
    OutageNotices::Clock::time_point now{};  // the monitor's clock
    UserNotices notices;
    PlayableTrackSearch search{s, port, notices, host, [] { return 0.0f; }};
    PlaybackMonitor monitor{s, port, host, search, notices, [this] { return now; }};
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
        EXPECT_EQ(rig.s.pausedByUser, 1);
        EXPECT_EQ(rig.host.title, c.titleWhileCorked);
        EXPECT_EQ(rig.tick(), Verbs{}) << "acted again without a new request";
        EXPECT_EQ(rig.tick(cork(false)), Verbs{"play"});
        EXPECT_EQ(rig.s.pausedByUser, 0);
        EXPECT_EQ(rig.host.title, "playing");
    }
}

TEST(SoundEvents, WhatTheUserDidMeanwhileStands) {
    {
        SCOPED_TRACE("paused by the user before the request: still paused after it");
        Rig rig("mp3");
        rig.buttons.pauseClicked();
        EXPECT_EQ(rig.tick(cork(true)), Verbs{});
        EXPECT_EQ(rig.tick(cork(false)), Verbs{});
        EXPECT_EQ(rig.s.pausedByUser, 1);
        EXPECT_EQ(rig.host.title, "paused");
    }
    {
        SCOPED_TRACE("resumed by the user during the request: nothing more at its end");
        Rig rig("mp3");
        EXPECT_EQ(rig.tick(cork(true)), Verbs{"pause"});
        rig.buttons.playClicked();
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
        rig.s.element.clear();
        EXPECT_EQ(rig.tick(cork(true)), Verbs{});
        EXPECT_EQ(rig.s.pausedByUser, 0);
    }
}

// What the user is told of the sound's going and return, by the monitor's ticks and a clock of
// the test's: an outage is told once it has lasted 3 s, its return only if it was told; a
// shorter one says nothing at all.
TEST(SoundEvents, OnlyOutagesThatLastAreTold) {
    using namespace std::chrono_literals;
    SoundEvents noDevice, gone, back, goneAndBack;
    noDevice.noDevice = true;
    gone.serverGone = true;
    back.serverBack = true;
    goneAndBack.serverGone = goneAndBack.serverBack = true;
    struct Tick {
        SoundEvents events;
        std::chrono::milliseconds after;  // since the tick before
    };
    const struct {
        const char* name;
        std::vector<Tick> ticks;
        std::vector<Notice> told;
    } cases[] = {
        {"a server restart", {{gone, 0ms}, {{}, 1000ms}, {back, 1000ms}, {{}, 5000ms}}, {}},
        {"gone within a tick", {{goneAndBack, 0ms}, {{}, 5000ms}}, {}},
        {"an outage of 3 s",
         {{gone, 0ms}, {{}, 2900ms}, {{}, 100ms}, {{}, 100ms}, {back, 1000ms}},
         {Notice::SoundServerGone, Notice::SoundServerBack}},
        {"a server that flaps, then stays away",
         {{gone, 0ms},
          {back, 1000ms},
          {gone, 500ms},
          {goneAndBack, 1000ms},  // back, and gone again
          {{}, 2000ms},
          {{}, 1000ms},  // 3 s since the last going
          {{}, 5000ms}},
         {Notice::SoundServerGone}},
        {"back and gone again within a tick, each long",
         {{gone, 0ms}, {{}, 3000ms}, {goneAndBack, 1000ms}, {{}, 3000ms}, {back, 100ms}},
         {Notice::SoundServerGone, Notice::SoundServerBack, Notice::SoundServerGone,
          Notice::SoundServerBack}},
        {"no device for good",
         {{noDevice, 0ms}, {noDevice, 3000ms}, {{}, 60000ms}},
         {Notice::NoSoundDevice}},
        {"no device until the server comes",
         {{noDevice, 0ms}, {{}, 3000ms}, {back, 1000ms}, {gone, 100ms}, {{}, 3000ms}},
         {Notice::NoSoundDevice, Notice::SoundServerBack, Notice::SoundServerGone}},
        {"no device, briefly", {{noDevice, 0ms}, {back, 500ms}, {{}, 5000ms}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        ::testing::internal::CaptureStderr();
        Rig rig("mp3");
        rig.notices.setSink(&sink);
        for (const Tick& t : c.ticks) {
            rig.now += t.after;
            rig.tick(t.events);
        }
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(sink.shown, c.told);
        EXPECT_EQ(rig.host.title, "playing") << "the title keeps the mode";
    }
}

}  // namespace
}  // namespace sorvinta::testing
