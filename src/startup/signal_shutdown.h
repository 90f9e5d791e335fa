// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call of the player's shutdown from the event loop.
//
// catchEndingSignals() installs the handlers at the first instructions of main(), before Qt
// starts, and they stay until the process exits: a signal that comes before the event loop
// exists is noted, and one that comes after the shutdown has begun (the teardown, the exit
// handlers) changes nothing, so the program ends as it would after a close. The handler only
// notes the signal and writes its number to a self-pipe; a QSocketNotifier on the UI thread
// reads it. A signal that was ignored when the handlers were installed (nohup, a background
// job) stays ignored. Until start-up has finished (startUpDone), a signal is only noted:
// start-up yields to events inside the library scan, and the shutdown must not run in the
// middle of it; the scan asks endingSignalCaught() to stop early instead.

#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace sorvinta {

// Any thread, any number of times (it only installs where a signal is still at its default
// disposition); main() calls it first of all.
void catchEndingSignals();
// Any thread, also the signal handler's: true once an ending signal has arrived in this run.
bool endingSignalCaught();

// One object per process; construct and use it on the UI thread, after the QCoreApplication
// exists.
class SignalShutdown : public QObject {
    Q_OBJECT
  public:
    // The signals that end the program.
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    // Catches the signals (catchEndingSignals) and watches the pipe; `shutdown` runs (at most
    // once) for the first signal that arrives, also one that came before this object existed.
    explicit SignalShutdown(std::function<void()> shutdown, QObject* parent = nullptr);
    // Stops watching; the handlers stay, so a later signal is only noted.
    ~SignalShutdown() override;

    // Start-up has returned: a signal noted during it runs the shutdown once the event loop
    // runs; later signals run it at once.
    void startUpDone();
    // Whether the program's handler has `signal` now (false when it was ignored at
    // installation).
    bool handles(int signal) const;

  private:
    void readPipe();
    void runShutdown();

    std::function<void()> shutdown_;
    QSocketNotifier* notifier_ = nullptr;
    bool started_ = false;
    bool pending_ = false;
    bool ran_ = false;
};

}  // namespace sorvinta
