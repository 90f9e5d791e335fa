#pragma once
// A real player process whose sound-command trace (QT_LOGGING_RULES="sorvinta.mci.debug=true",
// on standard error) the test follows line by line. Waits are on trace lines, never timings.

#include <signal.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <functional>

namespace e2e {

constexpr int kWaitMs = 30000;

class TracedProgram {
  public:
    // `env` is the whole environment; the trace rule is added. `inChild` runs in the child
    // between fork and exec (e.g. to ignore a signal there).
    TracedProgram(const QString& file, const QStringList& args, QProcessEnvironment env,
                  std::function<void()> inChild = {}) {
        env.insert("QT_LOGGING_RULES", "sorvinta.mci.debug=true");
        env.insert("OMP_WAIT_POLICY", "passive");
        process.setProcessEnvironment(env);
        if (inChild) process.setChildProcessModifier(inChild);
        process.start(file, args);
        process.waitForStarted();
    }
    ~TracedProgram() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Waits for a trace line from index `from` on that `match` accepts; its index, or -1.
    qsizetype waitFor(qsizetype from, const std::function<bool(const QByteArray&)>& match,
                      int ms = kWaitMs) {
        QDeadlineTimer deadline(ms);
        for (;;) {
            collect();
            for (qsizetype i = from; i < lines.size(); ++i)
                if (match(lines[i])) return i;
            from = lines.size();
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning) return -1;
            process.waitForReadyRead(100);
        }
    }
    qsizetype waitForPrefix(qsizetype from, const QByteArray& prefix, int ms = kWaitMs) {
        return waitFor(
            from, [&](const QByteArray& l) { return l.startsWith(prefix); }, ms);
    }
    void collect() {
        const QByteArray more = process.readAllStandardError();
        pending += more;
        all += more;
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line.startsWith("sorvinta.mci: ")) lines.append(line.mid(14));
        }
    }
    // Ends the wait for the process's end; true if it ended.
    bool finish() {
        const bool ended = process.waitForFinished(kWaitMs);
        collect();
        return ended;
    }
    void send(int signal) { ::kill(pid_t(process.processId()), signal); }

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

    QProcess process;
    QByteArrayList lines;  // trace lines without their "sorvinta.mci: " prefix
    QByteArray pending;
    QByteArray all;  // everything on standard error, for failure messages
};

// The element of a trace line: the text between its first and last double quote.
inline QByteArray elementOf(const QByteArray& line) {
    const qsizetype a = line.indexOf('"'), b = line.lastIndexOf('"');
    return a >= 0 && b > a ? line.mid(a, b - a + 1) : QByteArray();
}

}  // namespace e2e
