// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The desktop's notifications as the sink of the program's notices: each notice goes to
// org.freedesktop.Notifications on the session bus as app "Sorvinta", with the program's icon
// and the launcher's desktop entry as hint. Kept calm:
//   - one bubble per cause, and one for the sound's going and return (bubbleOf): a later notice
//     replaces the bubble's notification rather than stacking beside it;
//   - at most one notification per cause within the cause gap (a minute), whatever the service
//     answered; a notice that comes sooner waits, and is sent at the gap's end only if its
//     bubble should by then show something else than it does;
//   - a failed call is not tried again, but for one that found no service: its notice, if it
//     still holds later (stillHoldsLater), is sent when a service takes the name.
// Calls are asynchronous: a service that hangs costs the window nothing.
//
// Thread rule: made, used and destroyed on the UI thread (the notice registry's thread).

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <chrono>
#include <map>
#include <optional>

#include "notices/user_notices.h"

class QDBusPendingCall;
class QEventLoop;

namespace sorvinta {

class DesktopNotices : public QObject, public UserNoticeSink {
  public:
    static constexpr std::chrono::milliseconds kCauseGap{60000};

    // `desktopEntry` is the launcher's entry name (without ".desktop"), `iconName` the icon
    // theme's name of the program's icon; `causeGap` the shortest time between two
    // notifications of one cause.
    DesktopNotices(QString desktopEntry, QString iconName,
                   QDBusConnection bus = QDBusConnection::sessionBus(),
                   std::chrono::milliseconds causeGap = kCauseGap);

    void show(Notice cause, const QString& summary, const QString& body) override;
    // Runs the event loop until every notification sent has its reply, at most `msLimit`.
    void finish(int msLimit) override;

    // How many notifications have no reply yet (for tests).
    int pending() const { return pending_; }

  private:
    struct Notification {
        Notice cause;
        QString summary, body;
        bool operator==(const Notification&) const = default;
    };
    struct Bubble {
        uint id = 0;                       // the service's id of its notification, 0: none
        std::optional<Notification> due;   // what it is to show and has not been sent
        std::optional<Notification> sent;  // what was sent last
        bool waiting = false;              // a send waits for its cause's gap to end
    };

    // Sends what `bubble` is due to show, now or at its cause's gap's end.
    void sendDue(Notice bubble);
    void replied(Notice bubble, const Notification& sent, int serviceGeneration,
                 const QDBusPendingCall& call);
    // A notification service has taken the name.
    void serviceAppeared();

    QString desktopEntry_;
    QString iconName_;
    QDBusConnection bus_;
    std::chrono::milliseconds causeGap_;
    std::map<Notice, Bubble> bubbles_;          // by bubbleOf(cause)
    std::map<Notice, QElapsedTimer> lastSent_;  // by cause
    bool serviceAbsent_ = false;  // a call found no service, and none has appeared since
    int serviceGeneration_ = 0;   // how often a service has appeared
    int pending_ = 0;
    QEventLoop* waiting_ = nullptr;  // finish()'s loop while it runs
};

}  // namespace sorvinta
