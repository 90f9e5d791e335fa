// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The library scan: the application folder's immediate subfolders, and in each the files whose
// names end in "wav", "wma", "mp3", "mp2", "mid" or "midi" (exact case), at most 50000.

#include <QByteArray>
#include <functional>

#include "library/track_table.h"

namespace sorvinta {

struct ScanResult {
    TrackTable tracks;
    QByteArray ob;  // bare name of the last accepted file; empty if none was accepted
};

// True if a file of this bare name belongs in the library.
bool isMusicFileName(const QByteArray& name);

// Scans `appFolder`. `yield` runs after every file examined, accepted or not, except after the
// 50000th accepted one, where the scan ends. A folder that cannot be read is passed over.
// `stop`, when given, is asked before every folder and every entry read (each may cost a call
// to a slow file system): once it says true the scan ends with what it has found so far.
ScanResult scanLibrary(const QByteArray& appFolder, const std::function<void()>& yield,
                       const std::function<bool()>& stop = {});

}  // namespace sorvinta
