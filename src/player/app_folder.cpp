// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "player/app_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <climits>
#include <cstdlib>
#include <vector>

namespace sorvinta {
namespace {

QByteArray startName;  // argv[0], as noted

// The running program file's own path (/proc/self/exe gives it as bytes; Qt's application path is
// a decoded string and comes back empty for a path that is not valid in the locale's encoding).
QByteArray ownFilePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) break;
        if (size_t(n) < buffer.size()) return QByteArray(buffer.data(), qsizetype(n));
        buffer.resize(buffer.size() * 2);
    }
    return QFile::encodeName(QCoreApplication::applicationFilePath());
}

// True if `path` names the running program file (itself or through links).
bool leadsToThisProgram(const QByteArray& path) {
    struct stat named {
    }, own{};
    return ::stat(path.constData(), &named) == 0 && ::stat("/proc/self/exe", &own) == 0 &&
           named.st_dev == own.st_dev && named.st_ino == own.st_ino;
}

// Where a start name without "/" came from: the first folder of PATH that has it, as a shell
// finds a command.
QByteArray searchPath(const QByteArray& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    for (const QByteArray& dir : QByteArray(path).split(':')) {
        const QByteArray candidate = (dir.isEmpty() ? QByteArray(".") : dir) + '/' + name;
        if (::access(candidate.constData(), X_OK) == 0) return candidate;
    }
    return {};
}

QByteArray absolute(const QByteArray& path) {
    if (path.startsWith('/')) return path;
    std::vector<char> cwd(PATH_MAX);
    if (!::getcwd(cwd.data(), cwd.size())) return {};
    return QByteArray(cwd.data()) + '/' + path;
}

}  // namespace

void noteStartName(const char* argv0) {
    startName = argv0 ? QByteArray(argv0) : QByteArray();
}

QByteArray programPath() {
    if (!startName.isEmpty()) {
        const QByteArray named = startName.contains('/') ? startName : searchPath(startName);
        const QByteArray found = named.isEmpty() ? named : absolute(named);
        if (!found.isEmpty() && leadsToThisProgram(found)) return found;
    }
    return ownFilePath();
}

QByteArray applicationFolder() {
    const QByteArray path = programPath();
    const QByteArray folder = path.left(path.lastIndexOf('/'));
    if (folder.isEmpty()) return folder;
    // The folder's own links resolved, as the desktop entry's script names it.
    char* resolved = ::realpath(folder.constData(), nullptr);
    if (!resolved) return folder;
    QByteArray result(resolved);
    std::free(resolved);
    return result == "/" ? QByteArray() : result;
}

}  // namespace sorvinta
