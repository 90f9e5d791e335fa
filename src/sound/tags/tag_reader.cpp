// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/tags/tag_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sound/tags/tag_formats.h"
#include "sound/tags/tag_source.h"

namespace sorvinta::tags {

TrackTags readTrackTags(TagSource& source) {
    TrackTags tags;
    if (readRiff(source, tags) || readAsf(source, tags)) return tags;
    const std::string_view head = source.view(0, 4);
    if (head == "MThd") return tags;  // MIDI: no tags of its own
    readId3v2(source, 0, tags);
    if (tags.complete()) return tags;

    // The tags at the end, found from the last byte backwards in whatever order they were
    // appended; read best first: ID3v2, APE, ID3v1 (30 bytes of 8-bit text a field).
    std::uint64_t end = source.size();
    std::uint64_t id3v2 = 0, apeEnd = 0, id3v1 = 0;
    bool haveId3v2 = false, haveApe = false, haveId3v1 = false;
    for (int i = 0; i < 3; ++i) {
        if (const std::uint64_t start = apeTagStart(source, end); !haveApe && start != end) {
            haveApe = true;
            apeEnd = end;
            end = start;
        } else if (!haveId3v1 && hasId3v1(source, end)) {
            haveId3v1 = true;
            id3v1 = end - 128;
            end = id3v1;
        } else if (const std::uint64_t at = id3v2FooterStart(source, end);
                   !haveId3v2 && at != end) {
            haveId3v2 = true;
            id3v2 = at;
            end = at;
        } else {
            break;
        }
    }
    if (haveId3v2) readId3v2(source, id3v2, tags);
    if (haveApe) readApe(source, apeEnd, tags);
    if (haveId3v1) readId3v1(source, id3v1, tags);
    return tags;
}

TrackTags readTrackTags(const sound::SourceFile& file) {
    if (!file.valid() || file.size() <= 0) return {};
    TagSource source(
        [&file](std::uint64_t offset, char* into, std::size_t bytes) -> std::int64_t {
            return file.readAt(std::int64_t(offset), into, bytes);
        },
        std::uint64_t(file.size()));
    return readTrackTags(source);
}

TrackTags readTrackTags(const std::string& path) {
    // Non-blocking: opening a FIFO nobody writes to must not wait (it is refused below).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    struct stat st {};
    TrackTags tags;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        TagSource source(
            [fd](std::uint64_t offset, char* into, std::size_t bytes) -> std::int64_t {
                for (;;) {
                    const ssize_t n = ::pread(fd, into, bytes, off_t(offset));
                    if (n >= 0 || errno != EINTR) return n;
                }
            },
            std::uint64_t(st.st_size));
        tags = readTrackTags(source);
    }
    ::close(fd);
    return tags;
}

}  // namespace sorvinta::tags
