// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The desktop's notifications as the sink of the program's notices: each notice goes to
// org.freedesktop.Notifications on the session bus as app "Sorvinta", with the program's icon
// and the launcher's desktop entry as hint. A later notice of the same cause replaces the
// earlier one rather than stacking beside it. Calls are asynchronous: a service that hangs
// costs the window nothing. A ServiceUnknown reply (no service, and none that the bus can
// start) ends the sending for the run; stderr then carries the notices alone.
//
// Thread rule: made, used and destroyed on the UI thread (the notice registry's thread).

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <map>

#include "playback/user_notices.h"

class QEventLoop;

namespace sorvinta {

class DesktopNotices : public QObject, public UserNoticeSink {
  public:
    // `desktopEntry` is the launcher's entry name (without ".desktop"), `iconName` the icon
    // theme's name of the program's icon.
    DesktopNotices(QString desktopEntry, QString iconName,
                   QDBusConnection bus = QDBusConnection::sessionBus());

    void show(Notice cause, const QString& summary, const QString& body) override;
    // Runs the event loop until every notification sent has its reply, at most `msLimit`.
    void finish(int msLimit) override;

    // How many notifications have no reply yet (for tests).
    int pending() const { return pending_; }

  private:
    void replied(Notice cause, const class QDBusPendingCall& call);

    QString desktopEntry_;
    QString iconName_;
    QDBusConnection bus_;
    bool noService_ = false;
    std::map<Notice, uint> ids_;  // the service's id of each cause's last notification
    int pending_ = 0;
    QEventLoop* waiting_ = nullptr;  // finish()'s loop while it runs
};

}  // namespace sorvinta
