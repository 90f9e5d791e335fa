// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "player/signal_shutdown.h"

#include <fcntl.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSocketNotifier>
#include <cerrno>

namespace sorvinta {

namespace {

constexpr int kCount = int(std::size(SignalShutdown::kSignals));

int pipeFds[2] = {-1, -1};
bool installed[kCount] = {};
struct sigaction previous[kCount];

// Runs in whatever thread the signal interrupts: only async-signal-safe calls.
void onSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; the byte is not needed then.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

SignalShutdown::SignalShutdown(std::function<void()> shutdown, QObject* parent)
    : QObject(parent), shutdown_(std::move(shutdown)) {
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // signals keep their defaults
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalShutdown::readPipe);
    for (int i = 0; i < kCount; ++i) {
        struct sigaction now {};
        if (::sigaction(kSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed[i] = ::sigaction(kSignals[i], &action, &previous[i]) == 0;
    }
}

SignalShutdown::~SignalShutdown() {
    for (int i = 0; i < kCount; ++i) {
        if (installed[i]) ::sigaction(kSignals[i], &previous[i], nullptr);
        installed[i] = false;
    }
    delete notifier_;
    for (int& fd : pipeFds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

bool SignalShutdown::handles(int signal) const {
    for (int i = 0; i < kCount; ++i)
        if (kSignals[i] == signal) return installed[i];
    return false;
}

void SignalShutdown::startUpDone() {
    started_ = true;
    if (pending_)
        QMetaObject::invokeMethod(this, &SignalShutdown::runShutdown, Qt::QueuedConnection);
}

// UI thread, from the notifier.
void SignalShutdown::readPipe() {
    unsigned char buffer[64];
    while (::read(pipeFds[0], buffer, sizeof buffer) > 0) {
    }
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
