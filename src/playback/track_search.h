// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The search for a track that opens: the step in play order followed by an open, again and again,
// passing over the tracks that failed before (FailedTracks, and the play order's rule for
// passing over them), until a track opens. The tries of one call are bounded by a time budget
// and a try count; when they run out, the search rests so that the event loop comes to rest (the
// window maps and repaints, a close is honoured) and goes on from there, and also from every
// tick, from the cursor as it then stands (a button's move of it meanwhile is honoured).
//
// The search goes over failing tracks the way of the move that caused it (play_order.h): "<<"
// against the play order, everything else with it; the moves asked before one advance add up,
// and moves asked while the search goes on set its way anew.
//
// When the search finds that every track of the library has failed, it tells the user once
// (Notice::AllTracksFailed, with the music folder and the first failed open's reason) and tries
// nothing more until a failed track's file changes.
//
// The search owns the whole change of track: the step (TrackStepper), the open with its hint of
// the next track (TrackOpener) and, when it goes on by itself, the start from the beginning. Of
// the window it needs only the display (MonitorHost::displayTrack).
//
// Thread rule: every member runs on the UI thread that owns the window, called by the player's
// start-up, by the monitor's tick and by its own rest timer.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

#include "notices/user_notices.h"
#include "playback/failed_tracks.h"
#include "playback/monitor_host.h"
#include "playback/play_order.h"
#include "playback/player_state.h"
#include "playback/sound_port.h"
#include "playback/track_opener.h"
#include "playback/track_stepper.h"

namespace sorvinta {

// How far one call of the search goes before it rests.
struct SearchLimits {
    // How long the tries of one call may take; at least one try is made. The default keeps the
    // window answering within 25 ms while the search goes on.
    std::chrono::milliseconds budget{25};
    // At most this many tries in one call (0: no count).
    int tries = 0;
    // Whether the search goes on from the event loop after `rest` (otherwise only from the
    // ticks).
    bool goOnAtOnce = true;
    // The rest between two calls that go on from the event loop.
    std::chrono::milliseconds rest{5};
};

class PlayableTrackSearch {
  public:
    // `notices`: where the user is told that no track opens. `host`: where the search shows the
    // track it went on to. `random`: the source of every draw (TrackStepper: none means the
    // clock-seeded generator).
    PlayableTrackSearch(PlayerState& state, SoundPort& port, UserNotices& notices,
                        MonitorHost& host, RandomDraw random, SearchLimits limits = {});

    // After the scan: tracks 1..trackCount, none failed.
    void reset(int tracks);

    // Steps and opens until a track opens, from the cursor that the caller has clamped. True if
    // a track opened. Otherwise the last element tried stays unopened, nothing plays and
    // searching() is true (or the library is empty).
    bool stepToPlayable();
    // True while no track is open because the search has not yet found one that opens.
    bool searching() const { return searching_; }

    // Each tick, after its mode query (`mode`: the reply, "not ready" while the sound layer
    // still opens the element in the background, empty when the element is gone): the slow
    // round over the failed tracks (a file that changed is tried again when the play order
    // comes to it), then, while searching, the next bounded tries. True while searching: the
    // tick goes no further.
    bool recheckAndSearch(const QByteArray& mode);

    // The shutdown has begun: a go-on that waits in the event loop tries nothing more.
    void end() { ended_ = true; }

  private:
    // The bounded tries. `fromAMove`: the first try is the step from a cursor that an advance or
    // a control has just set; otherwise it goes on from the last track tried.
    bool tryTracks(bool fromAMove);
    // Takes the way of the moves the controls asked for, and forgets them.
    void takeAskedMoves();
    // While searching: the next bounded tries, then the display; a track found is started from
    // its beginning. Nothing while paused or while every track still fails as before.
    void goOn();
    // Every track of the library has failed: tells the user, once.
    void tellAllFailed();
    // After this tick's mode query (its reply `mode`): an "Open" that succeeded while the sound
    // layer went on opening in the background, and that has since failed, counts as a failed
    // open of its track, and the search goes on as after one.
    void noteBackgroundOpen(const QByteArray& mode);

    // The round over the failed tracks, each tick: at most this many tracks visited and files
    // looked at (a stat each), so 20000 failed files are all looked at every 8 s.
    static constexpr int kRecheckVisits = 4096;
    static constexpr int kRecheckStats = 256;

    PlayerState& s_;
    SoundPort& port_;
    UserNotices& notices_;
    MonitorHost& host_;
    TrackStepper stepper_;
    TrackOpener opener_{s_, port_, stepper_.random()};
    SearchLimits limits_;
    FailedTracks failed_;  // tracks that did not open, for the whole run
    QString firstReason_;  // the sound layer's reason for the run's first failed open
    bool searching_ = false;
    bool ended_ = false;
    SearchWay way_ = SearchWay::WithPlayOrder;
    bool goOnQueued_ = false;  // a go-on after the rest waits in the event loop
    // The track whose "Open" succeeded and that no mode query has yet shown ready (0: none).
    int unconfirmedTrack_ = 0;
    QObject timerContext_;  // ends the waiting go-on with the search
};

}  // namespace sorvinta
