// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The program's own pages, read in while its folder still answers. The program file may lie in
// the music folder on a share (a copy, not the package's link): the kernel reads its code only
// as it first runs, so a handler that has not run yet (the shutdown's) would wait on a share
// that stopped answering, and a close would hang. Reading every page of the program file in at
// start keeps the whole program runnable whatever the share does later.

namespace sorvinta {

// Starts reading in every page that the process maps from its own program file, on a thread of
// its own that nothing waits for (on a share that stops answering it may never end). Any
// thread, once, as early as possible.
void loadProgramPagesInBackground();

}  // namespace sorvinta
