// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The pieces of a desktop session for tests of the real program: a private session bus, the
// program itself with its command trace, and the client tools (playerctl, dbus-send, xdotool).
// Everything is started and stopped by the test. Waits are generous and end on what is seen.

#include <QByteArray>
#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <ostream>

#include "program_environment.h"
#include "run_tool.h"
#include "testkit/traced_program.h"

// Readable test messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toStdString() << '"';
}
QT_END_NAMESPACE

namespace desktoptest {

constexpr int kWaitMs = 30000;

// A session bus (dbus-daemon) on a private address, for the life of the object. Services::None
// makes one that starts no service on demand (the machine's service files would start a real
// notification daemon, dunst, at the first call), so that "no service" means none.
class PrivateBus {
  public:
    enum class Services { OnDemand, None };
    explicit PrivateBus(Services services = Services::OnDemand) {
        QStringList args{"--session", "--nofork", "--print-address=1"};
        if (services == Services::None) {
            QFile config(dir_.filePath("bus.conf"));
            if (!config.open(QIODevice::WriteOnly)) return;
            config.write(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                "busconfig.dtd\">\n<busconfig><type>session</type>"
                "<listen>unix:dir=" +
                dir_.path().toUtf8() +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                "</busconfig>\n");
            config.close();
            args[0] = "--config-file=" + config.fileName();
        }
        daemon_.start("dbus-daemon", args);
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
    QTemporaryDir dir_;  // the configuration of a bus without services
    QProcess daemon_;
    QString address_;
};

// Runs a tool to its end; its standard output, trimmed.
using testsupport::run;
// The silent output, a runtime folder of the test's own, and its bus once it has one.
using testsupport::ProgramEnvironment;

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
struct Program : testkit::TracedProgram {
    Program(const QString& file, const QProcessEnvironment& env) : TracedProgram(file, {}, env) {}
};

}  // namespace desktoptest
