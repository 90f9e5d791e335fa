// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The tracks that failed to open in this run, each with what its file was like at the failure
// (size, modification and change times, inode). A failed track is passed over without a new
// try until its file changes (rewritten, replaced, made readable) or the program starts again,
// so a library of many broken files costs next to nothing once every file has been tried.
// A slow round over the failed tracks (recheck, a bounded number of stats a tick) notices the
// changes. Tracks are numbered 1..count as in the track table. UI thread.

#include <QByteArray>
#include <functional>
#include <vector>

#include "playback/play_order.h"

namespace sorvinta {

// The play order passes over the failed tracks through FailedTrackSet.
class FailedTracks : public FailedTrackSet {
  public:
    using PathOf = std::function<QByteArray(int track)>;

    // Tracks 1..tracks, none failed.
    void reset(int tracks);

    bool failed(int track) const override;
    // Remembers `track` as failed, with what `path` is like now.
    void markFailed(int track, const QByteArray& path);
    // Tracks not failed.
    int usable() const override { return tracks_ - failures_; }

    // The k-th track not failed in track order (k in 1..usable()), or 0.
    int nthUsable(int k) const override;

    // Goes on with the round over the tracks: visits up to `visits` tracks (each once at most)
    // and stats up to `stats` failed ones; a failed track whose file changed is forgotten.
    // Returns how many were.
    int recheck(int visits, int stats, const PathOf& pathOf);

  private:
    struct FileState {
        bool failed = false;
        bool present = false;  // the stat succeeded
        long long size = 0, inode = 0, mtimeNs = 0, ctimeNs = 0;
        bool operator==(const FileState&) const = default;
    };
    static FileState stateOf(const QByteArray& path);

    std::vector<FileState> entries_;  // slot 0 unused
    int tracks_ = 0;
    int failures_ = 0;
    int cursor_ = 1;  // where the recheck round goes on
};

}  // namespace sorvinta
