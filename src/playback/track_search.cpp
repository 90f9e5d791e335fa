// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/track_search.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <utility>

#include "notices/user_notices.h"

namespace sorvinta {

PlayableTrackSearch::PlayableTrackSearch(PlayerState& state, SoundPort& port, UserNotices& notices,
                                         MonitorHost& host, RandomDraw random, SearchLimits limits)
    : s_(state),
      port_(port),
      notices_(notices),
      host_(host),
      stepper_(state, std::move(random)),
      limits_(limits) {}

void PlayableTrackSearch::reset(int tracks) {
    failed_.reset(tracks);
    searching_ = false;
}

void PlayableTrackSearch::takeAskedMoves() {
    way_ = searchWayOf(s_.askedMoveSum);
    s_.askedMoves = 0;
    s_.askedMoveSum = 0;
}

bool PlayableTrackSearch::stepToPlayable() {
    takeAskedMoves();
    return tryTracks(true);
}

bool PlayableTrackSearch::tryTracks(bool fromAMove) {
    // A track that does not open is remembered for the run and passed over at once, the way the
    // search goes; so every track is tried once before nothing more is tried. The tries stop at the
    // limits and go on once pending events have run, so that the window stays responsive
    // however many tracks fail.
    QElapsedTimer spent;
    spent.start();
    for (int tries = 1;; ++tries) {
        if ((tries == 1 && fromAMove) || !triesAgainst(s_.playOrder, way_))
            stepper_.step();
        else
            s_.cursor = stepAgainst(s_.playOrder, s_.cursor, s_.trackCount);
        s_.cursor = passOverFailed(s_.playOrder, s_.cursor, way_, s_.trackCount, failed_,
                                   stepper_.random());
        s_.lastChosen = s_.cursor;
        if (s_.trackCount >= 1 && failed_.usable() == 0) break;  // every track has failed
        const SoundAnswer opened = opener_.open();
        if (opened.code == 0) {
            unconfirmedTrack_ = s_.cursor;
            searching_ = false;
            return true;
        }
        if (s_.trackCount < 1) {  // the empty library: nothing to look for
            searching_ = false;
            return false;
        }
        if (firstReason_.isEmpty()) firstReason_ = QString::fromUtf8(opened.error);
        failed_.markFailed(s_.cursor, s_.tracks.path(s_.musicFolder, s_.cursor));
        if (failed_.usable() == 0) {
            tellAllFailed();
            break;
        }
        if (spent.elapsed() >= limits_.budget.count() ||
            (limits_.tries > 0 && tries >= limits_.tries)) {
            // Out of budget: pending events run first, then the tries go on. Not from a zero
            // timer: the event loop must come to rest between the slices, which is where the
            // window system's requests go out (a window shown or repainted meanwhile would
            // otherwise not appear until the whole pass is over).
            if (limits_.goOnAtOnce && !goOnQueued_) {
                goOnQueued_ = true;
                QTimer::singleShot(limits_.rest, Qt::PreciseTimer, &timerContext_, [this] {
                    goOnQueued_ = false;
                    if (!ended_ && searching_) goOn();
                });
            }
            break;
        }
    }
    searching_ = true;
    return false;
}

void PlayableTrackSearch::noteBackgroundOpen(const QByteArray& mode) {
    if (unconfirmedTrack_ == 0) return;
    if (mode == "not ready") return;
    const int track = std::exchange(unconfirmedTrack_, 0);
    // The element answers: it opened. No answer: the open failed after "Open" had returned.
    if (!mode.isEmpty() || track < 1 || track > s_.trackCount) return;
    failed_.markFailed(track, s_.tracks.path(s_.musicFolder, track));
    if (failed_.usable() == 0) tellAllFailed();
    searching_ = true;
}

bool PlayableTrackSearch::recheckAndSearch(const QByteArray& mode) {
    noteBackgroundOpen(mode);
    failed_.recheck(kRecheckVisits, kRecheckStats,
                    [this](int track) { return s_.tracks.path(s_.musicFolder, track); });
    if (!searching_) return false;
    goOn();
    return true;
}

// Unless paused, or every track still fails as before, the next bounded tries go on from the
// cursor, as an advance does: a button's move of cursor or replayChosen meanwhile is honoured.
void PlayableTrackSearch::goOn() {
    if (s_.pausedByUser || failed_.usable() == 0) return;
    s_.cursor = wrapCursor(s_.cursor, s_.trackCount);
    const bool fromAMove = s_.askedMoves > 0;
    if (fromAMove) takeAskedMoves();
    const bool opened = tryTracks(fromAMove);
    host_.displayTrack();
    if (opened) startFromBeginning(port_, s_.element);
}

void PlayableTrackSearch::tellAllFailed() {
    notices_.tell(Notice::AllTracksFailed,
                  NoticeDetails{QFile::decodeName(s_.musicFolder), 0, firstReason_, QString()});
}

}  // namespace sorvinta
