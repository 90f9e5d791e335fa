// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Where music lies that the library scan passes over by its rules, for telling the user why the
// library came out empty: files one level deeper than the scan looks, files whose suffix
// differs from the scan's only in letter case ("song.MP3"), and music files lying directly in
// the music folder. The look is bounded by a number of folder entries read, so its cost
// does not grow with the tree. Called on the UI thread at start-up, only when the scan found
// nothing.

#include <QByteArray>

namespace sorvinta {

struct PassedOverMusic {
    int deeper = 0;         // music files in the subfolders' own subfolders
    int otherCase = 0;      // files in the subfolders whose suffix differs only in letter case
    int inMusicFolder = 0;  // music files directly in the music folder
    bool complete = true;   // false when the budget ran out before the look was done
};

// True when `name` ends in one of the scan's suffixes in some letter case.
bool isMusicFileNameAnyCase(const QByteArray& name);

// Looks over `musicFolder`, its subfolders and theirs, reading at most `entryBudget` entries.
PassedOverMusic lookForPassedOverMusic(const QByteArray& musicFolder, int entryBudget = 20000);

}  // namespace sorvinta
