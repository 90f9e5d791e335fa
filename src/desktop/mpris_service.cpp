// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/mpris_service.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <cstdio>
#include <utility>
#include <vector>

#include "desktop/mpris_adaptors.h"
#include "desktop/mpris_properties.h"
#include "desktop/playback_view.h"
#include "window/player_view.h"

namespace sorvinta {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The methods (and the property write) that are also obeyed when they come as a signal.
const struct {
    QString interface;
    std::vector<const char*> members;
} kSignalledCalls[] = {
    {QStringLiteral("org.mpris.MediaPlayer2"), {"Raise", "Quit"}},
    {kPlayerInterface, {"Next", "Previous", "Pause", "PlayPause", "Stop", "Play"}},
    {QStringLiteral("org.freedesktop.DBus.Properties"), {"Set"}},
};

void warn(const QString& why) {
    std::fprintf(stderr, "sorvinta: %s; media controls of the desktop are off\n",
                 why.toLocal8Bit().constData());
}

}  // namespace

MprisService::MprisService(PlaybackView& view, RemoteControl& remote, QString folderBusName,
                           QObject* parent)
    : QObject(parent),
      view_(view),
      remote_(remote),
      bus_(QDBusConnection::sessionBus()),
      folderBusName_(std::move(folderBusName)) {}

MprisService::~MprisService() {
    if (started_) bus_.unregisterObject(kObjectPath);
}

bool MprisService::start() {
    if (!bus_.isConnected()) {
        warn(QStringLiteral("no session bus"));
        return false;
    }
    auto* object = new QObject(this);
    root_ = new MprisRootAdaptor(object, remote_);
    player_ = new MprisPlayerAdaptor(object, view_, remote_);
    // Get, GetAll and Set of the two interfaces; Set refuses a value of the wrong type.
    properties_ = new MprisPropertiesAdaptor(object, bus_);
    if (!bus_.registerObject(kObjectPath, object, QDBusConnection::ExportAdaptors)) {
        warn(QStringLiteral("cannot register %1 on the session bus").arg(kObjectPath));
        return false;
    }
    // The program file's own name first: a second start looks for it.
    const QString& fileName = folderBusName_;
    if (!fileName.isEmpty() && bus_.registerService(fileName)) names_ << fileName;
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.sorvinta");
    const QString instance =
        name + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    if (bus_.registerService(name)) {
        names_ << name;
    } else if (bus_.registerService(instance)) {
        names_ << instance;
    } else {
        warn(QStringLiteral("cannot take the name %1: %2").arg(name, bus_.lastError().message()));
        letGoOfNames();
        bus_.unregisterObject(kObjectPath);
        return false;
    }
    for (const auto& [interface, members] : kSignalledCalls)
        for (const char* member : members)
            bus_.connect(QString(), kObjectPath, interface, QString::fromLatin1(member), this,
                         SLOT(obeySignal(QDBusMessage)));
    started_ = true;
    shown_ = current();
    return true;
}

void MprisService::letGoOfNames() {
    for (const QString& name : std::exchange(names_, {})) bus_.unregisterService(name);
}

void MprisService::obeySignal(const QDBusMessage& message) {
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (message.interface() == kPlayerInterface) {
        QMetaObject::invokeMethod(player_, member.toLatin1().constData());
    } else if (member == QLatin1String("Raise")) {
        root_->Raise();
    } else if (member == QLatin1String("Quit")) {
        root_->Quit();
    } else if (member == QLatin1String("Set") && args.size() == 3 &&
               args[2].metaType() == QMetaType::fromType<QDBusVariant>()) {
        properties_->Set(args[0].toString(), args[1].toString(),
                         qvariant_cast<QDBusVariant>(args[2]), message);
    }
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
    const PlayerView& player = view_.player();
    if (afterTick && !trackChanged && now.trackOpen && !player.pausedByUser() &&
        player.deviceMode().startsWith("stopped"))
        emit player_->Seeked(0);
}

}  // namespace sorvinta
