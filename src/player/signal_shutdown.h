// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call of the player's shutdown from the event loop.
//
// The handler only writes the signal's number to a self-pipe; a QSocketNotifier on the UI
// thread reads it. A signal that was ignored when the handlers were installed (nohup, a
// background job) stays ignored. Until start-up has finished (startUpDone), a signal is only
// noted: start-up yields to events inside the library scan, and the shutdown must not run in
// the middle of it. One object per process; construct and use it on the UI thread, after the
// QCoreApplication exists.

#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace sorvinta {

class SignalShutdown : public QObject {
    Q_OBJECT
  public:
    // The signals that end the program.
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    // Installs the handlers; `shutdown` runs (at most once) for the first signal that arrives.
    explicit SignalShutdown(std::function<void()> shutdown, QObject* parent = nullptr);
    // Puts back the dispositions found at installation.
    ~SignalShutdown() override;

    // Start-up has returned: a signal noted during it runs the shutdown once the event loop
    // runs; later signals run it at once.
    void startUpDone();
    // Whether this object handles `signal` (false when it was ignored at installation).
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
