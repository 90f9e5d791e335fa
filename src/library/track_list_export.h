// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Writes "list.csv" in the music folder: one record per track, `i,"<entry>\r"\r\n`, where
// a '"' inside the entry is doubled, as CSV readers expect.

#include <QByteArray>
#include <string>

#include "library/track_table.h"

namespace sorvinta {

// The bytes of the list, as they go into the file.
QByteArray trackListBytes(const TrackTable& tracks);

// Replaces "list.csv" in the folder `folderFd` holds (file_replace.h) with the list. On failure the
// old list stays whole and `error` says what failed, and `errorNumber` (if given) gets its errno.
bool exportTrackList(int folderFd, const TrackTable& tracks, std::string& error,
                     int* errorNumber = nullptr);

}  // namespace sorvinta
