// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The settings file "muini.dat" in the music folder, reached through the folder's
// descriptor (folder_handle.h): one line "<playOrder>,<cursor>" CR LF.
// Any thread, but the player uses it on the UI thread only (start-up and shutdown).

#include <QByteArray>

#include "library/file_replace.h"

namespace sorvinta {

inline constexpr char kSettingsFileName[] = "muini.dat";

// True when the folder holds a regular file named exactly "muini.dat" (letter case counts, on
// any file system).
bool settingsFilePresent(int folderFd);

struct SettingsItems {
    int first = 0;   // the play order as stored; empty reads as 0
    int second = 0;  // the track number as stored; empty reads as 0
};

// The first two items of `bytes`. An item ends at a comma or a line break and is taken as a
// decimal integer; an item with nothing in it is empty (0). Content that cannot be read as
// two such items (text, one item only, no content) counts as two empty items.
SettingsItems parseSettings(const QByteArray& bytes);

// Reads the settings file of the folder (a link is followed: reading cannot hurt); an
// unreadable file gives two empty items.
SettingsItems readSettingsFile(int folderFd);

// The file's bytes: play order 1 with track 237 is "1,237\r\n".
QByteArray settingsBytes(int playOrder, int cursor);

// Replaces the settings file with the line of `playOrder` and `cursor`. The new file takes the old
// one's place in one step (written aside, then renamed), so a failure part way leaves the previous
// file whole; where the folder takes no new file, a regular file of the user's own is rewritten
// in place, never one reached through a link (replaceFile). Gives why it could not be written.
// `mayReplace` is asked just before the old file is touched (replaceFile).
FsResult<> writeSettingsFile(int folderFd, int playOrder, int cursor,
                             const MayReplace& mayReplace = {});

}  // namespace sorvinta
