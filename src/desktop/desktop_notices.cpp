// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/desktop_notices.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

#include "desktop/desktop_text.h"

namespace sorvinta {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// A reply later than this is not waited for; the notification may still have been shown.
constexpr int kReplyTimeoutMs = 10000;

}  // namespace

DesktopNotices::DesktopNotices(QString desktopEntry, QString iconName, QDBusConnection bus)
    : desktopEntry_(std::move(desktopEntry)), iconName_(std::move(iconName)), bus_(bus) {}

void DesktopNotices::show(Notice cause, const QString& summary, const QString& body) {
    if (noService_ || !bus_.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const auto known = ids_.find(cause);
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry_}};
    call << QStringLiteral("Sorvinta") << uint(known == ids_.end() ? 0 : known->second) << iconName_
         << desktopText(summary) << desktopText(body, DesktopLines::Keep) << QStringList() << hints
         << int(-1);
    // The bus may start the service on this call (a daemon started on first use).
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kReplyTimeoutMs), this);
    ++pending_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, cause](QDBusPendingCallWatcher* w) {
                replied(cause, *w);
                w->deleteLater();
            });
}

void DesktopNotices::replied(Notice cause, const QDBusPendingCall& call) {
    --pending_;
    const QDBusPendingReply<uint> reply = call;
    if (reply.isError()) {
        if (reply.error().type() == QDBusError::ServiceUnknown) noService_ = true;
    } else {
        ids_[cause] = reply.value();
    }
    if (pending_ == 0 && waiting_) waiting_->quit();
}

void DesktopNotices::finish(int msLimit) {
    if (pending_ == 0 || msLimit <= 0) return;
    QEventLoop loop;
    waiting_ = &loop;
    QTimer::singleShot(msLimit, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    waiting_ = nullptr;
}

}  // namespace sorvinta
