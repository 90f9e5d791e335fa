// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/start_up_folder.h"

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "library/file_replace.h"
#include "library/library_scan.h"

namespace sorvinta {

namespace {

void readNow(int folderFd, StartUpFolder* out);

// A read started ahead: filled by its thread, taken by readStartUpFolder.
struct EarlyRead {
    explicit EarlyRead(int fd) : folderFd(fd) {}
    const int folderFd;
    std::mutex mutex;
    std::condition_variable done;
    bool ready = false;    // guarded by mutex
    StartUpFolder folder;  // the thread's until `ready`
};

std::mutex earlyMutex;
// Never destroyed: a read nobody took may still be under way at the program's end.
std::shared_ptr<EarlyRead>& earlyRead() {
    static auto* read = new std::shared_ptr<EarlyRead>();
    return *read;
}

}  // namespace

void startReadingStartUpFolder(int folderFd) {
    auto read = std::make_shared<EarlyRead>(folderFd);
    {
        const std::lock_guard<std::mutex> lock(earlyMutex);
        earlyRead() = read;
    }
    std::thread([read] {
        StartUpFolder folder;
        readNow(read->folderFd, &folder);
        const std::lock_guard<std::mutex> lock(read->mutex);
        read->folder = std::move(folder);
        read->ready = true;
        read->done.notify_all();
    }).detach();
}

void readStartUpFolder(int folderFd, StartUpFolder* out) {
    std::shared_ptr<EarlyRead> early;
    {
        const std::lock_guard<std::mutex> lock(earlyMutex);
        if (earlyRead() && earlyRead()->folderFd == folderFd)
            early = std::exchange(earlyRead(), {});
    }
    if (!early) return readNow(folderFd, out);
    std::unique_lock<std::mutex> lock(early->mutex);
    early->done.wait(lock, [&] { return early->ready; });
    *out = std::move(early->folder);
}

namespace {

// The names `prefetch` lists (top's folders and links, in order) that top's folders are not.
void passOverNonFolders(const FolderListing& top, FolderPrefetch* prefetch) {
    const std::vector<QByteArray>& names = prefetch->names();
    qsizetype f = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (f < top.folderCount() && top.folder(f) == names[i])
            ++f;
        else
            prefetch->passOver(i);
    }
}

void readNow(int folderFd, StartUpFolder* out) {
    // The subfolders are listed for the scan from the moment their names are known: on a share
    // where the folder's links cost a look-up each, the listings do not wait for those.
    // "muini.dat", when listed as a file of its own, is read from then on too, its look-up asked
    // before the subfolders' (a share may answer the look-ups in one folder one at a time).
    std::future<SettingsItems> settingsAhead;
    const auto listAhead = [&](std::vector<QByteArray> names) {
        if (out->top.hasFile(kSettingsFileName))
            settingsAhead =
                std::async(std::launch::async, [folderFd] { return readSettingsFile(folderFd); });
        out->subfolders =
            std::make_unique<FolderPrefetch>(folderFd, std::move(names), std::function<bool()>());
    };
    if (folderFd < 0 || !out->top.readHandle(folderFd, {}, listAhead)) {
        out->subfolders.reset();
        return;
    }
    // A run killed while it replaced the settings or the list leaves a hidden temporary file;
    // none is being written now (the program runs once), so any there is a leftover.
    const auto ours = {"muini.dat", "list.csv"};
    for (qsizetype i = 0; i < out->top.fileCount(); ++i) {
        const QByteArrayView name = out->top.file(i);
        if (isReplaceLeftoverName(QByteArray::fromRawData(name.data(), name.size()), ours)) {
            removeReplaceLeftovers(folderFd, ours);
            break;
        }
    }
    // The links now looked up: those that are no folders are not listed.
    if (out->subfolders) passOverNonFolders(out->top, out->subfolders.get());
    // The scan's listings go on while "muini.dat" is read (started here where the listing did
    // not give every entry's kind).
    if (!out->subfolders)
        out->subfolders = std::make_unique<FolderPrefetch>(folderFd, subfolderNames(out->top),
                                                           std::function<bool()>());
    // Present only as a file of exactly that name (letter case counts on any file system).
    out->settingsPresent = out->top.hasFile(kSettingsFileName);
    if (settingsAhead.valid())
        out->settings = settingsAhead.get();
    else if (out->settingsPresent)
        out->settings = readSettingsFile(folderFd);
}

}  // namespace

}  // namespace sorvinta
