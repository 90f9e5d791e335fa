#pragma once
// A folder tree in a fresh temporary folder, built from byte names, for the library tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <filesystem>
#include <string>

class TempTree {
  public:
    TempTree() {
        const QByteArray tmp =
            qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
        std::string pattern = (tmp + "/sorvinta-library-XXXXXX").toStdString();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = QByteArray::fromStdString(pattern);
    }
    // Removed by bytes: names that are not UTF-8 defeat QString-based removal.
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_.toStdString(), ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root as the scan takes it.
    QByteArray root() const { return root_; }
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
    QByteArray root_;
};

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
