#include "file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>

namespace sorvinta {

namespace {

// Writes all of `bytes` and closes `fd`. Returns 0 or an errno.
int writeAllAndClose(int fd, const QByteArray& bytes) {
    int err = 0;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0 && err == 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno != EINTR) err = errno;
            continue;
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

}  // namespace

int replaceFile(const QByteArray& folder, const char* name, const QByteArray& bytes,
                WhenFolderIsReadOnly readOnly) {
    const QByteArray target = folder + '/' + name;
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder + "/." + name + '.' +
               QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int err = errno;
        if (err != EACCES || readOnly != WhenFolderIsReadOnly::WriteInPlace) return err;
        // The folder takes no new file; the file itself may still be writable.
        fd = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return fd < 0 ? err : writeAllAndClose(fd, bytes);
    }
    int err = writeAllAndClose(fd, bytes);
    if (err == 0 && ::rename(temp.constData(), target.constData()) != 0) err = errno;
    if (err != 0) ::unlink(temp.constData());
    return err;
}

}  // namespace sorvinta
