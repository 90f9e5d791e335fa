// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/opener.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

namespace sound {

bool PendingOpen::waitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return finished.wait_for(lock, limit, [this] { return done; });
}

// What the workers and the caller share; each worker keeps it alive as long as it runs.
struct Opener::Shared {
    std::mutex mutex;
    // A job was queued (for deferred jobs and idle workers), or the end.
    std::condition_variable queued;
    std::condition_variable idle;  // a worker ended
    struct Job {
        std::shared_ptr<PendingOpen> job;
        Work work;
        std::chrono::milliseconds deferBy;
        std::uint64_t number;  // of all jobs queued, this one's
    };
    struct Lane {
        std::deque<Job> jobs;    // those still to run
        bool taken = false;      // a worker runs them
        bool deferring = false;  // its job waits out its deferBy
    };
    std::map<std::string, Lane> lanes;  // a lane per file with work
    std::size_t untaken = 0;            // lanes no worker has taken yet
    std::size_t workers = 0;            // threads
    std::size_t idleWorkers = 0;        // ... waiting for a lane
    std::uint64_t jobsQueued = 0;
    std::size_t maxLanes = 0;
    HandBack handBack;  // cleared at the end: nothing is handed back after that
    bool quit = false;

    void work();
    void runLane(std::unique_lock<std::mutex>& lock, const std::string& file, Lane& lane);
    std::size_t busyLanes() const {
        std::size_t n = 0;
        for (const auto& [file, lane] : lanes) n += lane.deferring ? 0 : 1;
        return n;
    }
};

namespace {

// How long the destructor waits for jobs in progress before it leaves them to the kernel.
constexpr std::chrono::milliseconds kEndWait{200};
// How long a worker with nothing to do waits for a lane before it ends: opens in a row (the
// player's search over a library of broken files) take turns on the same thread.
constexpr std::chrono::milliseconds kLinger{2000};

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

// A worker: takes a lane no one runs, runs it, and the next, until none comes for a while (or
// the end).
void Opener::Shared::work() {
    std::unique_lock lock(mutex);
    for (;;) {
        auto lane = lanes.begin();
        while (lane != lanes.end() && lane->second.taken) ++lane;
        if (lane == lanes.end()) {
            if (quit) break;
            ++idleWorkers;
            const bool woken = queued.wait_for(lock, kLinger, [&] { return quit || untaken > 0; });
            --idleWorkers;
            if (!woken || quit) break;
            continue;
        }
        lane->second.taken = true;
        --untaken;
        runLane(lock, lane->first, lane->second);
    }
    --workers;
    idle.notify_all();
}

// A lane's jobs in order until none is left (or the end); then the lane goes, before its last
// job is told done, so whoever sees that job done finds the lane free. Called and returns with
// the lock held.
void Opener::Shared::runLane(std::unique_lock<std::mutex>& lock, const std::string& name,
                             Lane& lane) {
    const std::string file = name;  // the key goes with the lane
    for (bool last = quit || lane.jobs.empty(); !last;) {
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
        if (last) lanes.erase(file);
        lock.unlock();
        finish(*next.job, std::move(result));
        lock.lock();
        // Under the lock, so that the destructor, once it has cleared it, knows no call is in
        // progress. Without a taker (the end), the job's stream ends here.
        if (handBack) handBack(std::move(next.job));
        next.job.reset();
        if (last) return;
    }
    lanes.erase(file);  // emptied by the end before its first job
}

Opener::Opener(HandBack handBack, std::size_t maxLanes) : shared_(std::make_shared<Shared>()) {
    shared_->handBack = std::move(handBack);
    shared_->maxLanes = maxLanes;
}

Opener::~Opener() {
    std::unique_lock lock(shared_->mutex);
    shared_->quit = true;
    shared_->handBack = nullptr;
    for (auto lane = shared_->lanes.begin(); lane != shared_->lanes.end();) {
        lane->second.jobs.clear();
        lane = lane->second.taken ? std::next(lane) : shared_->lanes.erase(lane);
    }
    shared_->untaken = 0;
    shared_->queued.notify_all();
    // Idle workers end at once; one stuck on a share is not waited for long.
    shared_->idle.wait_for(lock, kEndWait, [this] { return shared_->workers == 0; });
}

std::shared_ptr<PendingOpen> Opener::start(const std::string& file, Work work,
                                           std::chrono::milliseconds deferBy) {
    auto job = std::make_shared<PendingOpen>();
    std::unique_lock lock(shared_->mutex);
    auto lane = shared_->lanes.find(file);
    if (lane == shared_->lanes.end()) {
        bool taken = false;  // a worker will take the new lane
        if (shared_->busyLanes() < shared_->maxLanes) {
            lane = shared_->lanes.try_emplace(file).first;
            ++shared_->untaken;
            taken = shared_->idleWorkers >= shared_->untaken;
            if (!taken) {
                try {
                    std::thread([shared = shared_] { shared->work(); }).detach();
                    ++shared_->workers;
                    taken = true;
                } catch (const std::system_error&) {
                    // No thread to be had: as if every lane were stuck.
                    shared_->lanes.erase(lane);
                    --shared_->untaken;
                }
            }
        }
        if (!taken) {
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

}  // namespace sound
