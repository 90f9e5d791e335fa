#include "library/track_list_export.h"

#include <cstring>

#include "library/file_replace.h"

namespace sorvinta {

QByteArray trackListBytes(const TrackTable& tracks) {
    QByteArray out;
    if (tracks.count() == 0) return out;
    out.reserve(qsizetype(tracks.count()) * 48);
    for (int i = 1; i <= tracks.count(); ++i) {
        out.append(QByteArray::number(i));
        out.append(",\"", 2);
        tracks.appendEntry(i, &out);
        out.append("\r\"\r\n", 4);
    }
    return out;
}

// Called on the window's thread.
bool exportTrackList(const QByteArray& appFolder, const TrackTable& tracks, QString* error) {
    const int err = replaceFile(appFolder, "list.csv", trackListBytes(tracks));
    if (err != 0 && error)
        *error = QStringLiteral("list.csv: ") + QString::fromLocal8Bit(std::strerror(err));
    return err == 0;
}

}  // namespace sorvinta
