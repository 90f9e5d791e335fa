// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What start-up reads of the music folder before the scan, with one listing of that folder:
// the leftovers of an interrupted replace (removed), whether "muini.dat" is there, and its two
// items (one open, one read). The listing then serves the scan too, so the folder is listed
// once, and the subfolders' listings for the scan start before "muini.dat" is read, so that
// on a share the two overlap. Any thread: start-up runs it on a worker while the window's
// thread serves its events.

#include <memory>

#include "library/folder_listing.h"
#include "library/folder_prefetch.h"
#include "playback/settings_file.h"

namespace sorvinta {

struct StartUpFolder {
    FolderListing top;  // the folder's listing; empty if it could not be read
    // The listings of top's folders, under way for the scan (scanLibrary(top, *subfolders, ...));
    // null if the folder could not be read. The folder's handle stays open while it lives.
    std::unique_ptr<FolderPrefetch> subfolders;
    bool settingsPresent = false;
    SettingsItems settings;  // read only when present
};

// Fills `out` from the folder that `folderFd` holds (which stays open).
void readStartUpFolder(int folderFd, StartUpFolder* out);

}  // namespace sorvinta
