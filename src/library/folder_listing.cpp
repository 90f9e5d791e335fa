// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "library/name_order.h"

namespace sorvinta {

void FolderListing::clear() {
    bytes_.clear();  // keeps its capacity
    keys_.clear();
    folders_.clear();
    files_.clear();
}

void FolderListing::addName(const char* name, std::vector<Name>* to) {
    const qsizetype size = qsizetype(std::strlen(name));
    const size_t keyOffset = keys_.size();
    to->push_back({bytes_.size(), size, keyOffset, 0});
    bytes_.append(name, size);
    appendNameKey(QByteArrayView(name, size), &keys_);
    to->back().keySize = keys_.size() - keyOffset;
}

std::vector<unsigned char> FolderListing::kindsOf(int fd, const QByteArray& names,
                                                  const std::vector<qsizetype>& at,
                                                  const std::function<bool()>& stop) {
    // Each look-up may be a call to a slow file system: a few run at once, so that their waits
    // overlap. A link counts by what it points at; a dangling link or one we may not look
    // through is neither kind.
    std::vector<unsigned char> kinds(at.size(), DT_UNKNOWN);
    std::atomic<size_t> next{0};
    std::atomic<bool> stopped{false};
    const auto work = [&] {
        for (size_t i; !stopped && (i = next++) < at.size();) {
            if (stop && stop()) {
                stopped = true;
                return;
            }
            struct stat st;
            if (::fstatat(fd, names.constData() + at[i], &st, 0) != 0) continue;
            kinds[i] = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
    };
    std::vector<std::thread> helpers;
    const size_t width = std::min(at.size(), kLookUpsAtOnce);
    for (size_t t = 1; t < width; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
    if (stopped) kinds.clear();
    return kinds;
}

bool FolderListing::before(const Name& a, const Name& b) const {
    const char32_t* keys = keys_.data();
    if (int c = compareNameKeys(keys + a.keyOffset, a.keySize, keys + b.keyOffset, b.keySize))
        return c < 0;
    return compareBytes(view(a), view(b)) < 0;
}

void FolderListing::sortByName(std::vector<Name>* names) const {
    std::sort(names->begin(), names->end(),
              [&](const Name& a, const Name& b) { return before(a, b); });
}

bool FolderListing::hasFile(QByteArrayView name) const {
    for (const Name& n : files_)
        if (view(n) == name) return true;
    return false;
}

bool FolderListing::read(const QByteArray& path, const std::function<bool()>& stop) {
    return read(AT_FDCWD, path.constData(), stop);
}

bool FolderListing::read(int atFd, const char* name, const std::function<bool()>& stop) {
    return openAndRead(atFd, name, stop, {});
}

bool FolderListing::openAndRead(int atFd, const char* name, const std::function<bool()>& stop,
                                const std::function<void(std::vector<QByteArray>)>& mayBeFolders) {
    clear();
    const int fd = ::openat(atFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    return readOpened(dir, stop, mayBeFolders);
}

bool FolderListing::readHandle(int folderFd, const std::function<bool()>& stop,
                               const std::function<void(std::vector<QByteArray>)>& mayBeFolders) {
    clear();
    // A copy of the descriptor shares the handle's open folder (and its place in the listing,
    // which is set back to the start): no second open of the folder.
    // A handle that cannot list (opened only as a path): the folder opened afresh.
    const int flags = ::fcntl(folderFd, F_GETFL);
    if (flags < 0 || (flags & O_PATH)) return openAndRead(folderFd, ".", stop, mayBeFolders);
    const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return openAndRead(folderFd, ".", stop, mayBeFolders);
    }
    ::rewinddir(dir);
    return readOpened(dir, stop, mayBeFolders);
}

bool FolderListing::readOpened(DIR* dir, const std::function<bool()>& stop,
                               const std::function<void(std::vector<QByteArray>)>& mayBeFolders) {
    const int fd = ::dirfd(dir);
    bool ok = true;
    // Entries whose kind the listing does not give (links, and every entry where the file
    // system does not say): their names, NUL-terminated, one after another.
    QByteArray unknown;
    std::vector<qsizetype> unknownAt;
    std::vector<Name> links;  // DT_LNK entries, for `mayBeFolders`
    bool kindless = false;    // an entry of unknown kind (DT_UNKNOWN) came
    for (;;) {
        if (stop && stop()) {
            ok = false;
            break;
        }
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            ok = errno == 0;
            break;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (e->d_type == DT_DIR) {
            addName(name, &folders_);
        } else if (e->d_type == DT_REG) {
            addName(name, &files_);
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            unknownAt.push_back(unknown.size());
            unknown.append(name, qsizetype(std::strlen(name) + 1));
            if (e->d_type == DT_UNKNOWN) kindless = true;
            if (mayBeFolders && e->d_type == DT_LNK) addName(name, &links);
        }
    }
    if (ok && mayBeFolders && !kindless) {
        sortByName(&folders_);
        sortByName(&links);
        std::vector<Name> merged(folders_.size() + links.size());
        std::merge(folders_.begin(), folders_.end(), links.begin(), links.end(), merged.begin(),
                   [&](const Name& a, const Name& b) { return before(a, b); });
        std::vector<QByteArray> names;
        names.reserve(merged.size());
        for (const Name& n : merged) names.push_back(view(n).toByteArray());
        mayBeFolders(std::move(names));
    }
    if (ok && !unknownAt.empty()) {
        const std::vector<unsigned char> kinds = kindsOf(fd, unknown, unknownAt, stop);
        if (kinds.empty()) ok = false;  // stopped
        for (size_t i = 0; ok && i < kinds.size(); ++i) {
            const char* name = unknown.constData() + unknownAt[i];
            if (kinds[i] == DT_DIR) addName(name, &folders_);
            if (kinds[i] == DT_REG) addName(name, &files_);
        }
    }
    ::closedir(dir);  // closes fd too
    if (!ok) {
        clear();
        return false;
    }
    sortByName(&folders_);
    sortByName(&files_);
    return true;
}

}  // namespace sorvinta
