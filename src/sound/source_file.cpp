// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sound {

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.fd_;
        size_ = other.size_;
        other.fd_ = -1;
    }
    return *this;
}

namespace {

// What a decoder's probe reads of a file's start and end: the tags and headers before the
// sound, the first frames, and the tags some formats keep at the end (mp3's ID3v1 and APE).
constexpr off_t kHead = 256 * 1024;
constexpr off_t kTail = 32 * 1024;

// Tells the kernel that the file's start and end are wanted soon. It reads them into its page
// cache at once, side by side, without waiting: on a share where every call waits, the probe's
// reads, one after another, then find their bytes there or on the way, instead of each waiting
// for a round trip of its own. Nothing is held by the program; on a local disk it is the read
// the kernel would make for the first read anyway.
void askForTheEnds(int fd, off_t size) {
    // The kernel reads ahead at most its read-ahead window (often 128 KiB) for one call: the
    // ranges go in pieces no larger.
    constexpr off_t kPiece = 64 * 1024;
    const auto ask = [&](off_t from, off_t to) {
        for (off_t at = from; at < to; at += kPiece)
            ::posix_fadvise(fd, at, std::min(kPiece, to - at), POSIX_FADV_WILLNEED);
    };
    ask(0, std::min(size, kHead));
    if (size > kHead) ask(std::max(kHead, size - kTail), size);
}

}  // namespace

SourceFile SourceFile::openRegular(const std::string& path, std::string& error) {
    // O_NONBLOCK: opening a named pipe with no writer would otherwise wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return {};
    }
    SourceFile file(fd, 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return {};
    }
    if (st.st_size == 0) {
        error = "empty file";
        return {};
    }
    // A regular file never blocks; reads go on in blocking mode so that they are plain.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.size_ = st.st_size;
    askForTheEnds(fd, st.st_size);
    return file;
}

long SourceFile::readAt(std::int64_t offset, void* buffer, std::size_t size) const {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, out + done, size - done, off_t(offset) + off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += std::size_t(n);
    }
    return long(done);
}

SourceFile SourceFile::duplicate() const {
    if (fd_ < 0) return {};
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? SourceFile() : SourceFile(fd, size_);
}

void SourceFile::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

}  // namespace sound
