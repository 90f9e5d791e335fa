// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the player shows to desktop remote controls (the session bus, media keys): whether a
// track is open, the playback status, the track playing with its tags, and what can be done.
// It reads the player through its read-only view (PlayerView). Of the sound layer it asks only a
// track's length, once when the track changes (update()), and the position when a client asks for
// it: the monitor's ticks gain no traffic. The tags are read by the sound layer's tag worker
// (sound/tags/tag_worker.h), off the UI thread, from the file the sound layer opened for the
// element (so the file is opened once per track): update() takes that file from the port once the
// open has finished and posts it to the worker, and a later update() takes the result. Every text
// goes out as desktop_text.h says. UI thread only, but for `tagsReady`, which runs on the worker's
// thread.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "sound/tags/tag_worker.h"

namespace sorvinta {

class SoundPort;
class PlayerView;

class PlaybackView {
  public:
    // `tagsReady` runs on the tag worker's thread each time a read has finished (and never
    // after the destructor): it should make the UI thread call update() soon.
    PlaybackView(const PlayerView& player, SoundPort& port, std::function<void()> tagsReady = {})
        : player_(player), port_(port), tags_(std::move(tagsReady)) {}

    // Catches up with the track the player has open: when its element or number changed since
    // the last call, asks its length and posts the request for its tags; takes the tags when
    // they have come. Cheap otherwise. Returns true when the track changed.
    bool update();

    // The tags of the open track are still being read, for at most kTagsWaitMs since the track
    // changed: metadata() shows the file and folder names until they come.
    bool tagsPending() const;
    static constexpr qint64 kTagsWaitMs = 1000;

    // A track is open: its element answered the length query, and the last tick's mode query
    // had a reply (an element that failed to open again leaves it empty).
    bool trackOpen() const;

    // "Stopped" with nothing open (an empty library, nothing playable); else "Paused" while the
    // pause flag is 1; else "Playing": the device plays, or the tick that found it stopped has
    // started the next track, or ">" has just resumed it.
    QString playbackStatus() const;

    // mpris:trackid, xesam:title, xesam:artist, xesam:album, xesam:url, mpris:length. Without
    // an open track, only the trackid that means "no track".
    QVariantMap metadata() const;

    const PlayerView& player() const { return player_; }
    bool shuffle() const;        // random order
    bool canGoPrevious() const;  // "<<" does nothing in random order
    // Microseconds played of the open track (asks the sound layer); 0 with nothing open.
    qint64 positionUs() const;

  private:
    void askTags();   // posts the open track's file to the tag worker, once the open is done
    void takeTags();  // the tags of the open track, if they have come

    const PlayerView& player_;
    SoundPort& port_;
    QByteArray element_;  // element when update() last looked
    int track_ = -1;      // lastChosen then
    bool answered_ = false;
    QVariantMap metadata_;
    tags::TagWorker tags_;
    QByteArray tagsWanted_;         // the track's path until its file has gone to the worker
    std::uint64_t tagRequest_ = 0;  // 0: none outstanding
    QElapsedTimer tagsAsked_;
};

}  // namespace sorvinta
