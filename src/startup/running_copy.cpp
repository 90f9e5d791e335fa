// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "startup/running_copy.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFile>

#include "startup/music_folder.h"

namespace sorvinta {

namespace {

// How long the second start waits for the notification service to take its word.
constexpr int kNoticeLimitMs = 500;

// The errors of a copy that is there but has no window yet: its start-up runs.
bool stillStartingUp(const QDBusError& error) {
    return error.type() == QDBusError::UnknownObject || error.type() == QDBusError::UnknownMethod ||
           error.type() == QDBusError::UnknownInterface;
}

}  // namespace

QString programFileBusName() {
    struct stat st {};
    if (::fstat(musicFolderFd(), &st) != 0) return {};
    return QStringLiteral("org.sorvinta.Sorvinta.Folder_%1_%2")
        .arg(qulonglong(st.st_dev), 0, 16)
        .arg(qulonglong(st.st_ino), 0, 16);
}

void claimRunningCopyName() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = programFileBusName();
    if (bus.isConnected() && !name.isEmpty()) bus.registerService(name);
}

int raiseRunningCopy(int& argc, char** argv, UserNotices& notices,
                     const NoticeSinkMaker& makeSink) {
    const QString name = programFileBusName();
    if (name.isEmpty()) return 0;
    QCoreApplication app(argc, argv);  // Qt D-Bus needs one; no window, no sound
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return 0;  // nothing to ask the copy on, nor to tell the user on
    QDBusMessage call = QDBusMessage::createMethodCall(
        name, QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2"),
        QStringLiteral("Raise"));
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kRaiseAnswerMs);
    if (reply.type() == QDBusMessage::ReplyMessage || stillStartingUp(QDBusError(reply))) return 0;
    // The lock is held, yet no copy answers: it is ending (the name goes with the lock at the
    // start of its shutdown, then its last writes or its exit wait on the folder), or it hangs.
    const std::unique_ptr<UserNoticeSink> sink = makeSink();
    notices.setSink(sink.get());
    notices.tell(Notice::PreviousCopyStillEnding, {QFile::decodeName(musicFolderPath())});
    notices.finish(kNoticeLimitMs);
    notices.setSink(nullptr);
    return 1;
}

}  // namespace sorvinta
