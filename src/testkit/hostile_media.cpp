// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testkit/hostile_media.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "testkit/media_fixtures.h"

namespace testkit::hostile {

namespace {

// Appends the low 16 bits of `v`, low byte first, so 0x0102 becomes 02 01. Higher bits are dropped
// without notice; le32 builds on this by passing its low half and then its high half.
void le16(std::string& s, std::uint32_t v) {
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
void le32(std::string& s, std::uint32_t v) {
    le16(s, v & 0xffff);
    le16(s, v >> 16);
}
// Appends high byte first, the order of AIFF sizes and of ID3v2.3 frame sizes, where le32 serves
// the RIFF, ASF and Ogg fields.
void be32(std::string& s, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) s += char((v >> shift) & 0xff);
}
// Overwrites four bytes in place, for sizes and checksums that are known only once the rest is
// built. The string is not grown: `at + 3` must already lie inside it.
void setLe32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xff);
}
void setBe32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}
std::uint64_t getLe(const std::string& s, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    // Starts at the last byte and shifts upward, so 10 02 reads as 0x0210. The cast to an unsigned
    // byte keeps a char of 0x80 or more from spreading its sign over the higher bits.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + i]);
    return v;
}

// `id` must have at least four characters. The size field counts the body alone, not the pad byte
// that brings an odd body to an even length: the body "v" gives a size of 1 and ten bytes in all.
std::string chunk(const char* id, const std::string& body) {
    std::string c(id, 4);
    le32(c, std::uint32_t(body.size()));
    c += body;
    if (body.size() & 1) c += '\0';
    return c;
}

std::string riff(const std::string& chunks) {
    std::string file = "RIFF";
    // The 4 is for "WAVE", which the RIFF size includes; "RIFF" and the size field itself are left
    // out, so the file is 8 bytes longer than the value.
    le32(file, std::uint32_t(4 + chunks.size()));
    return file + "WAVE" + chunks;
}

// The header's values go in unchecked, so a caller can build one that contradicts itself. A
// `block_align` of 0 means derive it: 2 channels of 16 bits give 4. The byte rate is multiplied in
// 64 bits and then cut to its 32-bit field.
std::string fmtChunk(const WavHeader& h) {
    const std::uint16_t align =
        h.block_align ? h.block_align : std::uint16_t(h.channels * h.bits / 8);
    std::string fmt;
    le16(fmt, h.formatTag);
    le16(fmt, h.channels);
    le32(fmt, h.rate);
    le32(fmt, std::uint32_t(std::uint64_t(h.rate) * align));
    le16(fmt, align);
    le16(fmt, h.bits);
    return chunk("fmt ", fmt);
}

// A quiet 441 Hz tone at 44100 Hz stereo, 16-bit, as bytes.
std::string tone(std::size_t bytes) {
    std::string data;
    data.reserve(bytes + 4);
    for (std::size_t i = 0; data.size() < bytes; ++i) {
        // `i` counts single samples and `i / 2` stereo frames, so left and right get the same
        // value. The step 0.0628 is about 2π · 441 / 44100, one period in 100 frames.
        const auto v = std::uint16_t(std::int16_t(4000 * std::sin(double(i / 2) * 0.0628)));
        le16(data, v);
    }
    // Samples are two bytes, so an odd request overshoots by one: 5 bytes asked gives 6 and is cut
    // back here.
    data.resize(bytes);
    return data;
}

std::string oneSecond() {
    return chunk("data", tone(44100 * 4));
}

// Seven bits go in each byte and the top bit stays clear, as ID3v2 sizes require: 200 becomes 00
// 00 01 48. Values of 28 bits fit; higher bits are lost.
std::string syncsafe(std::uint32_t v) {
    std::string s;
    for (int shift : {21, 14, 7, 0}) s += char((v >> shift) & 0x7f);
    return s;
}

// One page taken apart. `lacing` holds one length byte per segment and their sum is the size of
// `data`. The sequence number and checksum are not kept, because oggPageBytes writes both anew.
struct OggPage {
    std::uint8_t flags;
    std::uint64_t granule;
    std::uint32_t serial;
    std::string lacing, data;
};

// Works from the high bit down, starts at zero and inverts nothing at the end, unlike the CRC-32
// of zlib. The page must be passed with its checksum field zero.
std::uint32_t oggCrc(const std::string& page) {
    std::uint32_t crc = 0;
    for (unsigned char byte : page) {
        crc ^= std::uint32_t(byte) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04c11db7 : crc << 1;
    }
    return crc;
}

std::string oggPageBytes(const OggPage& p, std::uint32_t sequence) {
    std::string s = "OggS";
    s += '\0';
    s += char(p.flags);
    for (int i = 0; i < 8; ++i) s += char((p.granule >> (8 * i)) & 0xff);
    le32(s, p.serial);
    le32(s, sequence);
    le32(s, 0);  // checksum, set below
    // The segment count is a single byte, so a page can carry at most 255 lacing values; callers
    // must split before that.
    s += char(p.lacing.size());
    s += p.lacing + p.data;
    // Offset 22 is the checksum field: 4 bytes of "OggS", 1 version, 1 flags, 8 granule, 4 serial
    // and 4 sequence come before it.
    setLe32(s, 22, oggCrc(s));
    return s;
}

}  // namespace

bool writeTone(const std::filesystem::path& path, const std::string& format, double seconds,
               std::string& error) {
    using testkit::Encoding;
    // These four encodings are left to the general fixtures; the formats below go through ffmpeg,
    // where `format` also serves as the muxer name.
    for (Encoding e : {Encoding::Wav, Encoding::Wma, Encoding::Mp3, Encoding::Mp2})
        if (format == testkit::suffixOf(e)) return testkit::writeTone(path, e, seconds, error);
    const char* codec = format == "flac"   ? "flac"
                        : format == "aiff" ? "pcm_s16be"
                        : format == "ogg"  ? "libvorbis"
                                           : nullptr;
    if (!codec) {
        error = "no such format: " + format;
        return false;
    }
    const std::string tone =
        "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds) + ",volume=0.5";
    return runTool({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                    "-i", tone, "-ac", "2", "-c:a", codec, "-f", format, path.string()},
                   error);
}

std::string wav(const WavHeader& header, std::size_t dataBytes) {
    return riff(fmtChunk(header) + chunk("data", tone(dataBytes)));
}

// The LIST is put together by hand because chunk() would write its true size, 18 bytes (INFO, then
// INAM with a size and 6 bytes). Just this one size is replaced by `claimed`; the outer RIFF size
// still matches the bytes present.
std::string wavWithHugeList(std::uint32_t claimed, bool beforeData) {
    std::string list = "LIST";
    le32(list, claimed);
    list += "INFOINAM";
    le32(list, 6);
    // The explicit length keeps the closing NUL, which conversion from a plain literal would drop.
    list += std::string("title\0", 6);
    const std::string fmt = fmtChunk({});
    return riff(beforeData ? fmt + list + oneSecond() : fmt + oneSecond() + list);
}

std::string wavWithChunks(std::size_t count) {
    std::string chunks;
    // An empty chunk is its 8-byte header with no padding, so this reserves the exact size.
    chunks.reserve(count * 8);
    for (std::size_t i = 0; i < count; ++i) chunks += chunk("JUNK", {});
    return riff(fmtChunk({}) + chunks + oneSecond());
}

std::string wavWithCues(std::size_t cues) {
    std::string cue;
    le32(cue, std::uint32_t(cues));
    for (std::size_t i = 0; i < cues; ++i) {
        // Ids run down while the sample offsets run up: three cues get ids 3, 2, 1 at offsets 0,
        // 1, 2, so the two orders are opposite.
        le32(cue, std::uint32_t(cues - i));  // id
        le32(cue, 0);                        // position
        cue += "data";
        le32(cue, 0);
        le32(cue, 0);
        le32(cue, std::uint32_t(i));  // sample offset
    }
    return riff(fmtChunk({}) + oneSecond() + chunk("cue ", cue));
}

std::string id3v2TxxxTag(std::size_t frames) {
    std::string body;
    for (std::size_t i = 0; i < frames; ++i) {
        // An encoding byte of 0, the description, a NUL and the value: "d0" with "v" makes 5
        // bytes. The number makes each description different, so no frame repeats another's key.
        const std::string content = std::string(1, '\0') + "d" + std::to_string(i) + '\0' + "v";
        body += "TXXX";
        be32(body, std::uint32_t(content.size()));
        body += std::string(2, '\0');  // flags
        body += content;
    }
    // The length 6 is given because the literal contains zero bytes. The tag size is syncsafe
    // although the version 3 frame sizes above are plain, and it leaves out the 10-byte header.
    return std::string("ID3\x03\x00\x00", 6) + syncsafe(std::uint32_t(body.size())) + body;
}

// Removes one leading tag and returns data without one unchanged. The size bytes 00 00 01 48 mean
// 200, so 210 bytes go, header included.
std::string withoutId3v2(const std::string& base) {
    if (base.size() < 10 || base.compare(0, 3, "ID3") != 0) return base;
    std::size_t size = 0;
    for (int i = 6; i < 10; ++i) size = size << 7 | (std::uint8_t(base[i]) & 0x7f);
    // A tag may claim more than the data holds; the limit makes the result empty then, where
    // substr would throw for a start beyond the end.
    return base.substr(std::min(base.size(), 10 + size));
}

std::string aiffWithId3Chunk(const std::string& baseAiff, std::size_t frames) {
    if (baseAiff.size() < 12 || baseAiff.compare(0, 4, "FORM") != 0) return baseAiff;
    const std::string tag = id3v2TxxxTag(frames);
    std::string file = baseAiff + "ID3 ";
    be32(file, std::uint32_t(tag.size()));
    file += tag;
    if (tag.size() & 1) file += '\0';
    // Written last, since the FORM size covers the appended chunk and its pad byte, but not its
    // own 8-byte header.
    setBe32(file, 4, std::uint32_t(file.size() - 8));
    return file;
}

std::string flacWithComments(const std::string& baseFlac, std::size_t comments) {
    if (baseFlac.size() < 42 || baseFlac.compare(0, 4, "fLaC") != 0) return baseFlac;
    std::string block;
    le32(block, 6);
    block += "vendor";
    le32(block, std::uint32_t(comments));
    for (std::size_t i = 0; i < comments; ++i) {
        const std::string c = "K" + std::to_string(i) + "=v";
        le32(block, std::uint32_t(c.size()));
        block += c;
    }
    // A FLAC block length has 24 bits. A longer block is cut to fit, possibly in the middle of a
    // comment, while the count written above still names all of them.
    block.resize(std::min<std::size_t>(block.size(), 0xffffff));
    std::string file = baseFlac.substr(0, 42);  // "fLaC" and STREAMINFO
    // The top bit marks the last metadata block. If STREAMINFO carried it, it moves to the new
    // block, as a reader would otherwise take the comments for audio.
    const bool streaminfoLast = file[4] & 0x80;
    file[4] = char(file[4] & 0x7f);
    file += char(4 | (streaminfoLast ? 0x80 : 0));  // VORBIS_COMMENT
    for (int shift : {16, 8, 0}) file += char((block.size() >> shift) & 0xff);
    return file + block + baseFlac.substr(42);
}

std::string asfWithDescriptors(const std::string& baseWma, std::size_t descriptors) {
    static const char kEcd[] = "\x40\xa4\xd0\xd2\x07\xe3\xd2\x11\x97\xf0\x00\xa0\xc9\x5e\xa8\x50";
    if (baseWma.size() < 30) return baseWma;
    auto utf16 = [](const std::string& ascii) {
        std::string s;
        for (char c : ascii) s += std::string{c, '\0'};
        return s + std::string(2, '\0');
    };
    const std::uint32_t count = std::uint32_t(std::min<std::size_t>(descriptors, 65535));
    std::string object(kEcd, 16);
    object += std::string(8, '\0');  // size, set below
    le16(object, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name = utf16("k" + std::to_string(i)), value = utf16("v");
        le16(object, std::uint32_t(name.size()));
        object += name;
        le16(object, 0);  // a Unicode string
        le16(object, std::uint32_t(value.size()));
        object += value;
    }
    setLe32(object, 16, std::uint32_t(object.size()));
    return asfWithHeaderObject(baseWma, object);
}

std::string asfWithCodecDataClaim(const std::string& baseWma, std::uint32_t claimed) {
    static const char kStreamProperties[] =
        "\x91\x07\xdc\xb7\xb7\xa9\xcf\x11\x8e\xe6\x00\xc0\x0c\x20\x53\x65";
    static const char kAudioMedia[] =
        "\x40\x9e\x69\xf8\x4d\x5b\xcf\x11\xa8\xfd\x00\x80\x5f\x5c\x44\x2b";
    std::string object(kStreamProperties, 16);
    object += std::string(8, '\0');  // size, set below
    object += std::string(kAudioMedia, 16);
    object += std::string(16, '\0');  // error correction type: none
    object += std::string(8, '\0');   // time offset
    le32(object, claimed);            // type-specific data: a WAVEFORMATEX
    le32(object, 0);                  // error correction data
    le16(object, 2);                  // stream number 2 (the tone is stream 1)
    le32(object, 0);
    le16(object, 0x0165);  // a format tag whose codec data is the rest of the type-specific data
    le16(object, 16);      // bits per sample
    object += std::string(64, '\0');  // the little of that data that is there
    setLe32(object, 16, std::uint32_t(object.size()));
    return asfWithHeaderObject(baseWma, object);
}

std::string asfWithHeaderObject(const std::string& baseWma, const std::string& object) {
    if (baseWma.size() < 30) return baseWma;
    std::string file = baseWma.substr(0, 30) + object + baseWma.substr(30);
    // The header object's size and number of objects.
    const std::uint64_t headerSize = getLe(baseWma, 16, 8) + object.size();
    for (int i = 0; i < 8; ++i) file[16 + i] = char((headerSize >> (8 * i)) & 0xff);
    setLe32(file, 24, std::uint32_t(getLe(baseWma, 24, 4) + 1));
    return file;
}

}  // namespace testkit::hostile

namespace testkit::hostile {

// Splits the file into pages, joins their segments into packets, replaces the comment packet and
// lays it out again with the setup packet. The audio pages keep their data and granules but get
// new sequence numbers and checksums, as the number of header pages may change. A file without
// three complete header packets, or not Vorbis, comes back unchanged.
std::string oggWithComments(const std::string& baseOgg, std::size_t comments,
                            std::size_t value_bytes) {
    // The pages of the file, and its first three packets (identification, comments, setup),
    // which end on a page of their own before the audio.
    std::vector<OggPage> pages;
    for (std::size_t at = 0; at + 27 <= baseOgg.size() && baseOgg.compare(at, 4, "OggS") == 0;) {
        OggPage p{std::uint8_t(baseOgg[at + 5]),
                  getLe(baseOgg, at + 6, 8),
                  std::uint32_t(getLe(baseOgg, at + 14, 4)),
                  {},
                  {}};
        const std::size_t segments = std::uint8_t(baseOgg[at + 26]);
        p.lacing = baseOgg.substr(at + 27, segments);
        std::size_t size = 0;
        for (unsigned char l : p.lacing) size += l;
        p.data = baseOgg.substr(at + 27 + segments, size);
        at += 27 + segments + size;
        pages.push_back(std::move(p));
    }
    // The last entry is always the packet still being filled. A segment under 255 bytes ends it
    // and opens the next, so more than three entries means three complete packets.
    std::vector<std::string> packets(1);
    std::size_t audioPage = 0;
    for (std::size_t i = 0; i < pages.size() && audioPage == 0; ++i) {
        std::size_t o = 0;
        for (unsigned char l : pages[i].lacing) {
            packets.back() += pages[i].data.substr(o, l);
            o += l;
            if (l < 255) packets.emplace_back();
        }
        // The audio starts on the page after the one that ends the third packet. The index is at
        // least 1, which leaves 0 free to mean not found.
        if (packets.size() > 3) audioPage = i + 1;
    }
    if (audioPage == 0 || packets[0].rfind("\x01vorbis", 0) != 0) return baseOgg;

    std::string comment = "\x03vorbis";
    le32(comment, 6);
    comment += "vendor";
    le32(comment, std::uint32_t(comments));
    for (std::size_t i = 0; i < comments; ++i) {
        const std::string text = "K" + std::to_string(i) + "=" + std::string(value_bytes, 'v');
        le32(comment, std::uint32_t(text.size()));
        comment += text;
    }
    comment += '\x01';  // framing bit

    std::string file;
    std::uint32_t sequence = 0;
    file += oggPageBytes(pages[0], sequence++);
    // The comment and setup packets, on as many pages of 255 segments as they need.
    OggPage page{0, 0, pages[0].serial, {}, {}};
    for (const std::string* packet : {&comment, &packets[2]}) {
        // A packet ends with a segment shorter than 255, so one of 510 bytes is laced 255, 255, 0.
        // The zero segment is needed: without it the next packet would be read as its
        // continuation.
        for (std::size_t o = 0;; o += 255) {
            const std::size_t l = std::min<std::size_t>(255, packet->size() - o);
            page.lacing += char(l);
            page.data += packet->substr(o, l);
            if (page.lacing.size() == 255) {
                // A full page that stops inside a packet gets an all-ones granule, and the next
                // page starts with flag 1, continued packet. If the packet ends exactly there,
                // granule and next flags are 0.
                const bool ends = l < 255;
                page.granule = ends ? 0 : ~std::uint64_t(0);
                file += oggPageBytes(page, sequence++);
                page = {std::uint8_t(ends ? 0 : 1), 0, pages[0].serial, {}, {}};
            }
            if (l < 255) break;
        }
    }
    // Writes out the part-filled page, so that the audio begins on a fresh one. It is empty if the
    // setup packet ended just as a page filled up.
    if (!page.lacing.empty()) file += oggPageBytes(page, sequence++);
    for (std::size_t i = audioPage; i < pages.size(); ++i)
        file += oggPageBytes(pages[i], sequence++);
    return file;
}

}  // namespace testkit::hostile

namespace testkit::hostile {

// Version 2 frames have a 24-bit size and no flags, so `frameFlags` is ignored there and `id`
// should have three letters. Later versions differ in the size: a 200-byte body is 00 00 00 c8 in
// version 3 and 00 00 01 48 in version 4.
std::string id3v2Frame(int major, const std::string& id, const std::string& body,
                       std::uint8_t frameFlags) {
    std::string frame = id;
    const auto n = std::uint32_t(body.size());
    if (major == 2) {
        for (int shift : {16, 8, 0}) frame += char((n >> shift) & 0xff);
        return frame + body;
    }
    frame += major == 4 ? syncsafe(n) : std::string();
    if (major != 4) be32(frame, n);
    frame += '\0';
    frame += char(frameFlags);
    return frame + body;
}

// `major` only goes into the header; the frames must already have been built for the same version.
std::string id3v2Tag(int major, const std::string& frames, std::uint8_t flags) {
    std::string tag = "ID3";
    tag += char(major);
    tag += '\0';
    tag += char(flags);
    return tag + syncsafe(std::uint32_t(frames.size())) + frames;
}

std::string id3v2Text(std::uint8_t encoding, const std::string& text) {
    return char(encoding) + text;
}

std::string riffChunk(const char* id, const std::string& body) {
    return chunk(id, body);
}

std::string infoList(const std::string& subchunks) {
    return chunk("LIST", "INFO" + subchunks);
}

// `chunks` is inserted as it stands, so each must already have its header and padding, as
// riffChunk and infoList give them.
std::string wavWithChunksBefore(const std::string& chunks) {
    return riff(fmtChunk({}) + chunks + oneSecond());
}

// Each entry holds a file name, the bytes and the title expected from them, empty where none is.
// The titles come first or after a large frame, so both stopping early and skipping ahead are
// exercised.
std::vector<HostileTags> hostileTagFiles(const std::string& mp3, const std::string& wma) {
    // The sample's own tag goes first, so that the tag built here is the one at the start of the
    // file.
    const std::string audio = withoutId3v2(mp3);
    const auto title = [](const std::string& text) {
        return id3v2Frame(3, "TIT2", id3v2Text(0, text));
    };
    std::vector<HostileTags> files;

    // 65 000 TXXX frames after the title: FFmpeg put each in its dictionary, N² in all.
    {
        std::string frames = title("Flood of TXXX");
        frames.reserve(65000 * 20);
        for (int i = 0; i < 65000; ++i)
            frames +=
                id3v2Frame(3, "TXXX", std::string(1, '\0') + "d" + std::to_string(i) + '\0' + "v");
        files.push_back({"txxx-flood.mp3", id3v2Tag(3, frames) + audio, "Flood of TXXX"});
    }
    // 100 000 INFO keys after the title in a wav.
    {
        std::string keys = chunk("INAM", "Flood of INFO");
        keys.reserve(100000 * 10);
        for (int i = 0; i < 100000; ++i) {
            // The three letters count in base 26, lowest first: 27 gives "IBBA". They repeat after
            // 17576 keys, and 8125 gives "INAM" again with the value "v", so the expected title
            // holds only if the first INAM wins.
            const char id[5] = {'I', char('A' + i % 26), char('A' + i / 26 % 26),
                                char('A' + i / 676 % 26), '\0'};
            keys += chunk(id, "v");
        }
        files.push_back({"info-flood.wav", wavWithChunksBefore(infoList(keys)), "Flood of INFO"});
    }
    // A picture of 16 MB before the title.
    {
        // The 13 bytes are the encoding, the MIME type with its NUL, the picture type and an empty
        // description; the zeros inside need the explicit length.
        const std::string picture =
            std::string("\0image/png\0\x03\0", 13) + std::string(16 << 20, '\x55');
        files.push_back(
            {"picture-16mb.mp3",
             id3v2Tag(3, id3v2Frame(3, "APIC", picture) + title("After the picture")) + audio,
             "After the picture"});
    }
    // A title of 1 MB, in three-byte characters: what is shown is cut at 1 KiB, between them.
    {
        std::string huge;
        for (std::size_t i = 0; huge.size() < (1 << 20); ++i) huge += "題";
        // 341 characters of three bytes make 1023 bytes; one more would pass 1024, so the expected
        // text ends one byte below the limit.
        std::string shown;
        while (shown.size() + 3 <= 1024) shown += "題";
        files.push_back({"title-1mb.mp3",
                         id3v2Tag(4, id3v2Frame(4, "TIT2", id3v2Text(3, huge))) + audio, shown});
    }
    // UTF-8 that is not: a stray continuation byte, a cut sequence, an encoded surrogate.
    files.push_back(
        {"invalid-utf8.mp3",
         id3v2Tag(4, id3v2Frame(4, "TIT2", id3v2Text(3, "Bad \xff \xc3( \xed\xa0\x80!"))) + audio,
         "Bad \uFFFD \uFFFD( \uFFFD\uFFFD\uFFFD!"});
    // UTF-16 (encoding 1) without its byte order mark, little-endian as Windows writes it.
    {
        std::string text;
        // Every character here fits one UTF-16 unit, and writing the low byte first without a mark
        // leaves the byte order for the reader to work out.
        for (char16_t u : std::u16string(u"Ohne BOM – ü")) {
            text += char(u & 0xff);
            text += char(u >> 8);
        }
        files.push_back({"utf16-no-bom.mp3",
                         id3v2Tag(3, id3v2Frame(3, "TIT2", id3v2Text(1, text))) + audio,
                         "Ohne BOM – ü"});
    }
    // 35 bytes whose tag claims 256 MB and whose frame header is garbage: FFmpeg asked for 1.2 GB.
    files.push_back({"35-bytes.mp3",
                     std::string("ID3\x04\0\0\x7b\x7f\x7f\x7fTIT\xb6\x46\x9d \0\xafID3\x04"
                                 "\xba\xa9\xcf\x11\x8e\xe6\0\xc0\x0c Se",
                                 35),
                     ""});
    // 65 535 extended content descriptors in a wma (its own title stays where it was).
    files.push_back({"descriptor-flood.wma", asfWithDescriptors(wma, 65535), ""});
    return files;
}

}  // namespace testkit::hostile
