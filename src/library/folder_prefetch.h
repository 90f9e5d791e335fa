// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Lists a run of subfolders ahead of the scan, a few at a time on threads of its own, and hands
// the listings over one by one in the run's order. On a share where every call waits, the
// folders' listings then overlap instead of queueing one behind the other; the order the scan
// meets them in, and so every track number, stays that of the run.
//
// Thread rules: one consumer thread calls take(); the listing threads only touch the slots they
// are given under the lock; `stop` is asked from every listing thread, so it must be safe to
// call from several threads at once.

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "library/folder_listing.h"

namespace sorvinta {

class FolderPrefetch {
  public:
    // At most this many folders are listed at once, and read ahead of the one taken.
    static constexpr int kWidth = 4;

    // Starts listing `names` (bare names of folders in the folder open as `atFd`, which must
    // stay open while this object lives). `stop` ends every listing under way and those to come.
    FolderPrefetch(int atFd, std::vector<QByteArray> names, std::function<bool()> stop);
    // Stops what is under way and waits for the listing threads (finish()).
    ~FolderPrefetch();
    FolderPrefetch(const FolderPrefetch&) = delete;
    FolderPrefetch& operator=(const FolderPrefetch&) = delete;

    // Waits for the listing of names[i] and gives it, or null if that folder could not be read
    // (or `stop` ended its read). Called for i = 0, 1, 2 ... in turn; a call gives the listing
    // of the call before back, so that listing is valid only until the next call.
    const FolderListing* take(size_t i);

    // The names it lists, as given.
    const std::vector<QByteArray>& names() const { return names_; }

    // names[i] turned out to be no folder (a link to a file): it is not listed if its listing
    // has not started yet, and take(i) gives null. Any thread.
    void passOver(size_t i);

    // From now on `stop` too ends every listing under way and those to come: a prefetch started
    // before its consumer had a stop of its own (start-up lists the subfolders while it reads the
    // settings). `*stop` must stay valid until finish() has returned. Consumer thread.
    void alsoStopWhen(const std::function<bool()>* stop);

    // Stops what is under way and waits for the listing threads; take() may not be called
    // after. Consumer thread.
    void finish();

  private:
    struct Slot {
        FolderListing listing;
        bool ok = false;
        bool ready = false;
    };
    void listAhead();

    const int atFd_;
    const std::vector<QByteArray> names_;
    const std::function<bool()> stop_;
    std::atomic<const std::function<bool()>*> alsoStop_{nullptr};  // read by the listing threads
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;             // names_[i] goes into slots_[i % kWidth]
    size_t next_ = 0;                     // the next name a listing thread takes
    size_t released_ = 0;                 // the slots of every name before this one are free
    std::vector<bool> passedOver_;        // by name: no folder, not to be listed
    std::atomic<bool> cancelled_{false};  // set under the lock, read without it too
    std::vector<std::thread> threads_;
};

}  // namespace sorvinta
