// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mci/opener.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

namespace mci {

bool PendingOpen::waitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return finished.wait_for(lock, limit, [this] { return done; });
}

// What the lanes' threads and the caller share; each thread keeps it alive as long as it runs.
struct Opener::Shared {
    std::mutex mutex;
    std::condition_variable queued;  // a job was queued, or the end (for deferred jobs)
    std::condition_variable idle;    // a lane ended
    struct Job {
        std::shared_ptr<PendingOpen> job;
        Work work;
        std::chrono::milliseconds deferBy;
        std::uint64_t number;  // of all jobs queued, this one's
    };
    struct Lane {
        std::deque<Job> jobs;    // those still to run
        bool deferring = false;  // its job waits out its deferBy
    };
    std::map<std::string, Lane> lanes;  // a lane per file with work, each with a thread
    std::uint64_t jobsQueued = 0;
    std::size_t maxLanes = 0;
    HandBack handBack;  // cleared at the end: nothing is handed back after that
    bool quit = false;

    void runLane(const std::string& file);
    std::size_t busyLanes() const {
        std::size_t n = 0;
        for (const auto& [file, lane] : lanes) n += lane.deferring ? 0 : 1;
        return n;
    }
};

namespace {

// How long the destructor waits for jobs in progress before it leaves them to the kernel.
constexpr std::chrono::milliseconds kEndWait{200};

void finish(PendingOpen& job, Opener::Result result) {
    {
        std::lock_guard lock(job.mutex);
        job.done = true;
        job.ok = result.stream != nullptr;
        job.stream = std::move(result.stream);
        job.error = std::move(result.error);
        job.unused = std::move(result.unused);
    }
    job.finished.notify_all();
}

}  // namespace

// A lane's thread: its jobs in order until none is left (or the end). The lane goes before its
// last job is told done, so whoever sees that job done finds the lane free.
void Opener::Shared::runLane(const std::string& file) {
    std::unique_lock lock(mutex);
    // Only this thread erases the lane, and map nodes stay where they are.
    Lane& lane = lanes.at(file);
    if (quit || lane.jobs.empty()) {  // the end came before this thread
        lanes.erase(file);
        idle.notify_all();
        return;
    }
    for (bool last = false; !last;) {
        Job next = std::move(lane.jobs.front());
        lane.jobs.pop_front();
        bool givenUp = false;
        if (next.deferBy.count() > 0) {
            lane.deferring = true;
            givenUp = queued.wait_for(lock, next.deferBy,
                                      [&] { return quit || jobsQueued != next.number; });
            lane.deferring = false;
        }
        lock.unlock();
        Result result;
        if (givenUp)
            result.error = "given up for another open";
        else
            result = next.work();
        next.work = nullptr;  // its captures go here, on this thread
        lock.lock();
        last = quit || lane.jobs.empty();
        if (last) {
            lanes.erase(file);
            idle.notify_all();
        }
        lock.unlock();
        finish(*next.job, std::move(result));
        lock.lock();
        // Under the lock, so that the destructor, once it has cleared it, knows no call is in
        // progress. Without a taker (the end), the job's stream ends here.
        if (handBack) handBack(std::move(next.job));
        next.job.reset();
    }
}

Opener::Opener(HandBack handBack, std::size_t maxLanes) : shared_(std::make_shared<Shared>()) {
    shared_->handBack = std::move(handBack);
    shared_->maxLanes = maxLanes;
}

Opener::~Opener() {
    std::unique_lock lock(shared_->mutex);
    shared_->quit = true;
    shared_->handBack = nullptr;
    for (auto& [file, lane] : shared_->lanes) lane.jobs.clear();
    shared_->queued.notify_all();
    // Idle lanes end at once; one stuck on a share is not waited for long.
    shared_->idle.wait_for(lock, kEndWait, [this] { return shared_->lanes.empty(); });
}

std::shared_ptr<PendingOpen> Opener::start(const std::string& file, Work work,
                                           std::chrono::milliseconds deferBy) {
    auto job = std::make_shared<PendingOpen>();
    std::unique_lock lock(shared_->mutex);
    auto lane = shared_->lanes.find(file);
    if (lane == shared_->lanes.end()) {
        bool started = false;
        if (shared_->busyLanes() < shared_->maxLanes) {
            lane = shared_->lanes.try_emplace(file).first;
            try {
                std::thread([shared = shared_, file] { shared->runLane(file); }).detach();
                started = true;
            } catch (const std::system_error&) {
                shared_->lanes.erase(lane);  // no thread to be had: as if all were stuck
            }
        }
        if (!started) {
            // The work's captures may hold a stream: they end where streams end.
            if (shared_->handBack) shared_->handBack(std::make_shared<Work>(std::move(work)));
            lock.unlock();
            finish(*job, {nullptr, kNoAnswer, nullptr});
            return job;
        }
    }
    lane->second.jobs.push_back({job, std::move(work), deferBy, ++shared_->jobsQueued});
    lock.unlock();
    shared_->queued.notify_all();
    return job;
}

std::size_t Opener::lanes() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->lanes.size();
}

}  // namespace mci
