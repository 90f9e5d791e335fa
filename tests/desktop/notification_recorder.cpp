// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A notification service for tests: owns org.freedesktop.Notifications on the session bus and
// prints every Notify call it gets as one line on standard output, fields separated by tabs
// (app, replaces_id, icon, summary, body with its line breaks as "\n", the desktop-entry hint,
// the timeout), and answers with ids 1, 2, 3 ... With --hang it never answers, as a service
// that hangs; with --error it answers every call with an error (org.freedesktop.DBus.Error.
// Failed), as a broken one. It prints "ready" once it owns the name, and runs until it is
// terminated.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

namespace {

class Recorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    Recorder(bool hang, bool error) : hang_(hang), error_(error) {}

  public slots:
    uint Notify(const QString& app, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout, const QDBusMessage& message) {
        (void)actions;
        QString escapedBody = body;
        escapedBody.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        const QString line = QStringList{app,
                                         QString::number(replacesId),
                                         icon,
                                         summary,
                                         escapedBody,
                                         hints.value(QStringLiteral("desktop-entry")).toString(),
                                         QString::number(timeout)}
                                 .join(QLatin1Char('\t'));
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
        if (hang_) message.setDelayedReply(true);  // and no reply ever comes
        if (error_) {
            message.setDelayedReply(true);
            QDBusConnection::sessionBus().send(
                message.createErrorReply(QDBusError::Failed, QStringLiteral("recorder: failed")));
        }
        return ++lastId_;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

  private:
    bool hang_;
    bool error_;
    uint lastId_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool hang = app.arguments().contains(QStringLiteral("--hang"));
    const bool error = app.arguments().contains(QStringLiteral("--error"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    Recorder recorder(hang, error);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notification-recorder: cannot own the name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "notification_recorder.moc"
