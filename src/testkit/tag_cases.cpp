// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testkit/tag_cases.h"

#include <cstdint>

#include "testkit/hostile_media.h"

namespace testkit::tags {

namespace {

using hostile::id3v2Frame;
using hostile::id3v2Tag;
using hostile::id3v2Text;

void le32(std::string& s, std::uint32_t v) {
    for (int shift : {0, 8, 16, 24}) s += char((v >> shift) & 0xff);
}
void be32(std::string& s, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) s += char((v >> shift) & 0xff);
}

std::string apeItem(const std::string& key, const std::string& value) {
    std::string item;
    le32(item, std::uint32_t(value.size()));
    le32(item, 0);  // UTF-8 text
    return item + key + '\0' + value;
}

std::string apeHeaderOrFooter(std::uint32_t size, std::uint32_t items, std::uint32_t flags) {
    std::string b = "APETAGEX";
    le32(b, 2000);
    le32(b, size);
    le32(b, items);
    le32(b, flags);
    return b + std::string(8, '\0');
}

// RIFF INFO subchunk without the pad byte after an odd size.
std::string unpaddedChunk(const char* id, const std::string& body) {
    std::string c(id, 4);
    le32(c, std::uint32_t(body.size()));
    return c + body;
}

}  // namespace

std::string id3v24FramePlainSize(const std::string& id, const std::string& body) {
    std::string frame = id;
    be32(frame, std::uint32_t(body.size()));
    return frame + std::string(2, '\0') + body;
}

std::string id3v1Tag(const std::string& title, const std::string& artist) {
    const auto field = [](std::string s) {
        s.resize(30, '\0');
        return s;
    };
    return "TAG" + field(title) + field(artist) + field("") + std::string(35, '\0');
}

std::string apeTag(const std::string& title, const std::string& artist, bool header) {
    const std::string items = apeItem("Title", title) + apeItem("Artist", artist);
    const auto size = std::uint32_t(items.size() + 32);
    constexpr std::uint32_t kHasHeader = 1u << 31, kIsHeader = 1u << 29;
    const std::uint32_t flags = header ? kHasHeader : 0;
    return (header ? apeHeaderOrFooter(size, 2, flags | kIsHeader) : std::string()) + items +
           apeHeaderOrFooter(size, 2, flags);
}

std::vector<TagCase> realWorldTagCases(const std::string& mp3) {
    std::vector<TagCase> cases;
    const auto add = [&](const char* name, std::string bytes, const char* title, const char* artist,
                         const char* shown = nullptr) {
        cases.push_back({name, std::move(bytes), title, artist, shown ? shown : title});
    };

    // iTunes: plain sizes, a comment of 300 bytes (whose syncsafe reading, 172, lands inside
    // it) and a picture of 3000 (no syncsafe number at all) first.
    const std::string comment = std::string("\0eng\0", 5) + std::string(295, 'c');
    const std::string picture = std::string("\0image/png\0\x03\0", 13) + std::string(2987, '\x89');
    add("itunes-v24.mp3",
        id3v2Tag(4, id3v24FramePlainSize("COMM", comment) + id3v24FramePlainSize("APIC", picture) +
                        id3v24FramePlainSize("TIT2", id3v2Text(3, "iTunes Title")) +
                        id3v24FramePlainSize("TPE1", id3v2Text(3, "iTunes Artist")) +
                        std::string(256, '\0')) +
            mp3,
        "iTunes Title", "iTunes Artist");

    add("sjis-v1.mp3", mp3 + id3v1Tag(kSjisTitle, kSjisArtist), "夜の歌", "山田");
    add("sjis-v2.mp3",
        id3v2Tag(3, id3v2Frame(3, "TIT2", id3v2Text(0, kSjisTitle)) +
                        id3v2Frame(3, "TPE1", id3v2Text(0, kSjisArtist))) +
            mp3,
        "夜の歌", "山田");
    add("latin1-v2.mp3",
        id3v2Tag(3, id3v2Frame(3, "TIT2", id3v2Text(0, "Caf\xe9 M\xfcller")) +
                        id3v2Frame(3, "TPE1", id3v2Text(0, "Bj\xf6rk"))) +
            mp3,
        "Café Müller", "Björk");

    // An escape sequence, a line break and a right-to-left override in a UTF-8 title.
    add("controls.mp3",
        id3v2Tag(4, id3v2Frame(4, "TIT2",
                               id3v2Text(3,
                                         "Red\x1b[31m Alert\nNext \u202e"
                                         "evil\u202c")) +
                        id3v2Frame(4, "TPE1", id3v2Text(3, "Tab\tArtist"))) +
            mp3,
        "Red\x1b[31m Alert\nNext \u202e"
        "evil\u202c",
        "Tab\tArtist", "Red[31m Alert Next evil");

    add("odd-info.wav",
        hostile::wavWithChunksBefore(hostile::infoList(unpaddedChunk("INAM", "Odd") +
                                                       unpaddedChunk("IART", "After Odd") +
                                                       unpaddedChunk("ICMT", "x"))),
        "Odd", "After Odd");
    add("odd-info-padded.wav",
        hostile::wavWithChunksBefore(hostile::infoList(hostile::riffChunk("INAM", "Odd") +
                                                       hostile::riffChunk("IART", "Padded"))),
        "Odd", "Padded");
    add("sjis-info.wav",
        hostile::wavWithChunksBefore(hostile::infoList(hostile::riffChunk("INAM", kSjisTitle) +
                                                       hostile::riffChunk("IART", kSjisArtist))),
        "夜の歌", "山田");

    // A 2.4 tag with a footer after the sound (flag 0x10), an ID3v1 after it.
    const std::string frames = id3v2Frame(4, "TIT2", id3v2Text(3, "Appended")) +
                               id3v2Frame(4, "TPE1", id3v2Text(3, "At The End"));
    std::string appended = id3v2Tag(4, frames, 0x10);
    std::string footer = appended.substr(0, 10);
    footer.replace(0, 3, "3DI");
    add("appended-v2.mp3", mp3 + appended + footer + id3v1Tag("Old v1", ""), "Appended",
        "At The End");

    add("ape-before-v1.mp3", mp3 + apeTag("Ape Title", "Ape Artist", true) + id3v1Tag("v1", "v1"),
        "Ape Title", "Ape Artist");
    add("ape-after-v1.mp3",
        mp3 + id3v1Tag("v1 Title", "v1 Artist") + apeTag("Ape Title", "", false), "Ape Title",
        "v1 Artist");
    return cases;
}

}  // namespace testkit::tags
