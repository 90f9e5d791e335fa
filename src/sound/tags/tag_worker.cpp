// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/tags/tag_worker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sorvinta::tags {

// Held by the owner and the thread alike, so that a thread left behind at the end still has it.
struct TagWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;      // the thread waits here for a request or the stop
    std::condition_variable finished;  // the destructor waits here for the thread's end
    std::function<void()> onReady;
    TagWorker::Reader read;
    std::uint64_t lastId = 0;
    struct Job {
        std::uint64_t id;
        std::string path;
        sound::SourceFile file;  // read in place of the path when valid
    };
    std::optional<Job> pending;  // a job replaced before it started closes its file
    std::optional<std::pair<std::uint64_t, TrackTags>> done;
    bool stop = false;
    bool ended = false;
};

TagWorker::TagWorker(std::function<void()> onReady, Reader read)
    : shared_(std::make_shared<Shared>()) {
    shared_->onReady = std::move(onReady);
    shared_->read = read ? std::move(read)
                         : Reader([](const std::string& path) { return readTrackTags(path); });
    std::thread([s = shared_] { run(s); }).detach();
}

TagWorker::~TagWorker() {
    std::unique_lock lock(shared_->mutex);
    shared_->stop = true;
    shared_->onReady = nullptr;
    shared_->pending.reset();
    shared_->wake.notify_one();
    shared_->finished.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                               [&] { return shared_->ended; });
}

std::uint64_t TagWorker::request(std::string path) {
    std::lock_guard lock(shared_->mutex);
    shared_->pending = Shared::Job{++shared_->lastId, std::move(path), {}};
    shared_->wake.notify_one();
    return shared_->lastId;
}

std::uint64_t TagWorker::request(sound::SourceFile file) {
    std::lock_guard lock(shared_->mutex);
    shared_->pending = Shared::Job{++shared_->lastId, {}, std::move(file)};
    shared_->wake.notify_one();
    return shared_->lastId;
}

std::optional<TrackTags> TagWorker::take(std::uint64_t id) {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->done || shared_->done->first != id) return std::nullopt;
    std::optional<TrackTags> tags = std::move(shared_->done->second);
    shared_->done.reset();
    return tags;
}

void TagWorker::run(const std::shared_ptr<Shared>& s) {
    std::unique_lock lock(s->mutex);
    for (;;) {
        s->wake.wait(lock, [&] { return s->stop || s->pending; });
        if (s->stop) break;
        Shared::Job job = std::move(*s->pending);
        s->pending.reset();
        lock.unlock();
        // `read` is set once, before the thread starts.
        TrackTags tags = job.file.valid() ? readTrackTags(job.file) : s->read(job.path);
        job.file.reset();
        const std::uint64_t id = job.id;
        lock.lock();
        if (s->stop) break;
        s->done.emplace(id, std::move(tags));
        if (s->onReady) s->onReady();
    }
    s->ended = true;
    s->finished.notify_all();
}

}  // namespace sorvinta::tags
