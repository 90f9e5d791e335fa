#pragma once
// The pieces of a desktop session for tests of the real program: a private session bus, the
// program itself with its command trace, and the client tools (playerctl, dbus-send, xdotool).
// Everything is started and stopped by the test. Waits are generous and end on what is seen.

#include <QByteArray>
#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <functional>
#include <ostream>

// Readable test messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toStdString() << '"';
}
QT_END_NAMESPACE

namespace desktoptest {

constexpr int kWaitMs = 30000;

// dbus-daemon --session on a private address, for the life of the object.
class PrivateBus {
  public:
    PrivateBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted()) return;
        QDeadlineTimer deadline(kWaitMs);
        while (!daemon_.canReadLine() && !deadline.hasExpired()) daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~PrivateBus() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
        daemon_.waitForFinished();
    }
    const QString& address() const { return address_; }

  private:
    QProcess daemon_;
    QString address_;
};

// Runs a tool to its end; its standard output, trimmed.
inline QByteArray run(const QString& program, const QStringList& args,
                      const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(kWaitMs)) p.kill();
    p.waitForFinished();
    return p.readAllStandardOutput().trimmed();
}

// Polls `done` until it holds or the wait ends.
inline bool waitUntil(const std::function<bool()>& done, int ms = kWaitMs) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// The running program, its command trace ("sorvinta.mci: " lines) and its other lines on
// standard error.
class Program {
  public:
    Program(const QString& file, const QProcessEnvironment& env) {
        process.setProcessEnvironment(env);
        process.start(file, {});
        process.waitForStarted();
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Reads what the program has written so far.
    void collect() {
        pending_ += process.readAllStandardError();
        qsizetype nl;
        while ((nl = pending_.indexOf('\n')) >= 0) {
            const QByteArray line = pending_.left(nl);
            pending_.remove(0, nl + 1);
            if (line.startsWith("sorvinta.mci: "))
                lines.append(line.mid(14));
            else
                other.append(line);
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
            process.waitForReadyRead(50);
        }
    }
    qsizetype waitForPrefix(qsizetype from, const QByteArray& prefix, int ms = kWaitMs) {
        return waitFor(
            from, [&](const QByteArray& l) { return l.startsWith(prefix); }, ms);
    }
    // Reads what the program writes for `ms` milliseconds.
    void drain(int ms = 300) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) process.waitForReadyRead(int(deadline.remainingTime()));
        collect();
    }
    // The trace from `from` on without the queries ("status ..."), as sent, once the program
    // has written what it was doing.
    QByteArrayList commands(qsizetype from) {
        drain();
        QByteArrayList out;
        for (qsizetype i = from; i < lines.size(); ++i)
            if (!lines[i].startsWith("status ")) out.append(lines[i].left(lines[i].indexOf(" =>")));
        return out;
    }
    qsizetype mark() {
        drain();
        return lines.size();
    }

    QProcess process;
    QByteArrayList lines;  // trace lines without their "sorvinta.mci: " prefix
    QByteArrayList other;  // every other line
  private:
    QByteArray pending_;
};

}  // namespace desktoptest
