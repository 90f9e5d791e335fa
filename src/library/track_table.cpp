// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/track_table.h"

namespace sorvinta {

// Keeps each track as a folder index plus a slice of one shared buffer of file names, and builds
// names and paths from these on request. A folder has to be added before its files, since add()
// drops a track whose index is unknown. Lookups go through track(), which gives null outside
// 1..count().
const TrackTable::Track* TrackTable::track(int n) const {
    if (n < 1 || n > count()) return nullptr;
    return &tracks_[n - 1];
}

QByteArray TrackTable::entry(int n) const {
    QByteArray out;
    appendEntry(n, &out);
    return out;
}

void TrackTable::appendEntry(int n, QByteArray* out) const {
    const Track* t = track(n);
    if (!t) return;
    out->append('\\');
    out->append(folders_[t->folder]);
    out->append('\\');
    out->append(fileNames_.constData() + t->fileOffset, t->fileSize);
}

QByteArray TrackTable::path(const QByteArray& musicFolder, int n) const {
    const Track* t = track(n);
    if (!t) return musicFolder;
    QByteArray out;
    out.reserve(musicFolder.size() + folders_[t->folder].size() + t->fileSize + 2);
    out.append(musicFolder);
    out.append('/');
    out.append(folders_[t->folder]);
    out.append('/');
    out.append(fileNames_.constData() + t->fileOffset, t->fileSize);
    return out;
}

int TrackTable::addFolder(const QByteArray& name) {
    folders_.append(name);
    return int(folders_.size()) - 1;
}

void TrackTable::add(int folder, const QByteArray& file) {
    if (folder < 0 || folder >= folders_.size() || count() >= kMaxTracks) return;
    // The record comes before the append because its offset is the buffer's old size: after
    // "a.mp3" alone, the next name starts at 5.
    tracks_.append({folder, int(file.size()), fileNames_.size()});
    fileNames_.append(file);
}

}  // namespace sorvinta
