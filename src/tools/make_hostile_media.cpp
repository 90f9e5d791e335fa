// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// make-hostile-media DIR: writes the hostile-input benchmark's files into DIR, each beside a
// normal file of the same format and about the same size, and prints one line per pair:
// "HOSTILE PEER WHAT". Needs the ffmpeg tool (for the normal mp3, wma, flac, aiff and ogg files).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "testkit/hostile_media.h"
#include "testkit/media_fixtures.h"

namespace fs = std::filesystem;
namespace hostile = testkit::hostile;

namespace {

fs::path outDir;
std::map<std::string, std::string> baseTones;  // a 2-second tone in each format

bool makeBases() {
    for (const char* format : {"mp3", "wma", "flac", "aiff", "ogg"}) {
        const fs::path path = outDir / (std::string("base.") + format);
        std::string error;
        if (!hostile::writeTone(path, format, 2.0, error)) {
            std::fprintf(stderr, "make-hostile-media: %s\n", error.c_str());
            return false;
        }
        baseTones[format] = testkit::readBytes(path);
        fs::remove(path);
    }
    baseTones["mp3"] = hostile::withoutId3v2(baseTones["mp3"]);
    return true;
}

// A normal file in `format` of about `bytes` bytes (from the rate of its 2-second base).
bool writePeer(const fs::path& path, const std::string& format, std::size_t bytes) {
    if (format == "wav")
        return testkit::writeBytes(path, hostile::wav({}, bytes < 44 ? 4 : (bytes - 44) & ~3u));
    const double perSecond = double(baseTones[format].size()) / 2.0;
    std::string error;
    return hostile::writeTone(path, format, std::max(0.1, double(bytes) / perSecond), error);
}

int failures = 0;

void pair(const std::string& name, const std::string& format, const std::string& what,
          const std::string& bytes) {
    const fs::path file = outDir / name;
    const fs::path peer = outDir / ("peer-" + name);
    if (!testkit::writeBytes(file, bytes) || !writePeer(peer, format, bytes.size())) {
        std::fprintf(stderr, "make-hostile-media: cannot write %s\n", name.c_str());
        ++failures;
        return;
    }
    std::printf("%s %s %s\n", file.c_str(), peer.c_str(), what.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-hostile-media DIR\n");
        return 2;
    }
    outDir = argv[1];
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (!makeBases()) return 1;
    const std::string& mp3 = baseTones["mp3"];
    pair("rate-1hz.wav", "wav", "wav_stating_1_Hz_10_KB", hostile::wav({.rate = 1}, 10000));
    pair("rate-16755780hz.wav", "wav", "wav_stating_16755780_Hz_5_s",
         hostile::wav({.rate = 16755780}, 5 * 44100 * 4));
    pair("rate-767999hz.wav", "wav", "wav_at_767999_Hz_(accepted)_1_s",
         hostile::wav({.rate = 767999}, 767999 * 4));
    pair("list-2g-before-data.wav", "wav", "wav_LIST_claims_2_GB_before_data",
         hostile::wavWithHugeList(0x7ffffff0, true));
    pair("list-2g-after-data.wav", "wav", "wav_LIST_claims_2_GB_after_data",
         hostile::wavWithHugeList(0x7ffffff0, false));
    pair("cues-120000.wav", "wav", "wav_120000_cue_points_descending",
         hostile::wavWithCues(120000));
    pair("txxx-40000.mp3", "mp3", "mp3_behind_40000_TXXX", hostile::id3v2TxxxTag(40000) + mp3);
    pair("txxx-100000.mp3", "mp3", "mp3_behind_100000_TXXX", hostile::id3v2TxxxTag(100000) + mp3);
    pair("id3-100000.aiff", "aiff", "aiff_ID3_chunk_100000_TXXX",
         hostile::aiffWithId3Chunk(baseTones["aiff"], 100000));
    pair("comments-200000.flac", "flac", "flac_200000_comments",
         hostile::flacWithComments(baseTones["flac"], 200000));
    pair("comments-200000.ogg", "ogg", "ogg_Vorbis_200000_comments",
         hostile::oggWithComments(baseTones["ogg"], 200000));
    pair("descriptors-65535.wma", "wma", "wma_65535_descriptors",
         hostile::asfWithDescriptors(baseTones["wma"], 65535));
    return failures ? 1 : 0;
}
