// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// An open regular file that a decoder reads through its descriptor only. The device opens each
// file once ("open"), checks it with fstat on that descriptor and hands it to the plugin that
// claims it; nothing opens the file again by name, so a file replaced or renamed after the
// check (a named pipe put in its place, say) cannot block or fool the decoder.

#include <cstdint>
#include <string>

namespace sound {

class SourceFile {
  public:
    SourceFile() = default;
    SourceFile(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    ~SourceFile() { reset(); }
    SourceFile(SourceFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
    SourceFile& operator=(SourceFile&& other) noexcept;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Opens `path` for reading without blocking on it, and keeps it only if fstat says it is a
    // regular file that is not empty; otherwise an invalid file and the reason in `error`. The
    // kernel is asked to read the file's start and end ahead (into its own cache, without
    // waiting), where a decoder's probe reads.
    static SourceFile openRegular(const std::string& path, std::string& error);

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    std::int64_t size() const { return size_; }  // as fstat gave it at open

    // pread that goes on after EINTR and short reads; returns the bytes read (fewer at the end
    // of the file) or -1 with errno set.
    long readAt(std::int64_t offset, void* buffer, std::size_t size) const;

    // Another descriptor of the same open file (a dup: no call reaches the file system), for a
    // reader other than the decoder; invalid if the system gives none.
    SourceFile duplicate() const;

    void reset();

  private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

}  // namespace sound
