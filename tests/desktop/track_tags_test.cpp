// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tags of real files in every format the player plays, and files that must not hurt: the
// reader gives what it can and never blocks or reads without bound.

#include "desktop/track_tags.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <filesystem>
#include <random>

#include "testkit/media_fixtures.h"
#include "testkit/tagged_tone.h"

namespace sorvinta {
namespace {

namespace fs = std::filesystem;
using testkit::Encoding;

const std::vector<std::pair<std::string, std::string>> kTags = {
    {"title", "Tïtle – 題名"}, {"artist", "Ärtist"}, {"album", "Albüm"}};

struct TagCase {
    const char* name;
    Encoding encoding;
    int rate;
    int channels;
    bool tagged;
    bool carriesTags;  // raw MPEG audio has no place for them
};

TEST(TrackTags, ReadFromEveryFormat) {
    const TagCase cases[] = {
        {"t.mp3", Encoding::Mp3, 22050, 1, true, true},
        {"t48.mp3", Encoding::Mp3, 48000, 2, true, true},
        {"t.wma", Encoding::Wma, 44100, 2, true, true},
        {"t.wav", Encoding::Wav, 48000, 1, true, true},
        {"t8.wav", Encoding::Wav, 8000, 2, true, true},
        {"t.mp2", Encoding::Mp2, 44100, 2, true, false},
        {"bare.mp3", Encoding::Mp3, 44100, 2, false, false},
        {"bare.wma", Encoding::Wma, 44100, 2, false, false},
    };
    QTemporaryDir dir;
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = fs::path(dir.path().toStdString()) / c.name;
        std::string error;
        testkit::ToneOptions options{c.rate, c.channels, c.tagged ? kTags : decltype(kTags){}};
        ASSERT_TRUE(testkit::writeTaggedTone(path, c.encoding, 0.5, options, error)) << error;
        const TrackTags tags = readTrackTags(QByteArray::fromStdString(path.string()));
        const bool has = c.tagged && c.carriesTags;
        EXPECT_EQ(tags.title, has ? QString::fromUtf8("Tïtle – 題名") : QString());
        EXPECT_EQ(tags.artist, has ? QString::fromUtf8("Ärtist") : QString());
        EXPECT_EQ(tags.album, has ? QString::fromUtf8("Albüm") : QString());
    }
}

// An ID3v2.3 tag of `frames` (each: id, body), before the bytes of an untagged mp2.
std::string id3(const std::vector<std::pair<std::string, std::string>>& frames) {
    std::string body;
    for (const auto& [id, data] : frames) {
        const std::uint32_t n = std::uint32_t(data.size());
        body += id;
        for (int shift : {24, 16, 8, 0}) body += char((n >> shift) & 0xff);
        body += std::string(2, '\0') + data;
    }
    std::string tag = "ID3\x03";
    tag += std::string(2, '\0');
    const std::uint32_t n = std::uint32_t(body.size());
    for (int shift : {21, 14, 7, 0}) tag += char((n >> shift) & 0x7f);  // syncsafe
    return tag + body;
}

std::string picture(std::size_t bytes) {
    return std::string("\0image/png\0\x03\0", 13) + std::string(bytes, '\x55');
}

TEST(TrackTags, HostileFilesGiveNothingAndCostLittle) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    std::string error;
    ASSERT_TRUE(testkit::writeTaggedTone(root / "audio.mp2", Encoding::Mp2, 0.5, {}, error))
        << error;
    const std::string audio = testkit::readBytes(root / "audio.mp2");
    const std::string title = id3({{"TIT2", std::string("\0Deep Title", 11)}});
    std::mt19937 random(7);
    std::string noise(200000, '\0');
    for (char& ch : noise) ch = char(random());

    struct Case {
        const char* name;
        std::string bytes;
        const char* title;
    } cases[] = {
        {"empty", "", ""},
        {"noise", noise, ""},
        {"noise after an ID3 header", id3({}) + noise, ""},
        {"a tag that claims 256 MiB", "ID3\x03\0\0\x7f\x7f\x7f\x7f" + noise, ""},
        {"a tag and no audio", title, ""},
        {"a small picture, then the title",
         id3({{"APIC", picture(1000)}, {"TIT2", std::string("\0Deep Title", 11)}}) + audio,
         "Deep Title"},
        // The picture is read into memory: beyond the reader's budget nothing more is read.
        {"a picture beyond the budget",
         id3({{"APIC", picture(3 << 20)}, {"TIT2", std::string("\0Deep Title", 11)}}) + audio, ""},
        {"cut in the tag", title.substr(0, 14), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = root / "t.mp3";
        ASSERT_TRUE(testkit::writeBytes(path, c.bytes));
        const TrackTags tags = readTrackTags(QByteArray::fromStdString(path.string()));
        EXPECT_EQ(tags.title, QString::fromUtf8(c.title));
        EXPECT_TRUE(tags.artist.isEmpty());
    }

    // Not files to read: a folder, a FIFO nobody writes to (must not block), nothing at all.
    fs::create_directory(root / "folder");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    for (const char* name : {"folder", "fifo", "missing"}) {
        SCOPED_TRACE(name);
        const TrackTags tags = readTrackTags(QByteArray::fromStdString((root / name).string()));
        EXPECT_TRUE(tags.title.isEmpty() && tags.artist.isEmpty() && tags.album.isEmpty());
    }
}

}  // namespace
}  // namespace sorvinta
