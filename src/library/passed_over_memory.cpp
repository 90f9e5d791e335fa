// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/passed_over_memory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace sorvinta {

namespace {

QString stateFolder() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (QDir::isAbsolutePath(state)) return state + QStringLiteral("/sorvinta");
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home)) return QString();
    return home + QStringLiteral("/.local/state/sorvinta");
}

// The file's bytes: "<deeper> <other case> <in the music folder> <complete>\n<folder>\n".
QByteArray memoryOf(const QByteArray& folder, const PassedOverMusic& found) {
    return QByteArray::number(found.deeper) + ' ' + QByteArray::number(found.otherCase) + ' ' +
           QByteArray::number(found.inMusicFolder) + ' ' + (found.complete ? '1' : '0') + '\n' +
           folder + '\n';
}

}  // namespace

QString passedOverMemoryFile(const QByteArray& folder) {
    const QString dir = stateFolder();
    if (dir.isEmpty()) return QString();
    return dir + QStringLiteral("/passed-over-") +
           QString::fromLatin1(
               QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
}

bool passedOverToBeTold(const QByteArray& folder, const PassedOverMusic& found) {
    const QString path = passedOverMemoryFile(folder);
    const bool any = found.deeper > 0 || found.otherCase > 0 || found.inMusicFolder > 0;
    if (path.isEmpty()) return any;
    if (!any) {
        QFile::remove(path);
        return false;
    }
    const QByteArray now = memoryOf(folder, found);
    QFile last(path);
    // A remembered file is a few dozen bytes; anything longer is no memory of this program's.
    if (last.open(QIODevice::ReadOnly) && last.read(4096) == now) return false;
    last.close();
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile memory(path);
    if (memory.open(QIODevice::WriteOnly)) {
        memory.write(now);
        memory.commit();
    }
    return true;
}

}  // namespace sorvinta
