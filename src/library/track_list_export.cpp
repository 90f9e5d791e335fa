// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/track_list_export.h"

#include "library/file_replace.h"

namespace sorvinta {

namespace {

// Doubles every '"' in out[start..], the CSV rule for a quote inside a quoted field (a Linux
// file name may hold one); every other byte stays as it is.
void doubleQuotesFrom(qsizetype start, QByteArray* out) {
    const qsizetype first = out->indexOf('"', start);
    if (first < 0) return;
    QByteArray tail = out->mid(first);
    out->truncate(first);
    for (const char c : tail) {
        out->append(c);
        if (c == '"') out->append('"');
    }
}

}  // namespace

QByteArray trackListBytes(const TrackTable& tracks) {
    QByteArray out;
    if (tracks.count() == 0) return out;
    out.reserve(qsizetype(tracks.count()) * 48);
    for (int i = 1; i <= tracks.count(); ++i) {
        out.append(QByteArray::number(i));
        out.append(",\"", 2);
        const qsizetype start = out.size();
        tracks.appendEntry(i, &out);
        doubleQuotesFrom(start, &out);
        out.append("\r\"\r\n", 4);
    }
    return out;
}

// Called on the window's thread.
FsResult<> exportTrackList(int folderFd, const TrackTable& tracks) {
    FsResult<> written = replaceFile(folderFd, "list.csv", trackListBytes(tracks));
    if (written) return written;
    FsError error = written.error();
    error.what = "list.csv: " + error.what;
    return error;
}

}  // namespace sorvinta
