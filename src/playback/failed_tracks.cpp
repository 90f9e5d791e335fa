// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/failed_tracks.h"

#include <sys/stat.h>

#include <algorithm>

namespace sorvinta {

void FailedTracks::reset(int tracks) {
    tracks_ = tracks < 0 ? 0 : tracks;
    entries_.assign(size_t(tracks_) + 1, FileState{});
    failures_ = 0;
    cursor_ = 1;
}

bool FailedTracks::failed(int track) const {
    return track >= 1 && track <= tracks_ && entries_[size_t(track)].failed;
}

FailedTracks::FileState FailedTracks::stateOf(const QByteArray& path) {
    FileState s;
    s.failed = true;
    struct stat st;
    if (::stat(path.constData(), &st) != 0) return s;
    s.present = true;
    s.size = st.st_size;
    s.inode = (long long)st.st_ino;
    s.mtimeNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    s.ctimeNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    return s;
}

void FailedTracks::markFailed(int track, const QByteArray& path) {
    if (track < 1 || track > tracks_) return;
    FileState& e = entries_[size_t(track)];
    if (!e.failed) ++failures_;
    e = stateOf(path);
}

int FailedTracks::nthUsable(int k) const {
    if (k < 1) return 0;
    for (int t = 1; t <= tracks_; ++t)
        if (!entries_[size_t(t)].failed && --k == 0) return t;
    return 0;
}

int FailedTracks::recheck(int visits, int stats, const PathOf& pathOf) {
    int forgotten = 0;
    visits = std::min(visits, tracks_);  // each track once at most
    for (int i = 0; i < visits && stats > 0 && failures_ > 0; ++i) {
        if (cursor_ > tracks_) cursor_ = 1;
        FileState& e = entries_[size_t(cursor_)];
        if (e.failed) {
            --stats;
            if (!(stateOf(pathOf(cursor_)) == e)) {
                e = FileState{};
                --failures_;
                ++forgotten;
            }
        }
        ++cursor_;
    }
    return forgotten;
}

}  // namespace sorvinta
