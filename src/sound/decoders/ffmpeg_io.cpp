// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/decoders/ffmpeg_io.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sound {

namespace {

// Reads a file in blocks for the look at its structure: thousands of small chunk headers in a row
// cost a few reads, not one each, and headers far apart cost a small read each.
class BlockReader {
  public:
    BlockReader(ReadAhead& source, std::int64_t end) : source_(source), end_(end) {}

    // The `n` bytes at `offset` (n <= kBlock), or null if the file ends (or fails) before. The
    // pointer is good until the next call.
    const std::uint8_t* at(std::int64_t offset, std::size_t n) {
        if (offset < 0 || offset + std::int64_t(n) > end_) return nullptr;
        if (offset < start_ || offset + std::int64_t(n) > start_ + std::int64_t(filled_)) {
            start_ = offset;
            filled_ = 0;
            const std::size_t want = std::size_t(
                std::min<std::int64_t>(std::int64_t(std::max(n, kReadAhead)), end_ - offset));
            while (filled_ < want) {
                const long r =
                    source_.read(offset + std::int64_t(filled_), block_ + filled_, want - filled_);
                if (r <= 0) break;
                filled_ += std::size_t(r);
            }
            if (filled_ < n) return nullptr;
        }
        return block_ + (offset - start_);
    }

    static constexpr std::size_t kBlock = 64 * 1024;  // an Ogg page fits
    static constexpr std::size_t kReadAhead = 4096;

  private:
    ReadAhead& source_;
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

std::uint64_t le64(const std::uint8_t* p) {
    return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
}

using Patch = FfmpegInput::Patch;

Patch junkId(std::int64_t at) {
    return {at, 4, {'J', 'U', 'N', 'K'}};
}

// Each walk below looks at the file that starts at `begin` and, if it is of its kind, appends to
// `out` the patches that hide what the decoder does not need. The walks step from header to
// header as the demuxer does, so they cost one pass over the headers.

// RIFF WAVE: every chunk but "fmt ", "fact", "data" and "ds64" is renamed "JUNK".
void hideRiffChunks(BlockReader& reader, std::int64_t begin, std::int64_t end,
                    std::vector<Patch>& out) {
    const std::uint8_t* head = reader.at(begin, 12);
    if (!head || !is(head + 8, "WAVE")) return;
    const bool bigEndian = is(head, "RIFX");
    if (!bigEndian && !is(head, "RIFF") && !is(head, "RF64") && !is(head, "BW64")) return;
    std::int64_t dataSize64 = -1;  // from "ds64", for a "data" chunk whose size says 0xffffffff
    for (std::int64_t at = begin + 12;;) {
        const std::uint8_t* chunk = reader.at(at, 8);
        if (!chunk) break;
        std::int64_t size = bigEndian ? be32(chunk + 4) : le32(chunk + 4);
        if (is(chunk, "ds64")) {
            if (const std::uint8_t* ds = reader.at(at + 8, 16))
                dataSize64 = std::int64_t(le64(ds + 8) & 0x7fffffffffffffff);
        } else if (is(chunk, "data")) {
            if (size == 0xffffffff && dataSize64 >= 0) size = dataSize64;
        } else if (!is(chunk, "fmt ") && !is(chunk, "fact")) {
            out.push_back(junkId(at));
        }
        // Chunks are padded to an even length, as the wav demuxer expects.
        const std::int64_t next = at + 8 + size + (size & 1);
        if (next <= at || next >= end) break;
        at = next;
    }
}

// AIFF / AIFC: every chunk but those that describe the sound ("COMM", "SSND", "FVER", "CHAN",
// "wave", "APPL") is renamed "JUNK"; NAME, AUTH, ANNO, "(c) " and "ID3 " hold tags.
void hideAiffChunks(BlockReader& reader, std::int64_t begin, std::int64_t end,
                    std::vector<Patch>& out) {
    const std::uint8_t* head = reader.at(begin, 12);
    if (!head || !is(head, "FORM") || !(is(head + 8, "AIFF") || is(head + 8, "AIFC"))) return;
    for (std::int64_t at = begin + 12;;) {
        const std::uint8_t* chunk = reader.at(at, 8);
        if (!chunk) break;
        const std::int64_t size = be32(chunk + 4);
        if (!is(chunk, "COMM") && !is(chunk, "SSND") && !is(chunk, "FVER") && !is(chunk, "CHAN") &&
            !is(chunk, "wave") && !is(chunk, "APPL"))
            out.push_back(junkId(at));
        const std::int64_t next = at + 8 + size + (size & 1);
        if (next <= at || next >= end) break;
        at = next;
    }
}

// FLAC: every metadata block but STREAMINFO becomes PADDING, which the demuxer skips: a
// VORBIS_COMMENT block holds up to 16 MB of tags (parsed in quadratic time), a SEEKTABLE is
// not needed (a rewind starts again from the first byte).
void hideFlacBlocks(BlockReader& reader, std::int64_t begin, std::int64_t end,
                    std::vector<Patch>& out) {
    const std::uint8_t* head = reader.at(begin, 4);
    if (!head || !is(head, "fLaC")) return;
    for (std::int64_t at = begin + 4;;) {
        const std::uint8_t* block = reader.at(at, 4);
        if (!block) break;
        const bool last = block[0] & 0x80;
        if ((block[0] & 0x7f) != 0) out.push_back({at, 1, {std::uint8_t(last ? 0x81 : 0x01)}});
        const std::int64_t next =
            at + 4 + (std::int64_t(block[1]) << 16 | block[2] << 8 | block[3]);
        if (last || next >= end) break;
        at = next;
    }
}

// ASF (wma): the objects of the header that hold tags (extended content description, metadata,
// metadata library) and markers get a GUID the demuxer does not know, so that it skips them:
// each holds up to 65535 entries, parsed in quadratic time.
void hideAsfObjects(BlockReader& reader, std::int64_t begin, std::int64_t end,
                    std::vector<Patch>& out) {
    static constexpr std::uint8_t kHeader[16] = {0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11,
                                                 0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c};
    static constexpr std::uint8_t kData[16] = {0x36, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11,
                                               0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c};
    static constexpr std::uint8_t kExtension[16] = {0xb5, 0x03, 0xbf, 0x5f, 0x2e, 0xa9, 0xcf, 0x11,
                                                    0x8e, 0xe3, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
    static constexpr std::uint8_t kTags[][16] = {
        // extended content description
        {0x40, 0xa4, 0xd0, 0xd2, 0x07, 0xe3, 0xd2, 0x11, 0x97, 0xf0, 0x00, 0xa0, 0xc9, 0x5e, 0xa8,
         0x50},
        // metadata
        {0xea, 0xcb, 0xf8, 0xc5, 0xaf, 0x5b, 0x77, 0x48, 0x84, 0x67, 0xaa, 0x8c, 0x44, 0xfa, 0x4c,
         0xca},
        // metadata library
        {0x94, 0x1c, 0x23, 0x44, 0x98, 0x94, 0xd1, 0x49, 0xa1, 0x41, 0x1d, 0x13, 0x4e, 0x45, 0x70,
         0x54},
        // marker
        {0x01, 0xcd, 0x87, 0xf4, 0x51, 0xa9, 0xcf, 0x11, 0x8e, 0xe6, 0x00, 0xc0, 0x0c, 0x20, 0x53,
         0x65},
    };
    const std::uint8_t* head = reader.at(begin, 16);
    if (!head || std::memcmp(head, kHeader, 16) != 0) return;
    // The demuxer reads the objects of the header and those of the header extension as one
    // list, which ends at the data object.
    for (std::int64_t at = begin + 30;;) {
        const std::uint8_t* object = reader.at(at, 24);
        if (!object || std::memcmp(object, kData, 16) == 0) break;
        if (std::memcmp(object, kExtension, 16) == 0) {
            at += 46;  // its own header; its objects follow
            continue;
        }
        for (const auto& guid : kTags)
            if (std::memcmp(object, guid, 16) == 0)
                for (int i = 0; i < 16; i += 4) out.push_back({at + i, 4, {0, 0, 0, 0}});
        const std::uint64_t size = le64(object + 16);
        if (size < 24 || size >= std::uint64_t(end - at)) break;
        at += std::int64_t(size);
    }
}

// Ogg page checksum: CRC-32 with the polynomial 0x04c11db7, not reflected, starting at 0.
std::uint32_t oggCrc(const std::uint8_t* p, std::size_t n) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000) ? (r << 1) ^ 0x04c11db7 : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xff];
    return crc;
}

struct OggPage {
    std::int64_t at = 0;
    std::size_t header = 0;  // bytes before the data
    std::size_t size = 0;    // header and data
    std::uint32_t serial = 0;
    std::uint8_t flags = 0;  // 1: continues a packet, 2: first page of a stream
    std::uint8_t lacing[255] = {};
    std::size_t segments = 0;
};

bool readOggPage(BlockReader& reader, std::int64_t at, OggPage& page) {
    const std::uint8_t* h = reader.at(at, 27);
    if (!h || !is(h, "OggS") || h[4] != 0) return false;
    page.at = at;
    page.serial = le32(h + 14);
    page.flags = h[5];
    page.segments = h[26];
    const std::uint8_t* lacing = reader.at(at + 27, page.segments);
    if (!lacing) return false;
    std::memcpy(page.lacing, lacing, page.segments);
    page.header = 27 + page.segments;
    page.size = page.header;
    for (std::size_t i = 0; i < page.segments; ++i) page.size += page.lacing[i];
    return true;
}

// Ogg (Vorbis, Opus, FLAC, Speex): the comment packet of each stream that starts the file is
// shown with a count of 0 comments (and the pages of the count with the checksums that make
// them valid), so that the demuxer reads its vendor string and stops: it holds up to 2^32
// comments, parsed in quadratic time. False if a comment packet goes on beyond the first
// kMaxPages pages (16 MB, which the demuxer would hold in memory: no real file has one).
bool hideOggComments(BlockReader& reader, std::int64_t begin, std::int64_t,
                     std::vector<Patch>& out) {
    constexpr int kMaxPages = 256;
    struct Span {  // the bytes of a comment packet on one page
        std::int64_t at;
        std::size_t len;
        std::int64_t pageAt;
        std::size_t pageSize;
    };
    struct Stream {
        std::uint32_t serial;
        std::size_t skip;   // bytes before the vendor string's length
        const char* magic;  // what the comment packet starts with (null: anything)
        std::vector<Span> spans;
        std::size_t collected = 0;
        bool patched = false;  // or found to need no patch
        bool ended = false;    // the comment packet ended
    };
    std::vector<Stream> streams;
    // Where byte `k` of a stream's comment packet lies (k < collected).
    auto locate = [](const Stream& s, std::size_t k) -> std::pair<std::int64_t, const Span*> {
        for (const Span& sp : s.spans) {
            if (k < sp.len) return {sp.at + std::int64_t(k), &sp};
            k -= sp.len;
        }
        return {-1, nullptr};
    };
    auto byteAt = [&](const Stream& s, std::size_t k) {
        const std::uint8_t* b = reader.at(locate(s, k).first, 1);
        return b ? *b : std::uint8_t(0);
    };
    auto allEnded = [&streams] {
        return std::all_of(streams.begin(), streams.end(), [](const Stream& s) { return s.ended; });
    };
    // Sets the count of `s` to 0 once its bytes are in view; false on a read error.
    auto patch = [&](Stream& s) {
        if (s.collected < s.skip + 4) return true;
        std::uint32_t vendor = 0;
        for (int i = 3; i >= 0; --i) vendor = vendor << 8 | byteAt(s, s.skip + std::size_t(i));
        const std::uint64_t countAt = s.skip + 4 + std::uint64_t(vendor);
        if (s.collected < countAt + 4) return true;
        s.patched = true;
        bool magic = true;
        if (s.magic) {
            for (std::size_t i = 0; s.magic[i]; ++i)
                magic = magic && byteAt(s, i) == std::uint8_t(s.magic[i]);
        } else if (s.skip == 4) {
            magic = (byteAt(s, 0) & 0x7f) == 4;  // FLAC: a VORBIS_COMMENT block
        }
        if (!magic) return true;
        std::vector<std::pair<std::int64_t, const Span*>> bytes;
        for (std::size_t i = 0; i < 4; ++i) bytes.push_back(locate(s, std::size_t(countAt) + i));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const Span* span = bytes[i].second;
            if (i > 0 && bytes[i - 1].second == span) continue;
            const std::uint8_t* pageBytes = reader.at(span->pageAt, span->pageSize);
            if (!pageBytes) return false;
            std::vector<std::uint8_t> copy(pageBytes, pageBytes + span->pageSize);
            for (const auto& [offset, sp] : bytes)
                if (sp == span) copy[std::size_t(offset - span->pageAt)] = 0;
            std::memset(copy.data() + 22, 0, 4);
            const std::uint32_t crc = oggCrc(copy.data(), copy.size());
            out.push_back({span->pageAt + 22,
                           4,
                           {std::uint8_t(crc), std::uint8_t(crc >> 8), std::uint8_t(crc >> 16),
                            std::uint8_t(crc >> 24)}});
        }
        for (const auto& [offset, sp] : bytes) out.push_back({offset, 1, {0}});
        return true;
    };

    const auto page = std::make_unique<OggPage>();
    std::int64_t at = begin;
    int n = 0;
    for (; n < kMaxPages && readOggPage(reader, at, *page); ++n, at += page->size) {
        const std::int64_t data = at + std::int64_t(page->header);
        if (page->flags & 2) {
            const std::uint8_t* id = reader.at(data, 8);
            if (!id) continue;
            if (std::memcmp(id, "\x01vorbis", 7) == 0)
                streams.push_back({page->serial, 7, "\x03vorbis", {}});
            else if (std::memcmp(id, "OpusHead", 8) == 0)
                streams.push_back({page->serial, 8, "OpusTags", {}});
            else if (std::memcmp(id, "\177FLAC", 5) == 0)
                streams.push_back({page->serial, 4, nullptr, {}});
            else if (std::memcmp(id, "Speex   ", 8) == 0)
                streams.push_back({page->serial, 0, nullptr, {}});
            continue;
        }
        Stream* s = nullptr;
        for (Stream& candidate : streams)
            if (candidate.serial == page->serial && !candidate.ended) s = &candidate;
        if (!s) {
            if (allEnded()) break;  // the first pages of all streams come first
            continue;
        }
        // The packet's bytes on this page, up to its end (a segment shorter than 255).
        std::size_t len = 0;
        for (std::size_t i = 0; i < page->segments && !s->ended; ++i) {
            len += page->lacing[i];
            s->ended = page->lacing[i] < 255;
        }
        s->spans.push_back({data, len, at, page->size});
        s->collected += len;
        if (!s->patched && !patch(*s)) return false;
        if (allEnded()) break;
    }
    return n < kMaxPages || allEnded();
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

bool FfmpegInput::attach(int fd, std::int64_t size, std::string& error) {
    begin_ = 0;
    end_ = size;
    pos_ = 0;
    patches_.clear();
    source_ = ReadAhead::overDescriptor(fd, size, error);
    if (!source_) return false;
    auto reader = std::make_unique<BlockReader>(*source_, end_);
    // FFmpeg reads tags that follow each other as one; so does this.
    while (const std::uint8_t* head = reader->at(begin_, 10)) {
        const std::int64_t length = id3v2Length(head, 10);
        if (length == 0) break;
        begin_ = std::min(begin_ + length, end_);
    }
    for (auto walk : {hideRiffChunks, hideAiffChunks, hideFlacBlocks, hideAsfObjects})
        walk(*reader, begin_, end_, patches_);
    const bool oggOk = hideOggComments(*reader, begin_, end_, patches_);
    std::sort(patches_.begin(), patches_.end(),
              [](const Patch& a, const Patch& b) { return a.at < b.at; });
    if (!oggOk) {
        error = "an Ogg comment packet of more than 16 MB";
        return false;
    }
    if (patches_.size() > kMaxPatches) {
        error = "more than " + std::to_string(kMaxPatches) + " tag chunks";
        return false;
    }
    return true;
}

void FfmpegInput::applyPatches(std::int64_t at, std::uint8_t* buf, std::size_t len) const {
    const auto first =
        std::lower_bound(patches_.begin(), patches_.end(), at - 3,
                         [](const Patch& p, std::int64_t offset) { return p.at < offset; });
    for (auto it = first; it != patches_.end() && it->at < at + std::int64_t(len); ++it) {
        for (std::int64_t i = 0; i < it->len; ++i) {
            const std::int64_t o = it->at + i - at;
            if (o >= 0 && o < std::int64_t(len)) buf[o] = it->bytes[i];
        }
    }
}

int FfmpegInput::read(void* opaque, std::uint8_t* buf, int len) {
    auto* in = static_cast<FfmpegInput*>(opaque);
    const std::int64_t left = in->size() - in->pos_;
    if (left <= 0 || len <= 0) return AVERROR_EOF;
    const std::size_t want = std::size_t(std::min<std::int64_t>(len, left));
    const std::int64_t at = in->begin_ + in->pos_;
    const long n = in->source_->read(at, buf, want);
    if (n > 0) {
        in->applyPatches(at, buf, std::size_t(n));
        in->pos_ += n;
        return int(n);
    }
    if (n == 0) return AVERROR_EOF;  // the file got shorter since "open"
    return AVERROR(-n);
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

}  // namespace sound
