// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/settings_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "library/file_replace.h"
#include "library/folder_handle.h"

namespace sorvinta {

bool settingsFilePresent(int folderFd) {
    // The folder is listed and the names compared byte for byte, so that a file "MUINI.DAT"
    // does not count even where the file system ignores letter case.
    const int listing = reopenFolderForListing(folderFd);
    DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, kSettingsFileName) != 0) continue;
        struct stat st;
        found = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        break;
    }
    closedir(dir);
    return found;
}

namespace {

bool isBreak(char c) {
    return c == ',' || c == '\r' || c == '\n';
}

// One item as a number: empty gives 0; anything but an optionally signed run of digits fails.
// Numbers beyond the int range are held at its ends (every use clamps them further).
std::optional<int> itemValue(QByteArray item) {
    item = item.trimmed();
    if (item.isEmpty()) return 0;
    qsizetype i = (item[0] == '-' || item[0] == '+') ? 1 : 0;
    if (i == item.size()) return std::nullopt;
    for (qsizetype k = i; k < item.size(); ++k)
        if (item[k] < '0' || item[k] > '9') return std::nullopt;
    const bool negative = item[0] == '-';
    long long value = 0;
    for (qsizetype k = i; k < item.size(); ++k) {
        value = value * 10 + (item[k] - '0');
        if (value > std::numeric_limits<int>::max()) {
            value = std::numeric_limits<int>::max();
            break;
        }
    }
    return int(negative ? -value : value);
}

}  // namespace

SettingsItems parseSettings(const QByteArray& bytes) {
    // First item: up to the first comma or line break; there must be one.
    qsizetype end1 = 0;
    while (end1 < bytes.size() && !isBreak(bytes[end1])) ++end1;
    if (end1 == bytes.size()) return {};
    qsizetype start2 = end1 + 1;
    if (bytes[end1] == '\r' && start2 < bytes.size() && bytes[start2] == '\n') ++start2;
    // Second item: up to the next comma or line break, or the end of the file.
    qsizetype end2 = start2;
    while (end2 < bytes.size() && !isBreak(bytes[end2])) ++end2;
    // A second item needs some content or a break after it to exist at all.
    if (end2 == start2 && end2 == bytes.size() && bytes[end1] != ',') return {};
    const auto first = itemValue(bytes.mid(0, end1));
    const auto second = itemValue(bytes.mid(start2, end2 - start2));
    if (!first || !second) return {};
    return {*first, *second};
}

SettingsItems readSettingsFile(int folderFd) {
    const int fd = ::openat(folderFd, kSettingsFileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // Two short numbers; a longer file is read only as far as they could reach.
    char buffer[4096];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0 ? parseSettings(QByteArray(buffer, qsizetype(n))) : SettingsItems{};
}

QByteArray settingsBytes(int playOrder, int cursor) {
    return QByteArray::number(playOrder) + ',' + QByteArray::number(cursor) + "\r\n";
}

FsResult<> writeSettingsFile(int folderFd, int playOrder, int cursor,
                             const MayReplace& mayReplace) {
    // In a folder that takes no new file, a settings file that is itself writable is rewritten
    // in place rather than left with the last run's values.
    return replaceFile(folderFd, kSettingsFileName, settingsBytes(playOrder, cursor),
                       WhenFolderIsReadOnly::WriteInPlace, mayReplace);
}

}  // namespace sorvinta
