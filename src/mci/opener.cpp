// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mci/opener.h"

#include <chrono>
#include <deque>
#include <thread>
#include <utility>

namespace mci {

bool PendingOpen::waitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return finished.wait_for(lock, limit, [this] { return done; });
}

// What the opener's thread and the caller share; the thread keeps it alive as long as it runs.
struct Opener::Shared {
    std::mutex mutex;
    std::condition_variable wake;  // a job came, or the end
    std::condition_variable idle;  // the thread finished a job or ended
    struct Job {
        std::shared_ptr<PendingOpen> job;
        Work work;
        std::chrono::milliseconds deferBy;
    };
    std::deque<Job> queue;
    HandBack handBack;  // cleared at the end: nothing is handed back after that
    bool quit = false;
    bool busy = false;
    bool ended = false;
};

namespace {

// How long the destructor waits for a job in progress before it leaves it to the kernel.
constexpr std::chrono::milliseconds kEndWait{200};

}  // namespace

Opener::Opener(HandBack handBack) : shared_(std::make_shared<Shared>()) {
    shared_->handBack = std::move(handBack);
    std::thread([shared = shared_] {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->quit || !shared->queue.empty(); });
            if (shared->quit) break;
            auto [job, work, deferBy] = std::move(shared->queue.front());
            shared->queue.pop_front();
            const bool givenUp = deferBy.count() > 0 && shared->wake.wait_for(lock, deferBy, [&] {
                return shared->quit || !shared->queue.empty();
            });
            shared->busy = true;
            lock.unlock();
            Result result;
            if (givenUp)
                result.error = "given up for another open";
            else
                result = work();
            work = nullptr;  // its captures go here, on this thread
            {
                std::lock_guard jobLock(job->mutex);
                job->done = true;
                job->ok = result.stream != nullptr;
                job->stream = std::move(result.stream);
                job->error = std::move(result.error);
                job->unused = std::move(result.unused);
            }
            job->finished.notify_all();
            lock.lock();
            shared->busy = false;
            // Under the lock, so that the destructor, once it has cleared it, knows no call is
            // in progress. Without a taker (the end), the job's stream ends here.
            if (shared->handBack) shared->handBack(std::move(job));
            job.reset();
            shared->idle.notify_all();
        }
        shared->ended = true;
        shared->idle.notify_all();
    }).detach();
}

Opener::~Opener() {
    std::unique_lock lock(shared_->mutex);
    shared_->quit = true;
    shared_->handBack = nullptr;
    shared_->queue.clear();
    shared_->wake.notify_all();
    // An idle thread ends at once; one stuck on a share is not waited for long.
    shared_->idle.wait_for(lock, kEndWait, [this] { return shared_->ended; });
}

std::shared_ptr<PendingOpen> Opener::start(Work work, std::chrono::milliseconds deferBy) {
    auto job = std::make_shared<PendingOpen>();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back({job, std::move(work), deferBy});
    }
    shared_->wake.notify_one();
    return job;
}

}  // namespace mci
