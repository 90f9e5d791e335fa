// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The file-system layer of the library scan: what one folder holds, as bare names in bytes,
// ordered by name (name_order.h). One object is meant to be reused for many folders, so its
// buffers are allocated once. Any thread; one object is used by one thread at a time.

#include <dirent.h>

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <vector>

namespace sorvinta {

class FolderListing {
  public:
    // Reads the folder at `path`. Subfolders are the entries that are folders or symbolic links
    // to folders; files are the regular files and links to regular files. Anything else
    // (fifos, sockets, devices, dangling links, "." and "..") is neither. False if the folder
    // cannot be opened or read to its end; the listing is then empty. `stop`, when given, is
    // asked after every entry and before every look-up (from a few threads at once): once it
    // says true the read ends there, as a failed one.
    bool read(const QByteArray& path, const std::function<bool()>& stop = {});
    // The same for the folder `name` relative to the folder open as `atFd` ("." for that folder
    // itself; an absolute name or AT_FDCWD as with openat). `atFd` stays open. The kind of each
    // entry comes from the listing itself; only links and entries of an unknown kind cost a
    // look-up of their own.
    bool read(int atFd, const char* name, const std::function<bool()>& stop = {});
    // The same for the folder open as `folderFd` itself, read through that descriptor (its
    // place in the listing is shared: nobody else may read the folder's entries through it
    // meanwhile). `folderFd` stays open. Where the listing gave the kind of every entry but the
    // links, `mayBeFolders` (when given) is called once the entries are read and before the
    // links are looked up, on the calling thread, with the names that may be folders in order
    // of name: the folders and the links (a link to anything but a folder is no folder to
    // list). Then the folders can be listed while the links are looked up.
    bool readHandle(int folderFd, const std::function<bool()>& stop = {},
                    const std::function<void(std::vector<QByteArray>)>& mayBeFolders = {});

    // True if the listing holds a file of exactly this name (a regular file or a link to one).
    bool hasFile(QByteArrayView name) const;

    qsizetype folderCount() const { return qsizetype(folders_.size()); }
    qsizetype fileCount() const { return qsizetype(files_.size()); }

    // Bare names, valid until the next read(); i in 0..count-1, in order of name.
    QByteArrayView folder(qsizetype i) const { return view(folders_[size_t(i)]); }
    QByteArrayView file(qsizetype i) const { return view(files_[size_t(i)]); }

    // How many entries of unknown kind are looked up at once.
    static constexpr size_t kLookUpsAtOnce = 8;

  private:
    struct Name {
        qsizetype offset;  // in bytes_
        qsizetype size;
        size_t keyOffset;  // in keys_
        size_t keySize;
    };

    void clear();
    // Reads the folder open as `dir` to its end and closes it.
    bool readOpened(DIR* dir, const std::function<bool()>& stop,
                    const std::function<void(std::vector<QByteArray>)>& mayBeFolders = {});
    bool openAndRead(int atFd, const char* name, const std::function<bool()>& stop,
                     const std::function<void(std::vector<QByteArray>)>& mayBeFolders);
    bool before(const Name& a, const Name& b) const;
    // The kinds (DT_DIR, DT_REG or DT_UNKNOWN) of the entries named at `at` in `names`, looked
    // up relative to `fd`; empty if `stop` said so on the way.
    static std::vector<unsigned char> kindsOf(int fd, const QByteArray& names,
                                              const std::vector<qsizetype>& at,
                                              const std::function<bool()>& stop);
    void addName(const char* name, std::vector<Name>* to);
    void sortByName(std::vector<Name>* names) const;
    QByteArrayView view(const Name& n) const { return {bytes_.constData() + n.offset, n.size}; }

    QByteArray bytes_;            // every name read, one after another
    std::vector<char32_t> keys_;  // their sort keys, one after another
    std::vector<Name> folders_;
    std::vector<Name> files_;
};

}  // namespace sorvinta
