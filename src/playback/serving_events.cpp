// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/serving_events.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <atomic>
#include <thread>

namespace sorvinta {

void runServingEvents(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    QObject waker;  // of the calling thread: the worker's last word wakes its event wait
    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(
            &waker, [] {}, Qt::QueuedConnection);
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();  // before `waker` goes, so the worker's post is done
}

}  // namespace sorvinta
