// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "startup/desktop_identity.h"

#include <QCryptographicHash>
#include <QGuiApplication>

namespace sorvinta {

QString desktopEntryName(const QByteArray& musicFolder) {
    const QByteArray hash = QCryptographicHash::hash(musicFolder, QCryptographicHash::Sha256);
    return QStringLiteral("sorvinta-") + QString::fromLatin1(hash.toHex().left(16));
}

void applyDesktopIdentity(const QByteArray& musicFolder) {
    const QString name = desktopEntryName(musicFolder);
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(name);
}

}  // namespace sorvinta
