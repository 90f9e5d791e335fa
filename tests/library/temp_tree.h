// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A folder tree in a fresh temporary folder (the test kit's), built from byte names, for the
// library tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <string>

#include "testkit/temp_dir.h"

class TempTree {
  public:
    TempTree() { EXPECT_FALSE(dir_.path().empty()); }

    // The root as the scan takes it.
    QByteArray root() const { return QByteArray::fromStdString(dir_.path().string()); }
    QByteArray at(const QByteArray& rel) const { return root() + "/" + rel; }

    void folder(const QByteArray& rel) const {
        ASSERT_EQ(::mkdir(at(rel).constData(), 0755), 0) << rel.constData();
    }
    void file(const QByteArray& rel, const QByteArray& content = {}) const {
        const int fd = ::open(at(rel).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << rel.constData();
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }
    void link(const QByteArray& target, const QByteArray& rel) const {
        ASSERT_EQ(::symlink(target.constData(), at(rel).constData()), 0) << rel.constData();
    }

  private:
    testkit::TempDir dir_{"sorvinta-library"};  // removed by bytes, whatever the names inside
};

// Every entry of the tree's root folder by name, hidden files included.
inline QStringList contents(const TempTree& t) {
    return QDir(QFile::decodeName(t.root()))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// The bytes of the file at `path`; empty if it cannot be read.
inline QByteArray readFile(const QByteArray& path) {
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0) return out;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(fd);
    return out;
}
