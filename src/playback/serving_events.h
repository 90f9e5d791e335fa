// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Runs work that waits on the file system (start-up's reads of a music folder that may be a
// slow share) on a thread of its own, while the calling thread, the window's, goes on serving
// its events as a yield does: the timer's ticks keep their pace however long each call takes.

#include <functional>

namespace sorvinta {

// Runs `work` on a worker thread and returns once it has ended; until then the calling thread
// serves its pending events, sleeping while there are none. `work` must not touch the window
// or anything the served events touch.
void runServingEvents(const std::function<void()>& work);

}  // namespace sorvinta
