// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tag reader: the tags of real files in every format the player plays, each ID3v2 version,
// encoding and flag by hand, and files that must not hurt: it gives what it can, reads a bounded
// number of bytes, and never blocks on what is no regular file.

#include "sound/tags/tag_reader.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "sound/tags/tag_source.h"
#include "sound/tags/tag_text.h"
#include "testkit/hostile_media.h"
#include "testkit/media_fixtures.h"
#include "testkit/tag_cases.h"
#include "testkit/tagged_tone.h"
#include "testkit/temp_dir.h"

namespace sorvinta::tags {
namespace {

namespace fs = std::filesystem;
using testkit::Encoding;
using testkit::hostile::id3v2Frame;
using testkit::hostile::id3v2Tag;
using testkit::hostile::id3v2Text;
using testkit::hostile::infoList;
using testkit::hostile::riffChunk;

const std::vector<std::pair<std::string, std::string>> kTags = {
    {"title", "Tïtle – 題名"}, {"artist", "Ärtist"}, {"album", "Albüm"}};

TEST(TagReader, ReadsWhatFfmpegWritesInEveryFormat) {
    struct Case {
        const char* name;
        Encoding encoding;
        int rate;
        int channels;
        bool tagged;
        bool carriesTags;  // raw MPEG audio has no place for them
    } cases[] = {
        {"t.mp3", Encoding::Mp3, 22050, 1, true, true},
        {"t48.mp3", Encoding::Mp3, 48000, 2, true, true},
        {"t.wma", Encoding::Wma, 44100, 2, true, true},
        {"t32.wma", Encoding::Wma, 32000, 1, true, true},
        {"t.wav", Encoding::Wav, 48000, 1, true, true},
        {"t8.wav", Encoding::Wav, 8000, 2, true, true},
        {"t.mp2", Encoding::Mp2, 44100, 2, true, false},
        {"bare.mp3", Encoding::Mp3, 44100, 2, false, false},
        {"bare.wma", Encoding::Wma, 44100, 2, false, false},
        {"bare.wav", Encoding::Wav, 44100, 2, false, false},
    };
    testkit::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        std::string error;
        testkit::ToneOptions options{c.rate, c.channels, c.tagged ? kTags : decltype(kTags){}};
        ASSERT_TRUE(testkit::writeTaggedTone(path, c.encoding, 0.5, options, error)) << error;
        const TrackTags tags = readTrackTags(path.string());
        const bool has = c.tagged && c.carriesTags;
        EXPECT_EQ(tags.title, has ? "Tïtle – 題名" : "");
        EXPECT_EQ(tags.artist, has ? "Ärtist" : "");
        EXPECT_EQ(tags.album, has ? "Albüm" : "");
    }
}

std::string utf16(const std::u16string& text, bool bigEndian, bool bom) {
    std::string s;
    const auto put = [&](char16_t u) {
        s += char(bigEndian ? u >> 8 : u & 0xff);
        s += char(bigEndian ? u & 0xff : u >> 8);
    };
    if (bom) put(0xfeff);
    for (char16_t u : text) put(u);
    return s;
}

// What an ID3v2 writer stores when it unsynchronises: a 0x00 after each 0xFF that is followed
// by 0x00 or by 0xE0 or more, or ends the data.
std::string unsynchronised(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (std::uint8_t(s[i]) == 0xff &&
            (i + 1 == s.size() || s[i + 1] == '\0' || std::uint8_t(s[i + 1]) >= 0xe0))
            out += '\0';
    }
    return out;
}

TrackTags fromBytes(const std::string& bytes) {
    TagSource source = memorySource(bytes);
    return readTrackTags(source);
}

TEST(TagReader, Id3v2VersionsEncodingsAndFlags) {
    const std::string t = "Tïtle – 題名";
    const std::u16string t16 = u"Tïtle – 題名";
    const auto frame3 = [](const char* id, const std::string& body, std::uint8_t flags = 0) {
        return id3v2Frame(3, id, body, flags);
    };
    const auto frame4 = [](const char* id, const std::string& body, std::uint8_t flags = 0) {
        return id3v2Frame(4, id, body, flags);
    };
    const std::string latin1Title = "Ti\xeftle";  // "Tiïtle" in ISO-8859-1
    struct Case {
        const char* name;
        std::string bytes;
        TrackTags want;
    } cases[] = {
        {"2.2, three-letter ids, ISO-8859-1",
         id3v2Tag(2, id3v2Frame(2, "TT2", id3v2Text(0, latin1Title)) +
                         id3v2Frame(2, "TP1", id3v2Text(0, "A")) +
                         id3v2Frame(2, "TAL", id3v2Text(0, "B"))),
         {"Tiïtle", "A", "B"}},
        {"2.3, UTF-16 little-endian with its mark",
         id3v2Tag(3, frame3("TIT2", id3v2Text(1, utf16(t16, false, true)))),
         {t, "", ""}},
        {"2.3, UTF-16 big-endian with its mark",
         id3v2Tag(3, frame3("TIT2", id3v2Text(1, utf16(t16, true, true)))),
         {t, "", ""}},
        {"2.3, UTF-16 big-endian without a mark",
         id3v2Tag(3, frame3("TIT2", id3v2Text(1, utf16(u"No mark", true, false)))),
         {"No mark", "", ""}},
        {"2.4, UTF-16BE",
         id3v2Tag(4, frame4("TIT2", id3v2Text(2, utf16(t16, true, false)))),
         {t, "", ""}},
        {"2.4, UTF-8, several values: the first",
         id3v2Tag(4, frame4("TPE1", id3v2Text(3, std::string("One\0Two", 7)))),
         {"", "One", ""}},
        {"a surrogate pair and a lone surrogate",
         id3v2Tag(3, frame3("TIT2", id3v2Text(1, utf16(u"\U0001F3B5 \xd800x", false, true)))),
         {"\U0001F3B5 \uFFFDx", "", ""}},
        {"white space trimmed",
         id3v2Tag(3, frame3("TALB", id3v2Text(0, "  Album \t"))),
         {"", "", "Album"}},
        // 0xFF 0x00 in the stored tag is 0xFF: "ÿ" in ISO-8859-1, and a frame size counted
        // after the restoration.
        {"2.3, the whole tag unsynchronised",
         id3v2Tag(3,
                  unsynchronised(frame3("TIT2", id3v2Text(0, "\xffy\xff")) +
                                 frame3("TPE1", id3v2Text(0, "A"))),
                  0x80),
         {"\xc3\xbf"
          "y\xc3\xbf",
          "A", ""}},
        {"2.3 with an extended header",
         id3v2Tag(3, std::string("\0\0\0\x06\0\0\0\0\0\0", 10) + frame3("TIT2", id3v2Text(0, "X")),
                  0x40),
         {"X", "", ""}},
        {"2.4 with an extended header",
         id3v2Tag(4, std::string("\0\0\0\x06\x01\0", 6) + frame4("TIT2", id3v2Text(0, "X")), 0x40),
         {"X", "", ""}},
        {"2.4, a frame unsynchronised with its data length",
         id3v2Tag(4,
                  frame4("TIT2", std::string("\0\0\0\x03", 4) + std::string("\0\xff\0y", 4), 0x03)),
         {"\xc3\xbf"
          "y",
          "", ""}},
        {"2.3, a compressed title is passed over, a grouped one read",
         id3v2Tag(3, frame3("TIT2", id3v2Text(0, "zipped"), 0x80) +
                         frame3("TPE1", "\x07" + id3v2Text(0, "Grouped"), 0x20)),
         {"", "Grouped", ""}},
        {"padding ends the frames",
         id3v2Tag(3, frame3("TIT2", id3v2Text(0, "X")) + std::string(64, '\0') +
                         frame3("TPE1", id3v2Text(0, "never"))),
         {"X", "", ""}},
        {"two tags one after the other",
         id3v2Tag(3, frame3("TIT2", id3v2Text(0, "X"))) +
             id3v2Tag(4, frame4("TALB", id3v2Text(0, "Y"))),
         {"X", "", "Y"}},
        {"an unknown encoding gives nothing",
         id3v2Tag(3, frame3("TIT2", id3v2Text(9, "X"))),
         {"", "", ""}},
        {"a frame that runs past its tag",
         id3v2Tag(3, frame3("TIT2", id3v2Text(0, "X")).substr(0, 11)) + "abcdef",
         {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fromBytes(c.bytes), c.want);
    }
}

std::string id3v1(const std::string& title, const std::string& artist, const std::string& album) {
    const auto field = [](std::string s) {
        s.resize(30, '\0');
        return s;
    };
    return "TAG" + field(title) + field(artist) + field(album) + std::string(35, '\0');
}

TEST(TagReader, Id3v1FillsWhatId3v2LeftEmpty) {
    const std::string frames = std::string(3000, '\x55');  // stands for the sound
    EXPECT_EQ(fromBytes(frames + id3v1("Old t\xeftle ", "Old artist", "")),
              (TrackTags{"Old tïtle", "Old artist", ""}));
    EXPECT_EQ(fromBytes(id3v2Tag(3, id3v2Frame(3, "TIT2", id3v2Text(0, "New"))) + frames +
                        id3v1("Old", "Old artist", "Old album")),
              (TrackTags{"New", "Old artist", "Old album"}));
    // A wav is no MPEG stream: its last bytes are sound, whatever they look like.
    EXPECT_EQ(fromBytes(testkit::hostile::wavWithChunksBefore("") + id3v1("X", "Y", "Z")),
              TrackTags{});
}

TEST(TagReader, RiffInfoAndId3Chunks) {
    using testkit::hostile::wavWithChunksBefore;
    const std::string info =
        infoList(riffChunk("ICMT", "a comment") + riffChunk("INAM", std::string("Name\0", 5)) +
                 riffChunk("IART", "Odd") + riffChunk("IPRD", "Product"));
    EXPECT_EQ(fromBytes(wavWithChunksBefore(info)), (TrackTags{"Name", "Odd", "Product"}));
    // After the sound, as some editors write it.
    const std::string after =
        testkit::hostile::wav({}, 20000) + infoList(riffChunk("INAM", "Late"));
    std::string fixed = after;  // the RIFF size covering the list too
    const auto riffSize = std::uint32_t(fixed.size() - 8);
    for (int i = 0; i < 4; ++i) fixed[4 + i] = char((riffSize >> (8 * i)) & 0xff);
    EXPECT_EQ(fromBytes(fixed).title, "Late");
    EXPECT_EQ(fromBytes(after).title, "Late");  // a stale RIFF size does not stop the walk
    EXPECT_EQ(fromBytes(wavWithChunksBefore(riffChunk(
                  "id3 ", id3v2Tag(3, id3v2Frame(3, "TPE1", id3v2Text(0, "In a chunk")))))),
              (TrackTags{"", "In a chunk", ""}));
    // A list that is no INFO, and one that claims more than the file holds.
    EXPECT_EQ(fromBytes(wavWithChunksBefore(riffChunk("LIST", "adtlINAM\x02\0\0\0no"))),
              TrackTags{});
    EXPECT_EQ(fromBytes(testkit::hostile::wavWithHugeList(0x7ffffff0, true)).title, "title");
}

// A source over `bytes` that counts what it hands out.
struct CountingSource {
    explicit CountingSource(const std::string& bytes)
        : source(
              [&bytes, this](std::uint64_t offset, char* into, std::size_t n) -> std::int64_t {
                  ++reads;
                  if (offset >= bytes.size()) return 0;
                  n = std::min<std::size_t>(n, bytes.size() - std::size_t(offset));
                  std::copy_n(bytes.data() + offset, n, into);
                  read += n;
                  return std::int64_t(n);
              },
              bytes.size()) {}
    std::uint64_t read = 0;
    int reads = 0;
    TagSource source;
};

TEST(TagReader, HostileTagSetGivesWhatItCanWithinItsBudget) {
    testkit::TempDir dir;
    std::string error;
    ASSERT_TRUE(testkit::writeTone(dir / "tone.mp3", Encoding::Mp3, 0.3, error)) << error;
    ASSERT_TRUE(testkit::writeTone(dir / "tone.wma", Encoding::Wma, 0.3, error)) << error;
    const auto files = testkit::hostile::hostileTagFiles(testkit::readBytes(dir / "tone.mp3"),
                                                         testkit::readBytes(dir / "tone.wma"));
    ASSERT_GE(files.size(), 8u);
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        CountingSource counting(f.bytes);
        const TrackTags tags = readTrackTags(counting.source);
        EXPECT_EQ(tags.title, f.title);
        EXPECT_LE(tags.title.size(), kTagTextBytes);
        EXPECT_LE(counting.read, kTagByteBudget);
        // Through the file too: the same answer.
        const fs::path path = dir / f.name;
        ASSERT_TRUE(testkit::writeBytes(path, f.bytes));
        EXPECT_EQ(readTrackTags(path.string()), tags);
    }
}

TEST(TagReader, DamagedFilesAndWhatIsNoFile) {
    std::mt19937 random(7);
    std::string noise(200000, '\0');
    for (char& ch : noise) ch = char(random());
    const std::string title = id3v2Tag(3, id3v2Frame(3, "TIT2", id3v2Text(0, "Deep Title")));
    struct Case {
        const char* name;
        std::string bytes;
        const char* title;
    } cases[] = {
        {"empty", "", ""},
        {"noise", noise, ""},
        {"noise after an ID3 header", id3v2Tag(3, "") + noise, ""},
        {"a tag that claims 256 MiB", "ID3\x03\0\0\x7f\x7f\x7f\x7f" + noise, ""},
        {"a tag and nothing else", title, "Deep Title"},
        {"cut in the tag", title.substr(0, 14), ""},
        {"a MIDI file", "MThd\0\0\0\x06" + title, ""},
        {"an ASF header that claims more objects than it holds",
         std::string("\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c"
                     "\xff\xff\xff\xff\0\0\0\0\xff\xff\xff\xff\x01\x02",
                     30) +
             noise.substr(0, 1000),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fromBytes(c.bytes).title, c.title);
    }

    // Not files to read: a folder, a FIFO nobody writes to (must not block), nothing at all.
    testkit::TempDir dir;
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const char* name : {"folder", "fifo", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readTrackTags((dir / name).string()), TrackTags{});
    }
}

TEST(TagReader, TagsAsCommonTaggersWriteThem) {
    testkit::TempDir dir;
    std::string error;
    ASSERT_TRUE(testkit::writeTone(dir / "tone.mp3", Encoding::Mp3, 0.3, error)) << error;
    const std::string mp3 = testkit::hostile::withoutId3v2(testkit::readBytes(dir / "tone.mp3"));
    for (const testkit::tags::TagCase& c : testkit::tags::realWorldTagCases(mp3)) {
        SCOPED_TRACE(c.name);
        CountingSource counting(c.bytes);
        const TrackTags tags = readTrackTags(counting.source);
        EXPECT_EQ(tags.title, c.title);
        EXPECT_EQ(tags.artist, c.artist);
        EXPECT_LE(counting.read, 64u * 1024);  // the tags, not the sound
        const fs::path path = dir / c.name;
        ASSERT_TRUE(testkit::writeBytes(path, c.bytes));
        EXPECT_EQ(readTrackTags(path.string()), tags);
    }
}

TEST(TagReader, Id3v24FrameSizesEitherWay) {
    using testkit::tags::id3v24FramePlainSize;
    const std::string big(300, 'x');  // 0x12C: its syncsafe reading is 172
    const auto title = [](const char* t) { return id3v2Text(3, t); };
    struct Case {
        const char* name;
        std::string frames;
        const char* title;
    } cases[] = {
        {"syncsafe, a large frame first",
         id3v2Frame(4, "TXXX", big) + id3v2Frame(4, "TIT2", title("Safe")), "Safe"},
        {"plain, its syncsafe reading inside the frame",
         id3v24FramePlainSize("TXXX", big) + id3v24FramePlainSize("TIT2", title("Plain")), "Plain"},
        {"plain, a size byte with its top bit set",
         id3v24FramePlainSize("TXXX", std::string(200, 'x')) +
             id3v24FramePlainSize("TIT2", title("Top")),
         "Top"},
        {"neither lands: the walk stops there",
         id3v2Frame(4, "TXXX", big).substr(0, 200) + id3v2Frame(4, "TIT2", title("Lost")), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fromBytes(id3v2Tag(4, c.frames)).title, c.title);
    }
}

// `utf8` converted to `charset` by iconv (the test's own encoder of Shift-JIS and Latin-1).
std::string encoded(const std::string& utf8, const char* charset) {
    const iconv_t cd = ::iconv_open(charset, "UTF-8");
    if (cd == iconv_t(-1)) return {};
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    char* to = out.data();
    const std::size_t r = ::iconv(cd, &in, &inLeft, &to, &outLeft);
    ::iconv_close(cd);
    if (r == std::size_t(-1)) return {};
    out.resize(out.size() - outLeft);
    return out;
}

// Text marked ISO-8859-1: real titles and names of both kinds, each read as it was written.
// Latin-1 (and Windows-1252 punctuation, which Western taggers store there) stays Latin-1;
// Shift-JIS becomes Japanese.
TEST(TagText, MarkedLatin1IsShiftJisWhereItCannotBeLatin1) {
    const char* latin1[] = {
        "Café del Mar",
        "Beyoncé",
        "Mötley Crüe",
        "Björk",
        "Sigur Rós",
        "Ágætis byrjun",
        "Amélie",
        "Déjà vu",
        "Noël",
        "Frédéric Chopin",
        "Dvořák",
        "ação",
        "Coração",
        "Über Alles",
        "Müller",
        "Señor",
        "Ñandú",
        "Tromsø",
        "Façade",
        "Éléphant",
        "À bout de souffle",
        "Les Misérables",
        "Ça plane pour moi",
        "Niño",
        "Göteborg",
        "Øresund",
        "Ærø",
        "Zürich",
        "Malmö",
        "Jürgen Klöpp",
        "naïve",
        "crème brûlée",
        "AÇÃO",
        "Ísland",
    };
    const char* cp1252[] = {"Don’t Stop", "Rock ‘n’ Roll", "“Hello”", "Café – Live", "Pokémon™",
                            "Wait…",      "It’s",          "L’été",   "Fiancé’s"};
    const char* japanese[] = {
        "夜の歌",
        "山田",
        "山田太郎",
        "東京",
        "さくら",
        "ありがとう",
        "君の名は",
        "千と千尋の神隠し",
        "愛",
        "Love 愛",
        "カラオケ",
        "ｶﾗｵｹ",
        "ﾃｽﾄ",
        "宇多田ヒカル",
        "浜崎あゆみ",
        "安室奈美恵",
        "ポルノグラフィティ",
        "Mr.Children",
        "スピッツ",
        "ロビンソン",
        "桜坂",
        "夜空ノムコウ",
        "世界に一つだけの花",
        "TSUNAMI",
        "残酷な天使のテーゼ",
        "もののけ姫",
        "となりのトトロ",
        "ABC・DEF",
        "Love♪",
        "第九",
        "坂本龍一",
        "藤井風",
        "米津玄師",
        "Ｌｅｍｏｎ",
    };
    // The rule's limit: a two-byte character alone, between ASCII or none, whose bytes read as
    // Windows-1252 punctuation and a letter (山 is 8E 52, "ŽR") stays Latin-1.
    EXPECT_EQ(tagText(encoded("山", "CP932"), TextEncoding::Latin1), "\u008eR");
    int right = 0, total = 0;
    const auto check = [&](const char* text, const char* charset) {
        SCOPED_TRACE(text);
        const std::string stored = encoded(text, charset);
        ASSERT_FALSE(stored.empty());
        const std::string read = tagText(stored, TextEncoding::Latin1);
        ++total;
        // Windows-1252 punctuation read as ISO-8859-1 gives C1 controls, which the desktop
        // drops: what counts is that it is not taken for Japanese.
        const bool ok =
            std::string(charset) == "WINDOWS-1252"
                ? read == tagText(stored.c_str(), TextEncoding::Latin1) && !looksLikeCp932(stored)
                : read == text;
        right += ok;
        EXPECT_TRUE(ok) << read;
    };
    for (const char* t : latin1) {
        if (encoded(t, "ISO-8859-1").empty()) continue;  // Dvořák: no Latin-1
        check(t, "ISO-8859-1");
    }
    for (const char* t : cp1252) check(t, "WINDOWS-1252");
    for (const char* t : japanese) check(t, "CP932");
    std::printf("marked ISO-8859-1 read as written: %d of %d\n", right, total);
}

TEST(TagText, CapsOnACharacterBoundaryAndMendsUtf8) {
    struct Case {
        const char* name;
        std::string stored;
        TextEncoding encoding;
        std::string want;
    } cases[] = {
        {"ASCII cut at the cap", std::string(5000, 'a'), TextEncoding::Utf8,
         std::string(kTagTextBytes, 'a')},
        {"a four-byte character across the cap", std::string(kTagTextBytes - 2, 'a') + "\U0001F3B5",
         TextEncoding::Utf8, std::string(kTagTextBytes - 2, 'a')},
        {"ISO-8859-1 that doubles in UTF-8", std::string(1000, '\xe9'), TextEncoding::Latin1,
         [] {
             std::string s;
             for (int i = 0; i < 512; ++i) s += "é";
             return s;
         }()},
        {"overlong and truncated sequences", "\xc0\xaf-\xe2\x82", TextEncoding::Utf8,
         "\uFFFD\uFFFD-\uFFFD\uFFFD"},
        {"a code point above U+10FFFF", "\xf4\x90\x80\x80", TextEncoding::Utf8,
         "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"UTF-16 of an odd length", std::string("a\0b", 3), TextEncoding::Utf16Le, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tagText(c.stored, c.encoding), c.want);
    }
}

}  // namespace
}  // namespace sorvinta::tags
