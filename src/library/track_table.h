// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The track table: tracks numbered 1..count() in the order the scan met them.
// A track is a subfolder of the music folder and a file in it, both kept as the bytes of
// their names, so names that hold "\", quotes or bytes that are not UTF-8 survive untouched.
// Filled once by the scan, then only read; all on the window's thread.

#include <QByteArray>
#include <QList>

namespace sorvinta {

class TrackTable {
  public:
    static constexpr int kMaxTracks = 50000;

    int count() const { return int(tracks_.size()); }

    // "\<folder>\<file>" for track n in 1..count(): the track's name as the window shows it
    // and the list export writes it. Empty for any other n.
    QByteArray entry(int n) const;

    // Appends entry(n) to `out` (nothing for n outside 1..count()), without a temporary.
    void appendEntry(int n, QByteArray* out) const;

    // Path of track n for the sound layer: musicFolder + "/" + folder + "/" + file. For any other
    // n, musicFolder itself (an element that never opens).
    QByteArray path(const QByteArray& musicFolder, int n) const;

    // Filling, by the scan. addFolder() returns the index that add() takes. add() ignores an
    // unknown folder index and any track beyond kMaxTracks.
    int addFolder(const QByteArray& name);
    void add(int folder, const QByteArray& file);

  private:
    // File names live one after another in fileNames_, so a big library costs one buffer
    // rather than one allocation per track.
    struct Track {
        int folder;
        int fileSize;
        qsizetype fileOffset;
    };
    const Track* track(int n) const;

    QList<QByteArray> folders_;
    QByteArray fileNames_;
    QList<Track> tracks_;
};

}  // namespace sorvinta
