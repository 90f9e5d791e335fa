// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "player/shutdown_save.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "player/settings_file.h"

namespace sorvinta {

namespace {

// Shared by the waiting caller and the writing thread; the last of them frees it.
struct SaveState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ok = false;
    int error = 0;
};

}  // namespace

ShutdownSave saveSettingsWithin(int folderFd, int a1, int a2, std::chrono::milliseconds limit) {
    auto state = std::make_shared<SaveState>();
    std::thread writer([state, folderFd, a1, a2] {
        int error = 0;
        const bool ok = writeSettingsFile(folderFd, a1, a2, &error);
        {
            std::lock_guard lock(state->mutex);
            state->finished = true;
            state->ok = ok;
            state->error = error;
        }
        state->done.notify_all();
    });
    // A writer stuck in the kernel must not hold up the end: nobody joins it.
    writer.detach();
    std::unique_lock lock(state->mutex);
    if (!state->done.wait_for(lock, limit, [&state] { return state->finished; }))
        return {ShutdownSave::Outcome::NoAnswer, 0};
    if (!state->ok) return {ShutdownSave::Outcome::Failed, state->error};
    return {};
}

}  // namespace sorvinta
