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
    // The listings of top's folders, under way for the scan (scanLibrary(*subfolders, ...));
    // null if the folder could not be read. The folder's handle stays open while it lives.
    std::unique_ptr<FolderPrefetch> subfolders;
    bool settingsPresent = false;
    SettingsItems settings;  // read only when present
};

// Fills `out` from the folder that `folderFd` holds (which stays open). After
// startReadingStartUpFolder(folderFd), it takes what that read (waiting for it) instead.
void readStartUpFolder(int folderFd, StartUpFolder* out);

// Starts reading the folder as readStartUpFolder does, on a thread of its own, so that on a
// share its calls overlap what the program does before start-up (the application and the
// window being made). Once, from the main thread, with the folder's lock held; the first
// readStartUpFolder for that folder then takes the result. Read by nothing else, it is left
// as it is at the program's end (the thread may still wait for the share then).
void startReadingStartUpFolder(int folderFd);

}  // namespace sorvinta
