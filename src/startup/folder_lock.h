// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One running copy per music folder (the music folder, music_folder.h). Main thread, before
// anything else is touched.

namespace sorvinta {

// Takes an exclusive lock on the music folder and keeps it for the life of the process;
// the kernel drops it on any exit, a crash included, so no stale lock is left.
// The lock is this process's alone: a child that a library forks (the session bus's
// launcher, say) drops its copy of the descriptor at once, so a child that outlives the
// program, or hangs before its exec, never keeps a new copy from starting.
// False if another process holds it (the program already runs for this folder). A folder that
// cannot be opened or locked for any other reason does not stop the program.
bool claimFolderLock();

// Lets go of the lock (the shutdown's first step): a next start for the folder may begin while
// this process still ends, whatever its last writes wait for. The descriptor stays open.
void releaseFolderLock();

}  // namespace sorvinta
