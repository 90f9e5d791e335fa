// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "player/app_folder.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <vector>

namespace sorvinta {

QByteArray applicationFolder() {
    // /proc/self/exe gives the program file's path as bytes; Qt's own application folder is a
    // decoded string and comes back empty for a path that is not valid in the locale's encoding.
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) break;
        if (size_t(n) < buffer.size()) {
            QByteArray path(buffer.data(), qsizetype(n));
            return path.left(path.lastIndexOf('/'));
        }
        buffer.resize(buffer.size() * 2);
    }
    return QFile::encodeName(QCoreApplication::applicationDirPath());
}

}  // namespace sorvinta
