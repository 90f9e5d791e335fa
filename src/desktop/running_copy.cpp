// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/running_copy.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include "player/app_folder.h"

namespace sorvinta {

QString programFileBusName() {
    struct stat st {};
    if (::fstat(applicationFolderFd(), &st) != 0) return {};
    return QStringLiteral("org.sorvinta.Sorvinta.Folder_%1_%2")
        .arg(qulonglong(st.st_dev), 0, 16)
        .arg(qulonglong(st.st_ino), 0, 16);
}

int raiseRunningCopy(int& argc, char** argv) {
    const QString name = programFileBusName();
    if (name.isEmpty()) return 0;
    QCoreApplication app(argc, argv);  // Qt D-Bus needs one; no window, no sound
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return 0;
    QDBusMessage call = QDBusMessage::createMethodCall(
        name, QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2"),
        QStringLiteral("Raise"));
    call.setAutoStartService(false);
    bus.call(call, QDBus::Block, 2000);  // a copy still starting up has no name yet: no wait
    return 0;
}

}  // namespace sorvinta
