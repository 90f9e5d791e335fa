// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/desktop_notices.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

#include "desktop/desktop_text.h"

namespace sorvinta {

namespace {

// Also passed as the interface name of the call, which is the same text.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// A reply later than this is not waited for; the notification may still have been shown.
constexpr int kReplyTimeoutMs = 10000;

}  // namespace

DesktopNotices::DesktopNotices(QString desktopEntry, QString iconName, QDBusConnection bus,
                               std::chrono::milliseconds causeGap)
    : desktopEntry_(std::move(desktopEntry)),
      iconName_(std::move(iconName)),
      bus_(bus),
      causeGap_(causeGap) {
    if (!bus_.isConnected()) return;
    auto* watcher =
        new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
            &DesktopNotices::serviceAppeared);
}

void DesktopNotices::show(Notice cause, const QString& summary, const QString& body) {
    const Notice bubble = bubbleOf(cause);
    // What leaves for the desktop is plain text of a bounded length (desktop_text.h).
    bubbles_[bubble].due =
        Notification{cause, desktopText(summary), desktopText(body, DesktopLines::Keep)};
    sendDue(bubble);
}

void DesktopNotices::sendDue(Notice bubble) {
    Bubble& b = bubbles_[bubble];
    if (!b.due || serviceAbsent_ || !bus_.isConnected()) return;  // kept for a service to come
    if (b.due == b.sent) {                                        // it shows that already
        b.due.reset();
        return;
    }
    const Notice cause = b.due->cause;
    if (const auto last = lastSent_.find(cause); last != lastSent_.end()) {
        const qint64 left = causeGap_.count() - last->second.elapsed();
        if (left > 0) {
            if (!b.waiting)
                QTimer::singleShot(int(left), this, [this, bubble] {
                    bubbles_[bubble].waiting = false;
                    sendDue(bubble);
                });
            b.waiting = true;
            return;
        }
    }
    const Notification n = *b.due;
    b.due.reset();
    b.sent = n;
    lastSent_[cause].start();
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry_}};
    call << QStringLiteral("Sorvinta") << b.id << iconName_ << n.summary << n.body << QStringList()
         << hints << int(-1);
    // The bus may start the service on this call (a daemon started on first use).
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kReplyTimeoutMs), this);
    ++pending_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, bubble, n, generation = serviceGeneration_](QDBusPendingCallWatcher* w) {
                replied(bubble, n, generation, *w);
                w->deleteLater();
            });
}

void DesktopNotices::replied(Notice bubble, const Notification& sent, int serviceGeneration,
                             const QDBusPendingCall& call) {
    --pending_;
    const QDBusPendingReply<uint> reply = call;
    Bubble& b = bubbles_[bubble];
    if (!reply.isError()) {
        b.id = reply.value();
    } else if (reply.error().type() == QDBusError::ServiceUnknown) {
        // Nobody saw it. Unless a later notice of its bubble is on its way, it is due again,
        // for a service that takes the name later (or took it while the call was under way),
        // if it still holds by then.
        lastSent_.erase(sent.cause);
        if (!b.due && b.sent == sent) {
            b.sent.reset();
            if (stillHoldsLater(sent.cause)) b.due = sent;
        }
        serviceAbsent_ = serviceGeneration == serviceGeneration_;
        sendDue(bubble);
    }
    // Any other error: the service has it, or will not take it; it is not sent again.
    if (pending_ == 0 && waiting_) waiting_->quit();
}

void DesktopNotices::serviceAppeared() {
    ++serviceGeneration_;
    serviceAbsent_ = false;
    for (auto& [bubble, b] : bubbles_) {
        if (b.due && !stillHoldsLater(b.due->cause)) b.due.reset();  // of a moment gone by
        sendDue(bubble);
    }
}

// Waits in a nested event loop until the last reply or the limit, whichever is first. User input
// is held back meanwhile.
void DesktopNotices::finish(int msLimit) {
    if (pending_ == 0 || msLimit <= 0) return;
    QEventLoop loop;
    waiting_ = &loop;
    QTimer::singleShot(msLimit, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Cleared before the local loop is destroyed, as a later reply would otherwise call quit() on
    // a dead object.
    waiting_ = nullptr;
}

}  // namespace sorvinta
