// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/shutdown_save.h"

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

void SaveRendezvous::finished(FsResult<> written) {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        written_ = std::move(written);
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
            return {ShutdownSave::Outcome::NoAnswer, {}};
        }
        // The rename (or the rewrite in place) is under way: its result decides.
        if (!done_.wait_for(lock, replaceLimit, ended))
            return {ShutdownSave::Outcome::NoAnswer, {}};
    }
    if (!written_) return {ShutdownSave::Outcome::Failed, written_.error()};
    return {};
}

ShutdownSave saveSettingsWithin(int folderFd, int playOrder, int cursor,
                                std::chrono::milliseconds limit) {
    auto meeting = std::make_shared<SaveRendezvous>();
    std::thread writer([meeting, folderFd, playOrder, cursor] {
        meeting->finished(writeSettingsFile(folderFd, playOrder, cursor,
                                            [&meeting] { return meeting->mayReplace(); }));
    });
    // A writer stuck in the kernel must not hold up the end: nobody joins it.
    writer.detach();
    return meeting->wait(limit, limit);
}

}  // namespace sorvinta
