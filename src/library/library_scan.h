// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The library scan: the music folder's immediate subfolders, and in each the files whose
// names end in "wav", "wma", "mp3", "mp2", "mid" or "midi" (exact case), at most 50000.

#include <QByteArray>
#include <functional>
#include <vector>

#include "library/track_table.h"

namespace sorvinta {

struct ScanResult {
    TrackTable tracks;
    QByteArray lastAcceptedName;  // bare name of the last accepted file; empty if none was accepted
};

// True if a file of this bare name belongs in the library.
bool isMusicFileName(const QByteArray& name);

class FolderListing;
class FolderPrefetch;

// Scans the music folder open as the directory handle `folderFd` (which stays open),
// whose own listing `top` the caller has read (FolderListing::read(folderFd, ".")), so that
// start-up lists that folder once for everything it needs there. The subfolders are listed
// relative to the handle, a few at a time (FolderPrefetch), and met in the order of `top`.
// `afterFile` runs on the calling thread after every file examined, accepted or not, except
// after the 50000th accepted one, where the scan ends. A folder that cannot be read is passed
// over. `stop`, when given, is asked before every folder and every entry read (each may cost a
// call to a slow file system), also from the listing threads at once: once it says true the
// scan ends with what it has found so far. Any thread.
ScanResult scanLibrary(int folderFd, const FolderListing& top,
                       const std::function<void()>& afterFile = {},
                       const std::function<bool()>& stop = {});

// The same with the subfolders' listings already under way: `subfolders` was made, relative to
// the folder's handle, over subfolderNames(top) or over the names that may be folders that
// top's readHandle gave (its folders and links, in order: a link that is no folder does not
// list, and is passed over as a folder that cannot be read). The scan goes over the names the
// prefetch was given, asks `stop` of it too and finishes it (its threads joined) before it
// returns.
ScanResult scanLibrary(FolderPrefetch& subfolders, const std::function<void()>& afterFile = {},
                       const std::function<bool()>& stop = {});

// The bare names of the folders of `top`, in its order: what the scan lists.
std::vector<QByteArray> subfolderNames(const FolderListing& top);

// The same for the folder at `musicFolder`, listed here; nothing if it cannot be read.
ScanResult scanLibrary(const QByteArray& musicFolder, const std::function<void()>& afterFile,
                       const std::function<bool()>& stop = {});

}  // namespace sorvinta
