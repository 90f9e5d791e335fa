// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/folder_prefetch.h"

#include <algorithm>

namespace sorvinta {

FolderPrefetch::FolderPrefetch(int atFd, std::vector<QByteArray> names, std::function<bool()> stop)
    : atFd_(atFd),
      names_(std::move(names)),
      stop_(std::move(stop)),
      slots_(kWidth),
      passedOver_(names_.size(), false) {
    const size_t threads = std::min(names_.size(), size_t(kWidth));
    for (size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { listAhead(); });
}

FolderPrefetch::~FolderPrefetch() {
    finish();
}

void FolderPrefetch::alsoStopWhen(const std::function<bool()>* stop) {
    alsoStop_ = stop;
}

void FolderPrefetch::passOver(size_t i) {
    std::lock_guard lock(mutex_);
    if (i < passedOver_.size()) passedOver_[i] = true;
}

void FolderPrefetch::finish() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void FolderPrefetch::listAhead() {
    // Asked after every entry a listing reads: the consumer's stop, or this object's end.
    const std::function<bool()> stop = [this] {
        const std::function<bool()>* also = alsoStop_;
        return cancelled_ || (stop_ && stop_()) || (also && *also && (*also)());
    };
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] {
            return cancelled_ || next_ >= names_.size() || next_ < released_ + kWidth;
        });
        if (cancelled_ || next_ >= names_.size()) return;
        const size_t i = next_++;
        Slot& slot = slots_[i % kWidth];
        if (passedOver_[i]) {
            slot.ok = false;
            slot.ready = true;
            changed_.notify_all();
            continue;
        }
        lock.unlock();
        // The slot is this thread's alone until it is marked ready.
        slot.ok = !stop() && slot.listing.read(atFd_, names_[i].constData(), stop);
        lock.lock();
        slot.ready = true;
        changed_.notify_all();
    }
}

const FolderListing* FolderPrefetch::take(size_t i) {
    std::unique_lock lock(mutex_);
    if (i > 0) {
        // The listing of i - 1 is done with: its slot takes the name kWidth further on.
        slots_[(i - 1) % kWidth].ready = false;
        released_ = i;
        changed_.notify_all();
    }
    Slot& slot = slots_[i % kWidth];
    changed_.wait(lock, [&slot] { return slot.ready; });
    return slot.ok ? &slot.listing : nullptr;
}

}  // namespace sorvinta
