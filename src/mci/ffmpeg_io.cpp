#include "ffmpeg_io.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace mci {

namespace {

// Reads a file in blocks for the look at its structure: thousands of chunk headers in a row cost
// a few reads, not one each.
class BlockReader {
  public:
    BlockReader(int fd, std::int64_t end) : fd_(fd), end_(end) {}

    // The `n` bytes at `offset` (n <= kBlock), or null if the file ends (or fails) before.
    const std::uint8_t* at(std::int64_t offset, std::size_t n) {
        if (offset < 0 || offset + std::int64_t(n) > end_) return nullptr;
        if (offset < start_ || offset + std::int64_t(n) > start_ + std::int64_t(filled_)) {
            start_ = offset;
            filled_ = 0;
            const std::size_t want = std::size_t(std::min<std::int64_t>(kBlock, end_ - offset));
            while (filled_ < want) {
                const ssize_t r = ::pread(fd_, block_ + filled_, want - filled_,
                                          off_t(offset + std::int64_t(filled_)));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                filled_ += std::size_t(r);
            }
            if (filled_ < n) return nullptr;
        }
        return block_ + (offset - start_);
    }

    static constexpr std::size_t kBlock = 64 * 1024;

  private:
    int fd_;
    std::int64_t end_;
    std::int64_t start_ = 0;
    std::size_t filled_ = 0;
    std::uint8_t block_[kBlock];
};

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 |
           std::uint32_t(p[0]) << 24;
}
bool is(const std::uint8_t* p, const char (&id)[5]) {
    return std::memcmp(p, id, 4) == 0;
}

// Appends to `hidden` the offsets of the ids of the chunks of the RIFF WAVE file that starts at
// `begin` (nothing if it is not one) which the decoder does not need.
void findRiffChunksToHide(BlockReader& reader, std::int64_t begin, std::int64_t end,
                          std::vector<std::int64_t>& hidden) {
    const std::uint8_t* head = reader.at(begin, 12);
    if (!head || !is(head + 8, "WAVE")) return;
    const bool big_endian = is(head, "RIFX");
    if (!big_endian && !is(head, "RIFF") && !is(head, "RF64") && !is(head, "BW64")) return;
    std::int64_t data_size64 = -1;  // from "ds64", for a "data" chunk whose size says 0xffffffff
    for (std::int64_t at = begin + 12;;) {
        const std::uint8_t* chunk = reader.at(at, 8);
        if (!chunk) break;
        std::int64_t size = big_endian ? be32(chunk + 4) : le32(chunk + 4);
        if (is(chunk, "ds64")) {
            if (const std::uint8_t* ds = reader.at(at + 8, 16))
                data_size64 = std::int64_t(le32(ds + 8)) | std::int64_t(le32(ds + 12)) << 32;
        } else if (is(chunk, "data")) {
            if (size == 0xffffffff && data_size64 >= 0) size = data_size64;
        } else if (!is(chunk, "fmt ") && !is(chunk, "fact")) {
            hidden.push_back(at);
        }
        // Chunks are padded to an even length, as the wav demuxer expects.
        const std::int64_t next = at + 8 + size + (size & 1);
        if (next <= at || next >= end) break;
        at = next;
    }
}

}  // namespace

std::int64_t id3v2Length(const std::uint8_t* head, std::size_t len) {
    if (len < 10 || std::memcmp(head, "ID3", 3) != 0) return 0;
    if (head[3] < 2 || head[3] > 4 || head[4] == 0xff) return 0;
    std::int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (head[i] & 0x80) return 0;  // not syncsafe: not a tag FFmpeg would read either
        size = size << 7 | head[i];
    }
    const bool footer = head[3] == 4 && (head[5] & 0x10);
    return 10 + size + (footer ? 10 : 0);
}

void FfmpegInput::attach(int fd, std::int64_t size) {
    fd_ = fd;
    begin_ = 0;
    end_ = size;
    pos_ = 0;
    hidden_.clear();
    auto reader = std::make_unique<BlockReader>(fd, end_);
    // FFmpeg reads tags that follow each other as one; so does this.
    while (const std::uint8_t* head = reader->at(begin_, 10)) {
        const std::int64_t length = id3v2Length(head, 10);
        if (length == 0) break;
        begin_ = std::min(begin_ + length, end_);
    }
    findRiffChunksToHide(*reader, begin_, end_, hidden_);
}

void FfmpegInput::maskHidden(std::int64_t at, std::uint8_t* buf, std::size_t len) const {
    static constexpr char kJunk[] = "JUNK";
    auto it = std::lower_bound(hidden_.begin(), hidden_.end(), at - 3);
    for (; it != hidden_.end() && *it < at + std::int64_t(len); ++it) {
        for (std::int64_t i = 0; i < 4; ++i) {
            const std::int64_t o = *it + i - at;
            if (o >= 0 && o < std::int64_t(len)) buf[o] = std::uint8_t(kJunk[i]);
        }
    }
}

int FfmpegInput::read(void* opaque, std::uint8_t* buf, int len) {
    auto* in = static_cast<FfmpegInput*>(opaque);
    const std::int64_t left = in->size() - in->pos_;
    if (left <= 0 || len <= 0) return AVERROR_EOF;
    const std::size_t want = std::size_t(std::min<std::int64_t>(len, left));
    const std::int64_t at = in->begin_ + in->pos_;
    for (;;) {
        const ssize_t n = ::pread(in->fd_, buf, want, off_t(at));
        if (n > 0) {
            in->maskHidden(at, buf, std::size_t(n));
            in->pos_ += n;
            return int(n);
        }
        if (n == 0) return AVERROR_EOF;  // the file got shorter since "open"
        if (errno != EINTR) return AVERROR(errno);
    }
}

std::int64_t FfmpegInput::seek(void* opaque, std::int64_t offset, int whence) {
    auto* in = static_cast<FfmpegInput*>(opaque);
    if (whence & AVSEEK_SIZE) return in->size();
    std::int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = in->pos_ + offset;
            break;
        case SEEK_END:
            to = in->size() + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    in->pos_ = to;
    return to;
}

}  // namespace mci
