// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Sorvinta on the session bus: the object /org/mpris/MediaPlayer2 with the MPRIS 2.2 root and
// player interfaces (their Get, GetAll and Set through MprisPropertiesAdaptor), under
// org.mpris.MediaPlayer2.sorvinta (a second running copy, from another program file, takes
// org.mpris.MediaPlayer2.sorvinta.instance<pid>) and under the program file's own name
// (running_copy.h), through which a second start raises the window. PropertiesChanged comes from
// comparing what the interfaces show before and after each tick and each remote action, and when
// the tags of a new track have come (the Metadata change waits for them, at most
// PlaybackView::kTagsWaitMs); Seeked(0) when a tick starts the same track again from its start.
// A method or a property write sent as a signal to the object (what `dbus-send` sends without
// --print-reply or --type=method_call) is carried out as the call would be, with no answer. UI
// thread only.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace sorvinta {

class MprisPlayerAdaptor;
class MprisPropertiesAdaptor;
class MprisRootAdaptor;
class PlaybackView;
class RemoteControl;

class MprisService : public QObject {
    Q_OBJECT
  public:
    // `folderBusName`: the bus name of the music folder's copy, taken first so that a second
    // start finds this copy (empty: none).
    MprisService(PlaybackView& view, RemoteControl& remote, QString folderBusName,
                 QObject* parent = nullptr);
    ~MprisService() override;

    // Connects to the session bus and takes the names. Without a bus (or names), one line on
    // standard error and false; the player goes on without it.
    bool start();

    // Compares what the player interface shows with the last time and signals the changes.
    // `afterTick`: called right after a tick of the monitor (else after a remote action, or
    // when the tags have come).
    void refresh(bool afterTick);

    // At the start of the shutdown: gives up the bus names, so that a next start for the folder
    // finds no copy to raise while this one still ends.
    void letGoOfNames();

  private slots:
    // A signal on the object named as one of its methods (or Properties.Set).
    void obeySignal(const QDBusMessage& message);

  private:
    struct Shown {
        QString status;
        QVariantMap metadata;
        bool shuffle = false;
        bool canGoPrevious = false;
        bool trackOpen = false;
    };
    Shown current() const;

    PlaybackView& view_;
    RemoteControl& remote_;
    QDBusConnection bus_;
    MprisPlayerAdaptor* player_ = nullptr;
    MprisRootAdaptor* root_ = nullptr;
    MprisPropertiesAdaptor* properties_ = nullptr;
    QString folderBusName_;
    QStringList names_;  // the bus names taken
    bool started_ = false;
    Shown shown_;
};

}  // namespace sorvinta
