// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Writes "list.csv" in the music folder: one record per track, `i,"<entry>\r"\r\n`, where
// a '"' inside the entry is doubled, as CSV readers expect.

#include <QByteArray>

#include "library/fs_result.h"
#include "library/track_table.h"

namespace sorvinta {

// The bytes of the list, as they go into the file.
QByteArray trackListBytes(const TrackTable& tracks);

// Replaces "list.csv" in the folder `folderFd` holds (file_replace.h) with the list. On failure the
// old list stays whole, and the error's `what` is "list.csv: " and the system's text.
FsResult<> exportTrackList(int folderFd, const TrackTable& tracks);

}  // namespace sorvinta
