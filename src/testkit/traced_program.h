// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A real player process whose sound-command trace (QT_LOGGING_RULES="sorvinta.mci.debug=true",
// on standard error) a test follows line by line. Waits are on trace lines, never timings.
// Header only: the tests that use it link Qt Core themselves.

#include <signal.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <functional>

namespace testkit {

inline constexpr int kProgramWaitMs = 30000;

// The system's environment with the silent output, as most tests of the real program want.
inline QProcessEnvironment silentOutputEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SORVINTA_OUTPUT", "null");
    return env;
}

class TracedProgram {
  public:
    // `env` is the whole environment; the trace rule is added. The program starts with the
    // ending signals at their defaults and unblocked, whatever the test runner inherited (a
    // background job of a shell has SIGINT ignored); `inChild` then runs in the child between
    // fork and exec (e.g. to ignore a signal there).
    TracedProgram(const QString& file, const QStringList& args, QProcessEnvironment env,
                  std::function<void()> inChild = {}) {
        env.insert("QT_LOGGING_RULES", "sorvinta.mci.debug=true");
        env.insert("OMP_WAIT_POLICY", "passive");
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([inChild = std::move(inChild)] {
            sigset_t endings;
            ::sigemptyset(&endings);
            for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
                ::signal(s, SIG_DFL);
                ::sigaddset(&endings, s);
            }
            ::sigprocmask(SIG_UNBLOCK, &endings, nullptr);
            if (inChild) inChild();
        });
        process.start(file, args);
        process.waitForStarted();
    }
    ~TracedProgram() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    TracedProgram(const TracedProgram&) = delete;
    TracedProgram& operator=(const TracedProgram&) = delete;

    // Waits for a trace line from index `from` on that `match` accepts; its index, or -1.
    // `ms` < 0: the program's own wait (waitMs).
    qsizetype waitFor(qsizetype from, const std::function<bool(const QByteArray&)>& match,
                      int ms = -1) {
        QDeadlineTimer deadline(ms < 0 ? waitMs : ms);
        for (;;) {
            collect();
            for (qsizetype i = from; i < lines.size(); ++i)
                if (match(lines[i])) return i;
            from = lines.size();
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning) return -1;
            process.waitForReadyRead(50);
        }
    }
    qsizetype waitForPrefix(qsizetype from, const QByteArray& prefix, int ms = -1) {
        return waitFor(
            from, [&](const QByteArray& l) { return l.startsWith(prefix); }, ms);
    }

    // Reads what the program has written so far. Tens of thousands of lines come at a time from
    // a big library: the buffer is cut once per read, not once per line.
    void collect() {
        const QByteArray more = process.readAllStandardError();
        pending_ += more;
        all += more;
        qsizetype start = 0, nl;
        while ((nl = pending_.indexOf('\n', start)) >= 0) {
            const QByteArray line = pending_.mid(start, nl - start);
            start = nl + 1;
            if (line.startsWith("sorvinta.mci: "))
                lines.append(line.mid(14));
            else
                other.append(line);
        }
        pending_.remove(0, start);
    }
    // Runs `helper` (xdotool, wm-close, ...) to its end, at most waitMs, and gives what it wrote
    // on standard output, trimmed; the program's trace is read all the while. A test waits on
    // any other process through this: the program writes its trace into a pipe, and while
    // nobody reads it, it stops at its next line once the pipe is full (64 KiB: a few hundred
    // tries of a broken library, a fraction of a second), with its window as it was then.
    QByteArray runBeside(const QString& helper, const QStringList& args) {
        QProcess other;
        other.start(helper, args);
        QDeadlineTimer deadline(waitMs);
        while (other.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            if (other.waitForFinished(10)) break;
            process.waitForReadyRead(10);
            collect();
        }
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished();
        }
        collect();
        return other.readAllStandardOutput().trimmed();
    }
    // Reads what the program writes for `ms` milliseconds.
    void drain(int ms = 300) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) process.waitForReadyRead(int(deadline.remainingTime()));
        collect();
    }
    // The trace from `from` on without the queries ("status ..."), as sent (without replies),
    // once the program has written what it was doing.
    QByteArrayList commands(qsizetype from) {
        drain();
        QByteArrayList out;
        for (qsizetype i = from; i < lines.size(); ++i)
            if (!lines[i].startsWith("status ")) out.append(lines[i].left(lines[i].indexOf(" =>")));
        return out;
    }
    // Where the trace stands once the program has written what it was doing.
    qsizetype mark() {
        drain();
        return lines.size();
    }
    // How many trace lines from `from` on start with `prefix`.
    int countFrom(qsizetype from, const QByteArray& prefix) const {
        int n = 0;
        for (qsizetype i = from; i < lines.size(); ++i) n += lines[i].startsWith(prefix);
        return n;
    }

    // Waits for the process's end; true if it ended.
    bool finish() {
        const bool ended = process.waitForFinished(waitMs);
        collect();
        return ended;
    }
    // Sends `signal` to the program; false if it is not running. QProcess gives pid 0 once the
    // process has ended, and kill(0, ...) would signal the test's whole process group (the
    // test runner with it), so nothing is sent then.
    bool send(int signal) {
        const pid_t pid = pid_t(process.processId());
        if (pid <= 0 || process.state() != QProcess::Running) return false;
        return ::kill(pid, signal) == 0;
    }

    // A field of /proc/PID/status as a bit mask ("SigCgt", "SigIgn").
    quint64 statusMask(const QByteArray& field) const {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16);
        return 0;
    }
    static quint64 bit(int signal) { return quint64(1) << (signal - 1); }

    int waitMs = kProgramWaitMs;
    QProcess process;
    QByteArrayList lines;  // trace lines without their "sorvinta.mci: " prefix
    QByteArrayList other;  // every other line on standard error
    QByteArray all;        // everything on standard error, for failure messages

  private:
    QByteArray pending_;
};

// The element of a trace line: the text between its first and last double quote.
inline QByteArray elementOf(const QByteArray& line) {
    const qsizetype a = line.indexOf('"'), b = line.lastIndexOf('"');
    return a >= 0 && b > a ? line.mid(a, b - a + 1) : QByteArray();
}

}  // namespace testkit
