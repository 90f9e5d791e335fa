// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A start in a folder that is not taken as a music folder (the package's own folder, a folder
// of the system's): the program says how to choose one and ends, writing nothing. Main thread,
// before the lock and before any window.

#include "startup/music_folder.h"

namespace sorvinta {

class UserNotices;

// Tells the user through `notices` (Notice::NotAMusicFolder) why the music folder is not played and
// how to choose a music folder: where a display is, through the desktop's notifications too, naming
// sorvinta-add-to-desktop and its folder chooser; otherwise one line on stderr. Returns the
// program's exit status, 2.
int refuseMusicFolder(int& argc, char** argv, FolderRefusal why, UserNotices& notices);

}  // namespace sorvinta
