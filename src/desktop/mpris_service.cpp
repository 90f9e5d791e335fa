// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/mpris_service.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <cstdio>

#include "desktop/mpris_adaptors.h"
#include "desktop/mpris_properties.h"
#include "desktop/playback_view.h"
#include "desktop/running_copy.h"
#include "player/player.h"

namespace sorvinta {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

void warn(const QString& why) {
    std::fprintf(stderr, "sorvinta: %s; media controls of the desktop are off\n",
                 why.toLocal8Bit().constData());
}

}  // namespace

MprisService::MprisService(PlaybackView& view, RemoteControl& remote, QObject* parent)
    : QObject(parent), view_(view), remote_(remote), bus_(QDBusConnection::sessionBus()) {}

MprisService::~MprisService() {
    if (started_) bus_.unregisterObject(kObjectPath);
}

bool MprisService::start() {
    if (!bus_.isConnected()) {
        warn(QStringLiteral("no session bus"));
        return false;
    }
    auto* object = new QObject(this);
    new MprisRootAdaptor(object, remote_);
    player_ = new MprisPlayerAdaptor(object, view_, remote_);
    // Get, GetAll and Set of the two interfaces; Set refuses a value of the wrong type.
    new MprisPropertiesAdaptor(object, bus_);
    if (!bus_.registerObject(kObjectPath, object, QDBusConnection::ExportAdaptors)) {
        warn(QStringLiteral("cannot register %1 on the session bus").arg(kObjectPath));
        return false;
    }
    // The program file's own name first: a second start looks for it.
    const QString fileName = programFileBusName();
    if (!fileName.isEmpty()) bus_.registerService(fileName);
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.sorvinta");
    if (!bus_.registerService(name) &&
        !bus_.registerService(
            name + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid()))) {
        warn(QStringLiteral("cannot take the name %1: %2").arg(name, bus_.lastError().message()));
        bus_.unregisterObject(kObjectPath);
        return false;
    }
    started_ = true;
    shown_ = current();
    return true;
}

MprisService::Shown MprisService::current() const {
    Shown s;
    s.status = view_.playbackStatus();
    s.metadata = view_.metadata();
    s.shuffle = view_.shuffle();
    s.canGoPrevious = view_.canGoPrevious();
    s.trackOpen = view_.trackOpen();
    return s;
}

void MprisService::refresh(bool afterTick) {
    const bool trackChanged = view_.update();
    if (!started_) return;
    Shown now = current();
    // While the tags of a new track are read (a millisecond or so, on the tag worker), its
    // metadata waits for them: clients see one change, with the tags, not the names first.
    if (view_.tagsPending()) now.metadata = shown_.metadata;
    QVariantMap changed;
    if (now.status != shown_.status) changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    if (now.metadata != shown_.metadata) changed.insert(QStringLiteral("Metadata"), now.metadata);
    if (now.shuffle != shown_.shuffle) changed.insert(QStringLiteral("Shuffle"), now.shuffle);
    if (now.canGoPrevious != shown_.canGoPrevious)
        changed.insert(QStringLiteral("CanGoPrevious"), now.canGoPrevious);
    if (now.trackOpen != shown_.trackOpen) {
        changed.insert(QStringLiteral("CanPlay"), now.trackOpen);
        changed.insert(QStringLiteral("CanPause"), now.trackOpen);
    }
    shown_ = now;
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(
            kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        signal << kPlayerInterface << changed << QStringList();
        bus_.send(signal);
    }
    // The tick that found the device stopped (not paused) has started a track from its start;
    // when it is the same track as before, only its position tells.
    const Player& player = view_.player();
    if (afterTick && !trackChanged && now.trackOpen && player.b1 != 1 &&
        player.DeviceMode.startsWith("stopped"))
        emit player_->Seeked(0);
}

}  // namespace sorvinta
