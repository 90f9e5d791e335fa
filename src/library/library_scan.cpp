// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/library_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "library/folder_listing.h"
#include "library/folder_prefetch.h"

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

std::vector<QByteArray> subfolderNames(const FolderListing& top) {
    std::vector<QByteArray> names;
    names.reserve(size_t(top.folderCount()));
    for (qsizetype f = 0; f < top.folderCount(); ++f) names.push_back(top.folder(f).toByteArray());
    return names;
}

namespace {

// The scan over the subfolders' listings as `listings` hands them over.
ScanResult scanListings(const std::vector<QByteArray>& names, FolderPrefetch& listings,
                        const std::function<void()>& afterFile, const std::function<bool()>& stop) {
    ScanResult result;
    QByteArrayView lastAccepted;
    for (size_t f = 0; f < names.size(); ++f) {
        if (stop && stop()) break;
        const QByteArray& folderName = names[f];
        // A folder that cannot be read (gone since the top folder was listed, no permission,
        // an I/O error) is passed over.
        const FolderListing* sub = listings.take(f);
        if (!sub) continue;
        int folder = -1;
        for (qsizetype i = 0; i < sub->fileCount(); ++i) {
            const QByteArrayView name = sub->file(i);
            // fromRawData: the name is looked at and copied into the table, never kept.
            if (isMusicFileName(QByteArray::fromRawData(name.data(), name.size()))) {
                if (folder < 0) folder = result.tracks.addFolder(folderName);
                result.tracks.add(folder, QByteArray::fromRawData(name.data(), name.size()));
                lastAccepted = name;
                if (result.tracks.count() == TrackTable::kMaxTracks) {
                    result.lastAcceptedName = lastAccepted.toByteArray();
                    return result;
                }
            }
            if (afterFile) afterFile();
        }
        if (!lastAccepted.isNull()) {
            // The listing is handed back at the next take: keep the name while it is valid.
            result.lastAcceptedName = lastAccepted.toByteArray();
            lastAccepted = {};
        }
    }
    return result;
}

}  // namespace

ScanResult scanLibrary(int folderFd, const FolderListing& top,
                       const std::function<void()>& afterFile, const std::function<bool()>& stop) {
    const std::vector<QByteArray> names = subfolderNames(top);
    FolderPrefetch listings(folderFd, names, stop);
    return scanListings(names, listings, afterFile, stop);
}

ScanResult scanLibrary(FolderPrefetch& subfolders, const std::function<void()>& afterFile,
                       const std::function<bool()>& stop) {
    subfolders.alsoStopWhen(&stop);
    ScanResult result = scanListings(subfolders.names(), subfolders, afterFile, stop);
    subfolders.finish();  // before `stop` goes: the listing threads ask it
    return result;
}

ScanResult scanLibrary(const QByteArray& musicFolder, const std::function<void()>& afterFile,
                       const std::function<bool()>& stop) {
    const int fd = ::open(musicFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    FolderListing top;
    ScanResult result;
    if (top.read(fd, ".", stop)) result = scanLibrary(fd, top, afterFile, stop);
    ::close(fd);
    return result;
}

}  // namespace sorvinta
