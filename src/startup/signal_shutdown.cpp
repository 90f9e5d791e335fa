// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "startup/signal_shutdown.h"

#include <fcntl.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace sorvinta {

namespace {

// The pipe lives as long as the process: a handler may run during the teardown, and a closed
// descriptor's number could by then belong to another file.
int pipeFds[2] = {-1, -1};
std::once_flag pipeMade;
std::atomic<bool> caught{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Runs in whatever thread the signal interrupts: only async-signal-safe calls.
void onSignal(int signal) {
    const int saved = errno;
    caught.store(true, std::memory_order_relaxed);
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; the byte is not needed then. Before the pipe
    // exists the signal is only noted.
    if (pipeFds[1] >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    }
    errno = saved;
}

}  // namespace

void catchEndingSignals() {
    std::call_once(pipeMade, [] {
        if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) pipeFds[0] = pipeFds[1] = -1;
    });
    for (int signal : SignalShutdown::kSignals) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

bool endingSignalCaught() {
    return caught.load(std::memory_order_relaxed);
}

SignalShutdown::SignalShutdown(std::function<void()> shutdown, QObject* parent)
    : QObject(parent), shutdown_(std::move(shutdown)) {
    catchEndingSignals();
    if (pipeFds[0] < 0) return;  // signals only noted
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalShutdown::readPipe);
    // A signal that came before this object existed is in the pipe already.
    QMetaObject::invokeMethod(this, &SignalShutdown::readPipe, Qt::QueuedConnection);
}

SignalShutdown::~SignalShutdown() {
    delete notifier_;
}

bool SignalShutdown::handles(int signal) const {
    struct sigaction now {};
    return ::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == &onSignal;
}

void SignalShutdown::startUpDone() {
    started_ = true;
    if (pending_)
        QMetaObject::invokeMethod(this, &SignalShutdown::runShutdown, Qt::QueuedConnection);
}

// UI thread, from the notifier.
void SignalShutdown::readPipe() {
    unsigned char buffer[64];
    bool any = false;
    while (pipeFds[0] >= 0 && ::read(pipeFds[0], buffer, sizeof buffer) > 0) any = true;
    if (!any) return;
    if (started_)
        runShutdown();
    else
        pending_ = true;
}

void SignalShutdown::runShutdown() {
    if (ran_) return;
    ran_ = true;
    shutdown_();
}

}  // namespace sorvinta
