// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/save_forecast.h"

#include <QFile>
#include <mutex>
#include <thread>

#include "library/file_replace.h"
#include "library/track_table.h"
#include "notices/user_notices.h"
#include "playback/play_order.h"
#include "playback/settings_file.h"

namespace sorvinta {

struct SaveForecast::Shared {
    std::mutex mutex;
    SaveForecast* owner;  // null once the object is gone
};

SaveForecast::~SaveForecast() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

void SaveForecast::start(const QByteArray& musicFolder, int folderFd) {
    if (shared_) return;
    shared_ = std::make_shared<Shared>();
    shared_->owner = this;
    // The write is foretold as it will really run, at the longest the file can be (a writable
    // "muini.dat" in a folder that takes no new file is rewritten in place, which is no
    // failure). The thread is left to end by itself: on a share that stopped answering it may
    // never, and nothing waits for it.
    std::thread([shared = shared_, folder = musicFolder, folderFd] {
        const qsizetype longest =
            settingsBytes(orderNumber(PlayOrder::Reverse), TrackTable::kMaxTracks).size();
        const FsResult<> foretold = foretellReplace(folderFd, kSettingsFileName, longest,
                                                    WhenFolderIsReadOnly::WriteInPlace);
        if (foretold) return;
        const int err = foretold.error().number;
        std::lock_guard lock(shared->mutex);
        // Posted while the object is alive; Qt drops the call if the object goes first.
        if (shared->owner)
            QMetaObject::invokeMethod(
                shared->owner,
                [owner = shared->owner, folder, err] {
                    owner->notices_.tell(Notice::PlaceCannotBeSaved,
                                         {QFile::decodeName(folder), err});
                },
                Qt::QueuedConnection);
    }).detach();
}

}  // namespace sorvinta
