// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/passed_over_music.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "library/library_scan.h"

namespace sorvinta {

namespace {

// Counts music at three depths on one entry budget shared by all folder reads: the application
// folder, then each subfolder followed by its own subfolders. Folder names are collected while a
// folder is read and opened only after it is closed, so one directory stream is open at a time.
// When the budget runs out the look ends, keeping the counts found so far.
enum class Kind { Folder, File, Other };

// What an entry is, links followed, as the scan sees it.
Kind kindOf(DIR* dir, const dirent* d) {
    if (d->d_type == DT_DIR) return Kind::Folder;
    if (d->d_type == DT_REG) return Kind::File;
    if (d->d_type != DT_LNK && d->d_type != DT_UNKNOWN) return Kind::Other;
    // Links and entries without a stated type need a stat. It follows links, so a dangling one
    // fails and becomes Other.
    struct stat st;
    if (::fstatat(::dirfd(dir), d->d_name, &st, 0) != 0) return Kind::Other;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    return S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
}

// Reads the folder at `path`, calling `onEntry(name, kind)` for each entry but "." and "..",
// while the budget lasts. False when the budget ran out.
template <typename OnEntry>
bool readFolder(const QByteArray& path, int* budget, OnEntry onEntry) {
    DIR* dir = ::opendir(path.constData());
    if (!dir) return true;  // passed over, as the scan does
    bool complete = true;
    while (const dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        // With 2 left, two more entries are reported and a third stops the look; a folder ending
        // exactly at 0 is still complete.
        if (--*budget < 0) {
            complete = false;
            break;
        }
        onEntry(QByteArray(d->d_name), kindOf(dir, d));
    }
    ::closedir(dir);
    return complete;
}

}  // namespace

bool isMusicFileNameAnyCase(const QByteArray& name) {
    return isMusicFileName(name.toLower());
}

PassedOverMusic lookForPassedOverMusic(const QByteArray& musicFolder, int entryBudget) {
    PassedOverMusic found;
    int budget = entryBudget;
    std::vector<QByteArray> subfolders;
    found.complete = readFolder(musicFolder, &budget, [&](const QByteArray& name, Kind kind) {
        if (kind == Kind::Folder) subfolders.push_back(musicFolder + '/' + name);
        if (kind == Kind::File && isMusicFileNameAnyCase(name)) ++found.inMusicFolder;
    });
    for (size_t i = 0; i < subfolders.size() && found.complete; ++i) {
        std::vector<QByteArray> deeper;
        found.complete = readFolder(subfolders[i], &budget, [&](const QByteArray& name, Kind kind) {
            if (kind == Kind::Folder) deeper.push_back(subfolders[i] + '/' + name);
            if (kind == Kind::File && !isMusicFileName(name) && isMusicFileNameAnyCase(name))
                ++found.otherCase;
        });
        for (size_t k = 0; k < deeper.size() && found.complete; ++k)
            found.complete = readFolder(deeper[k], &budget, [&](const QByteArray& name, Kind kind) {
                if (kind == Kind::File && isMusicFileNameAnyCase(name)) ++found.deeper;
            });
    }
    return found;
}

}  // namespace sorvinta
