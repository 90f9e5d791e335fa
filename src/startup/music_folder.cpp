// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "startup/music_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <future>
#include <optional>
#include <vector>

#include "library/folder_handle.h"

#ifndef SORVINTA_PACKAGE_DIR
#error "SORVINTA_PACKAGE_DIR comes from the install prefix in CMake"
#endif

namespace sorvinta {
namespace {

QByteArray startName;  // argv[0], as noted

// The folder once fixed: its path and its descriptor.
struct FixedFolder {
    QByteArray path;
    FolderHandle handle;
};
std::optional<FixedFolder> fixed;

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

// True for a path in /proc (a process's own files, never a music folder).
bool underProc(const QByteArray& path) {
    return path == "/proc" || path.startsWith("/proc/");
}

// True for a file name whose folder is in /proc, by its name or once resolved.
bool leadsIntoProc(const QByteArray& file) {
    if (underProc(file)) return true;
    char* resolved = ::realpath(file.left(file.lastIndexOf('/') + 1).constData(), nullptr);
    const bool inProc = resolved && underProc(QByteArray(resolved));
    std::free(resolved);
    return inProc;
}

// What the descriptor holds, as the kernel names it (every link resolved), or empty.
QByteArray pathOfHandle(int fd) {
    std::vector<char> buffer(4096);
    const QByteArray link = pathThroughHandle(fd);
    for (;;) {
        const ssize_t n = ::readlink(link.constData(), buffer.data(), buffer.size());
        if (n <= 0) return {};
        if (size_t(n) < buffer.size()) return QByteArray(buffer.data(), qsizetype(n));
        buffer.resize(buffer.size() * 2);
    }
}

// The folder of `programFile`, opened, with its path as the handle gives it.
FixedFolder openFolderOf(const QByteArray& programFile) {
    QByteArray folder = programFile.left(programFile.lastIndexOf('/'));
    if (folder.isEmpty()) folder = "/";
    FixedFolder out{{}, FolderHandle(folder)};
    out.path = out.handle.fd() >= 0 ? pathOfHandle(out.handle.fd()) : QByteArray();
    if (out.path.isEmpty()) {
        // The descriptor cannot say (no /proc): the folder's own links resolved by name.
        char* resolved = ::realpath(folder.constData(), nullptr);
        out.path = resolved ? QByteArray(resolved) : folder;
        std::free(resolved);
    }
    if (out.path == "/") out.path.clear();
    return out;
}

const FixedFolder& fixedFolder() {
    if (!fixed) {
        // The folder of a start name with a "/" is opened while that name is checked (its look-
        // up follows a link, which costs a share a round trip of its own): the two calls then
        // overlap. The folder opened is kept only if the name leads to this program.
        const QByteArray named = startName.contains('/') ? absolute(startName) : QByteArray();
        std::future<FixedFolder> early;
        if (!named.isEmpty())
            early = std::async(std::launch::async, [named] { return openFolderOf(named); });
        const QByteArray program = programPath();
        if (early.valid()) {
            FixedFolder opened = early.get();
            if (program == named) fixed = std::move(opened);
        }
        if (!fixed) fixed = openFolderOf(program);
        // A start name that leads into /proc through a link of its own counts as none too.
        if (underProc(fixed->path)) fixed = openFolderOf(ownFilePath());
    }
    return *fixed;
}

}  // namespace

void noteStartName(const char* argv0) {
    startName = argv0 ? QByteArray(argv0) : QByteArray();
    fixed.reset();
}

QByteArray programPath() {
    if (!startName.isEmpty()) {
        const QByteArray named = startName.contains('/') ? startName : searchPath(startName);
        const QByteArray found = named.isEmpty() ? named : absolute(named);
        if (!found.isEmpty() && !leadsIntoProc(found) && leadsToThisProgram(found)) return found;
    }
    return ownFilePath();
}

QByteArray musicFolderPath() {
    return fixedFolder().path;
}

int musicFolderFd() {
    return fixedFolder().handle.fd();
}

FolderRefusal judgeMusicFolder(int folderFd, const QByteArray& packageFolder) {
    struct stat folder {
    }, package{};
    if (folderFd < 0 || ::fstat(folderFd, &folder) != 0) return FolderRefusal::None;
    if (::stat(packageFolder.constData(), &package) == 0 && package.st_dev == folder.st_dev &&
        package.st_ino == folder.st_ino)
        return FolderRefusal::PackageFolder;
    // The effective user's right, as every write will meet it: root's own folders are writable
    // by root. A read-only file system (a music disc, a share mounted read-only) denies every
    // user alike: its folder is played, and the close's write is told as not possible.
    if (folder.st_uid == 0 && ::faccessat(folderFd, ".", W_OK, AT_EACCESS) != 0 && errno != EROFS)
        return FolderRefusal::SystemFolder;
    return FolderRefusal::None;
}

FolderRefusal musicFolderRefusal() {
    return judgeMusicFolder(musicFolderFd(), QByteArrayLiteral(SORVINTA_PACKAGE_DIR));
}

}  // namespace sorvinta
