#include "track_list_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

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

namespace {

QString failure(int err) {
    return QStringLiteral("list.csv: ") + QString::fromLocal8Bit(std::strerror(err));
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

}  // namespace

// The new list is written to a fresh hidden file beside the old one and then renamed over it,
// so the old list stays whole until the new one is complete, whatever fails on the way. There is
// no fsync: the rename already protects against the program's own failures, and a sync to a
// slow disk would hold up the window's thread. Called on the window's thread.
bool exportTrackList(const QByteArray& appFolder, const TrackTable& tracks, QString* error) {
    const QByteArray bytes = trackListBytes(tracks);
    const QByteArray target = appFolder + "/list.csv";

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = appFolder + "/.list.csv." +
               QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (error) *error = failure(errno);
        return false;
    }

    int err = 0;
    if (!writeAll(fd, bytes)) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.constData(), target.constData()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.constData());
        if (error) *error = failure(err);
        return false;
    }
    return true;
}

}  // namespace sorvinta
