// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/library_scan.h"

#include <cstring>

#include "library/folder_listing.h"

namespace sorvinta {

namespace {

bool endsWith(QByteArrayView name, const char* suffix) {
    const qsizetype n = qsizetype(std::strlen(suffix));
    return name.size() >= n && std::memcmp(name.data() + name.size() - n, suffix, size_t(n)) == 0;
}

}  // namespace

bool isMusicFileName(const QByteArray& name) {
    // Exact case, no dot needed; a name shorter than a suffix cannot end in it. The suffixes are
    // ASCII, so comparing the last bytes is comparing the last characters.
    return endsWith(name, "wav") || endsWith(name, "wma") || endsWith(name, "mp3") ||
           endsWith(name, "mp2") || endsWith(name, "mid") || endsWith(name, "midi");
}

ScanResult scanLibrary(const QByteArray& appFolder, const std::function<void()>& yield,
                       const std::function<bool()>& stop) {
    ScanResult result;
    FolderListing top;
    if (!top.read(appFolder, stop)) return result;

    FolderListing sub;
    QByteArray subPath = appFolder;
    QByteArrayView lastAccepted;
    for (qsizetype f = 0; f < top.folderCount(); ++f) {
        if (stop && stop()) break;
        const QByteArrayView folderName = top.folder(f);
        subPath.truncate(appFolder.size());
        subPath.append('/');
        subPath.append(folderName);
        // A folder that cannot be read (gone since the top folder was listed, no permission,
        // an I/O error) is passed over.
        if (!sub.read(subPath, stop)) continue;
        int folder = -1;
        for (qsizetype i = 0; i < sub.fileCount(); ++i) {
            const QByteArrayView name = sub.file(i);
            // fromRawData: the name is looked at and copied into the table, never kept.
            if (isMusicFileName(QByteArray::fromRawData(name.data(), name.size()))) {
                if (folder < 0) folder = result.tracks.addFolder(folderName.toByteArray());
                result.tracks.add(folder, QByteArray::fromRawData(name.data(), name.size()));
                lastAccepted = name;
                if (result.tracks.count() == TrackTable::kMaxTracks) {
                    result.ob = lastAccepted.toByteArray();
                    return result;
                }
            }
            if (yield) yield();
        }
        if (!lastAccepted.isNull()) {
            // `sub` is read again for the next folder: keep the name while it is valid.
            result.ob = lastAccepted.toByteArray();
            lastAccepted = {};
        }
    }
    return result;
}

}  // namespace sorvinta
