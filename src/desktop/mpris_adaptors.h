// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The two MPRIS 2.2 interfaces of the object /org/mpris/MediaPlayer2 as Qt D-Bus adaptors.
// They only read the PlaybackView and pass requests to the RemoteControl; the MprisService
// sends PropertiesChanged. Qt D-Bus delivers every call on the UI thread.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace sorvinta {

class PlaybackView;
class RemoteControl;

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)

  public:
    MprisRootAdaptor(QObject* object, RemoteControl& remote);

    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("Sorvinta"); }
    // The launcher's desktop entry (its file name without ".desktop"), which start-up made the
    // application's desktop file name.
    QString desktopEntry() const;
    QStringList none() const { return {}; }

  public slots:
    // Coalesced: however many calls come, the window is shown and raised once per pass of the
    // event loop, so a client that calls it without pause cannot starve the monitor's ticks.
    void Raise();
    void Quit();

  private:
    void raiseNow();

    RemoteControl& remote_;
    bool raiseQueued_ = false;  // a raise waits in the event loop
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ one WRITE setRate)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ one WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ trackOpen)
    Q_PROPERTY(bool CanPause READ trackOpen)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)

  public:
    MprisPlayerAdaptor(QObject* object, PlaybackView& view, RemoteControl& remote);

    QString playbackStatus() const;
    // Playback goes on without end, from the last track to the first: the whole list loops.
    QString loopStatus() const { return QStringLiteral("Playlist"); }
    void setLoopStatus(const QString&) {}  // the loop cannot be changed
    double one() const { return 1.0; }
    void setRate(double) {}    // only normal speed
    void setVolume(double) {}  // the player has no volume of its own
    bool shuffle() const;
    void setShuffle(bool on);
    QVariantMap metadata() const;
    qlonglong position() const;
    bool yes() const { return true; }
    bool no() const { return false; }
    bool canGoPrevious() const;
    bool trackOpen() const;

  public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);                                   // CanSeek is false
    void SetPosition(const QDBusObjectPath& track, qlonglong at);  // CanSeek is false
    void OpenUri(const QString& uri);                              // no URI schemes

  signals:
    void Seeked(qlonglong position);

  private:
    PlaybackView& view_;
    RemoteControl& remote_;
};

}  // namespace sorvinta
