// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/shutdown_save.h"

#include <cerrno>
#include <memory>
#include <thread>

#include "playback/settings_file.h"

namespace sorvinta {

bool SaveRendezvous::mayReplace() {
    std::lock_guard lock(mutex_);
    if (stage_ == Stage::GivenUp) return false;
    stage_ = Stage::Replacing;
    return true;
}

void SaveRendezvous::finished(int error) {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        error_ = error;
    }
    done_.notify_all();
}

ShutdownSave SaveRendezvous::wait(std::chrono::milliseconds limit,
                                  std::chrono::milliseconds replaceLimit) {
    std::unique_lock lock(mutex_);
    const auto ended = [this] { return finished_; };
    if (!done_.wait_for(lock, limit, ended)) {
        if (stage_ != Stage::Replacing) {
            stage_ = Stage::GivenUp;
            return {ShutdownSave::Outcome::NoAnswer, 0};
        }
        // The rename (or the rewrite in place) is under way: its result decides.
        if (!done_.wait_for(lock, replaceLimit, ended)) return {ShutdownSave::Outcome::NoAnswer, 0};
    }
    if (error_ != 0) return {ShutdownSave::Outcome::Failed, error_};
    return {};
}

ShutdownSave saveSettingsWithin(int folderFd, int playOrder, int cursor,
                                std::chrono::milliseconds limit) {
    auto meeting = std::make_shared<SaveRendezvous>();
    std::thread writer([meeting, folderFd, playOrder, cursor] {
        int error = 0;
        if (!writeSettingsFile(folderFd, playOrder, cursor, &error,
                               [&meeting] { return meeting->mayReplace(); }))
            error = error != 0 ? error : EIO;
        meeting->finished(error);
    });
    // A writer stuck in the kernel must not hold up the end: nobody joins it.
    writer.detach();
    return meeting->wait(limit, limit);
}

}  // namespace sorvinta
