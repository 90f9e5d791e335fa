// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

void FolderListing::sortByName(std::vector<Name>* names) const {
    const char32_t* keys = keys_.data();
    std::sort(names->begin(), names->end(), [&](const Name& a, const Name& b) {
        if (int c = compareNameKeys(keys + a.keyOffset, a.keySize, keys + b.keyOffset, b.keySize))
            return c < 0;
        return compareBytes(view(a), view(b)) < 0;
    });
}

bool FolderListing::read(const QByteArray& path, const std::function<bool()>& stop) {
    clear();
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        // Each entry may cost a call to a slow file system (the stat below).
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
        unsigned char type = e->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            // Follow the link (or ask the file system, which did not say): what it points at
            // decides. A dangling link or one we may not look through is neither kind.
            struct stat st;
            if (::fstatat(fd, name, &st, 0) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            addName(name, &folders_);
        } else if (type == DT_REG) {
            addName(name, &files_);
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
