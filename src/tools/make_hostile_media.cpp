// make-hostile-media DIR: writes the hostile-input benchmark's files into DIR, each beside a
// normal file of the same format and about the same size, and prints one line per pair:
// "HOSTILE PEER WHAT". Needs the ffmpeg tool (for the normal mp3, wma, flac, aiff and ogg files).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "hostile_media.h"
#include "media_fixtures.h"

namespace fs = std::filesystem;
namespace hostile = testkit::hostile;
using testkit::Encoding;

namespace {

fs::path g_dir;
std::map<Encoding, std::string> g_base;  // a 2-second tone in each encoding

bool makeBases() {
    for (Encoding e :
         {Encoding::Mp3, Encoding::Wma, Encoding::Flac, Encoding::Aiff, Encoding::Ogg}) {
        const fs::path path = g_dir / (std::string("base.") + testkit::suffixOf(e));
        std::string error;
        if (!testkit::writeTone(path, e, 2.0, &error)) {
            std::fprintf(stderr, "make-hostile-media: %s\n", error.c_str());
            return false;
        }
        g_base[e] = testkit::readBytes(path);
        fs::remove(path);
    }
    g_base[Encoding::Mp3] = hostile::withoutId3v2(g_base[Encoding::Mp3]);
    return true;
}

// A normal file in encoding `e` of about `bytes` bytes (from the rate of its 2-second base).
bool writePeer(const fs::path& path, Encoding e, std::size_t bytes) {
    if (e == Encoding::Wav)
        return testkit::writeBytes(path, hostile::wav({}, bytes < 44 ? 4 : (bytes - 44) & ~3u));
    const double per_second = double(g_base[e].size()) / 2.0;
    return testkit::writeTone(path, e, std::max(0.1, double(bytes) / per_second));
}

int g_failed = 0;

void pair(const std::string& name, Encoding e, const std::string& what, const std::string& bytes) {
    const fs::path file = g_dir / name;
    const fs::path peer = g_dir / ("peer-" + name);
    if (!testkit::writeBytes(file, bytes) || !writePeer(peer, e, bytes.size())) {
        std::fprintf(stderr, "make-hostile-media: cannot write %s\n", name.c_str());
        ++g_failed;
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
    g_dir = argv[1];
    std::error_code ec;
    fs::create_directories(g_dir, ec);
    if (!makeBases()) return 1;
    const std::string& mp3 = g_base[Encoding::Mp3];
    pair("rate-1hz.wav", Encoding::Wav, "wav_stating_1_Hz_10_KB", hostile::wav({.rate = 1}, 10000));
    pair("rate-16755780hz.wav", Encoding::Wav, "wav_stating_16755780_Hz_5_s",
         hostile::wav({.rate = 16755780}, 5 * 44100 * 4));
    pair("rate-767999hz.wav", Encoding::Wav, "wav_at_767999_Hz_(accepted)_1_s",
         hostile::wav({.rate = 767999}, 767999 * 4));
    pair("list-2g-before-data.wav", Encoding::Wav, "wav_LIST_claims_2_GB_before_data",
         hostile::wavWithHugeList(0x7ffffff0, true));
    pair("list-2g-after-data.wav", Encoding::Wav, "wav_LIST_claims_2_GB_after_data",
         hostile::wavWithHugeList(0x7ffffff0, false));
    pair("cues-120000.wav", Encoding::Wav, "wav_120000_cue_points_descending",
         hostile::wavWithCues(120000));
    pair("txxx-40000.mp3", Encoding::Mp3, "mp3_behind_40000_TXXX",
         hostile::id3v2TxxxTag(40000) + mp3);
    pair("txxx-100000.mp3", Encoding::Mp3, "mp3_behind_100000_TXXX",
         hostile::id3v2TxxxTag(100000) + mp3);
    pair("id3-100000.aiff", Encoding::Aiff, "aiff_ID3_chunk_100000_TXXX",
         hostile::aiffWithId3Chunk(g_base[Encoding::Aiff], 100000));
    pair("comments-200000.flac", Encoding::Flac, "flac_200000_comments",
         hostile::flacWithComments(g_base[Encoding::Flac], 200000));
    pair("comments-200000.ogg", Encoding::Ogg, "ogg_Vorbis_200000_comments",
         hostile::oggWithComments(g_base[Encoding::Ogg], 200000));
    pair("descriptors-65535.wma", Encoding::Wma, "wma_65535_descriptors",
         hostile::asfWithDescriptors(g_base[Encoding::Wma], 65535));
    return g_failed ? 1 : 0;
}
