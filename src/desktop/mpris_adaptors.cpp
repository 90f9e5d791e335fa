// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/mpris_adaptors.h"

#include <QGuiApplication>
#include <QMetaObject>

#include "desktop/playback_view.h"
#include "desktop/remote_control.h"

namespace sorvinta {

// Answers property reads from the PlaybackView and hands calls and writable properties on to the
// RemoteControl. What depends on the open track calls view_.update() first; shuffle and
// canGoPrevious read the player's mode directly and need no such step. Raise is put off to the
// event loop, while the other requests go through at once.
QString MprisRootAdaptor::desktopEntry() const {
    return QGuiApplication::desktopFileName();
}

MprisRootAdaptor::MprisRootAdaptor(QObject* object, RemoteControl& remote)
    : QDBusAbstractAdaptor(object), remote_(remote) {}

void MprisRootAdaptor::Raise() {
    if (raiseQueued_) return;
    raiseQueued_ = true;
    QMetaObject::invokeMethod(this, &MprisRootAdaptor::raiseNow, Qt::QueuedConnection);
}

void MprisRootAdaptor::raiseNow() {
    // Cleared before the raise, so that a Raise arriving while the window is being raised queues
    // another one.
    raiseQueued_ = false;
    remote_.raise();
}

void MprisRootAdaptor::Quit() {
    remote_.quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* object, PlaybackView& view, RemoteControl& remote)
    : QDBusAbstractAdaptor(object), view_(view), remote_(remote) {}

// A property read between two ticks sees the track the player has open now.
QString MprisPlayerAdaptor::playbackStatus() const {
    view_.update();
    return view_.playbackStatus();
}

bool MprisPlayerAdaptor::shuffle() const {
    return view_.shuffle();
}

void MprisPlayerAdaptor::setShuffle(bool on) {
    remote_.setShuffle(on);
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    // A read does not wait for the tags: until they come, title and album are the file and folder
    // names.
    view_.update();
    return view_.metadata();
}

qlonglong MprisPlayerAdaptor::position() const {
    view_.update();
    return view_.positionUs();
}

bool MprisPlayerAdaptor::canGoPrevious() const {
    return view_.canGoPrevious();
}

bool MprisPlayerAdaptor::trackOpen() const {
    // CanPlay and CanPause both read this; update() renews the answer to the length query on which
    // it rests.
    view_.update();
    return view_.trackOpen();
}

void MprisPlayerAdaptor::Next() {
    remote_.next();
}
void MprisPlayerAdaptor::Previous() {
    remote_.previous();
}
void MprisPlayerAdaptor::Pause() {
    view_.update();
    remote_.pause();
}
void MprisPlayerAdaptor::PlayPause() {
    view_.update();
    remote_.playPause();
}
void MprisPlayerAdaptor::Stop() {
    view_.update();
    remote_.stop();
}
void MprisPlayerAdaptor::Play() {
    view_.update();
    remote_.play();
}
// These three do nothing, but as slots they still give the caller an ordinary empty reply instead
// of an unknown-method error.
void MprisPlayerAdaptor::Seek(qlonglong) {}
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath&, qlonglong) {}
void MprisPlayerAdaptor::OpenUri(const QString&) {}

}  // namespace sorvinta
