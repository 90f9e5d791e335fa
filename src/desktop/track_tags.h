// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Title, artist and album from a music file's own tags (ID3, ASF, RIFF INFO, ...), read with
// libavformat. Bounded: it reads at most kByteBudget bytes of the file in all (the tags sit at
// the start; ID3v1 at the end is in reach of one seek), probes no streams and decodes nothing,
// so a hostile or huge file costs a millisecond or so. Regular files only (a FIFO would block).
// Any thread; no state.

#include <QByteArray>
#include <QString>

namespace sorvinta {

struct TrackTags {
    QString title;  // empty: the file has none
    QString artist;
    QString album;
};

inline constexpr qint64 kTagByteBudget = 1024 * 1024;

// `path`: the file's path as bytes. Whatever fails gives empty fields.
TrackTags readTrackTags(const QByteArray& path);

}  // namespace sorvinta
