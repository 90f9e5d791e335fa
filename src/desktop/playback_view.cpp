// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/playback_view.h"

#include <QDBusObjectPath>
#include <QFile>

#include "desktop/desktop_text.h"
#include "playback/send_command.h"
#include "window/player_view.h"

namespace sorvinta {

namespace {

// Milliseconds from a reply of the sound layer; 0 for anything else.
qint64 msOf(const QByteArray& reply) {
    bool ok = false;
    const qint64 ms = reply.toLongLong(&ok);
    return ok && ms > 0 ? ms : 0;
}

QString lastPart(const QByteArray& path, qsizetype end, qsizetype* start = nullptr) {
    const qsizetype slash = path.lastIndexOf('/', end - 1);
    if (start) *start = slash;
    return desktopText(QFile::decodeName(path.mid(slash + 1, end - slash - 1)));
}

QString tagText(const std::string& text) {
    return desktopText(QString::fromUtf8(text.data(), qsizetype(text.size()))).trimmed();
}

}  // namespace

bool PlaybackView::update() {
    if (player_.ended()) return false;  // the device is closed
    if (player_.element() == element_ && player_.chosenTrack() == track_) {
        askTags();
        takeTags();
        return false;
    }
    element_ = player_.element();
    track_ = player_.chosenTrack();
    metadata_.clear();
    tagRequest_ = 0;
    tagsWanted_.clear();
    int code = -1;
    const QByteArray length = sendCommand(port_, "status " + element_ + " length", true, &code);
    answered_ = code == 0;
    if (!answered_ || element_.isEmpty()) return true;

    // The track's path, from the track table: <folder of music>/<folder>/<file>.
    const QByteArray path = player_.trackPath();
    qsizetype fileStart = 0;
    QString title = lastPart(path, path.size(), &fileStart);
    const QString folder = fileStart > 0 ? lastPart(path, fileStart) : QString();
    if (const qsizetype dot = title.lastIndexOf(u'.'); dot > 0) title.truncate(dot);

    metadata_.insert(QStringLiteral("mpris:trackid"),
                     QVariant::fromValue(QDBusObjectPath(
                         QStringLiteral("/org/sorvinta/Track/%1").arg(qMax(track_, 0)))));
    // The names until the tags come (and for good when the file has none).
    metadata_.insert(QStringLiteral("xesam:title"), title);
    metadata_.insert(QStringLiteral("xesam:album"), folder);
    // Every byte but the unreserved ones and "/" percent-encoded: exact for any file name.
    metadata_.insert(QStringLiteral("xesam:url"),
                     QString::fromLatin1("file://" + path.toPercentEncoding("/")));
    if (const qint64 ms = msOf(length)) metadata_.insert(QStringLiteral("mpris:length"), ms * 1000);
    tagsWanted_ = path;
    tagsAsked_.start();
    askTags();
    return true;
}

void PlaybackView::askTags() {
    if (tagsWanted_.isEmpty()) return;
    sound::Device::Source source = port_.takeElementSource(tagsWanted_);
    if (source.opening) return;  // the next update asks again
    tagRequest_ = source.file.valid() ? tags_.request(std::move(source.file))
                                      : tags_.request(tagsWanted_.toStdString());
    tagsWanted_.clear();
}

void PlaybackView::takeTags() {
    if (tagRequest_ == 0) return;
    const std::optional<tags::TrackTags> tags = tags_.take(tagRequest_);
    if (!tags) return;
    tagRequest_ = 0;
    if (const QString title = tagText(tags->title); !title.isEmpty())
        metadata_.insert(QStringLiteral("xesam:title"), title);
    if (const QString artist = tagText(tags->artist); !artist.isEmpty())
        metadata_.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (const QString album = tagText(tags->album); !album.isEmpty())
        metadata_.insert(QStringLiteral("xesam:album"), album);
}

bool PlaybackView::tagsPending() const {
    return (tagRequest_ != 0 || !tagsWanted_.isEmpty()) && tagsAsked_.isValid() &&
           tagsAsked_.elapsed() < kTagsWaitMs;
}

bool PlaybackView::trackOpen() const {
    return answered_ && !player_.deviceMode().isEmpty();
}

QString PlaybackView::playbackStatus() const {
    if (!trackOpen()) return QStringLiteral("Stopped");
    if (player_.pausedByUser()) return QStringLiteral("Paused");
    // Not paused, the monitor keeps the device playing: a "stopped" it reads starts the next
    // track at once, and a "paused" before the tick that follows ">" is already resumed.
    return QStringLiteral("Playing");
}

QVariantMap PlaybackView::metadata() const {
    if (trackOpen()) return metadata_;
    return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                  "/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
}

bool PlaybackView::shuffle() const {
    return shuffles(player_.playOrder());
}

bool PlaybackView::canGoPrevious() const {
    return previousActs(player_.playOrder());
}

qint64 PlaybackView::positionUs() const {
    if (player_.ended() || !trackOpen()) return 0;
    return msOf(sendCommand(port_, "status " + player_.element() + " position", true)) * 1000;
}

}  // namespace sorvinta
