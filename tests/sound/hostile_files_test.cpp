// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Hostile files cost bounded time and memory: each opens (and plays to its end) or fails
// cleanly. Every case is first opened and decoded to its end in a child process under a CPU
// limit and an address-space limit, whose peak memory is read back; the careless decoder spent
// minutes or gigabytes on each of them. Then the case is played through a device.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>

#include "sound/decoder_registry.h"
#include "sound_test_support.h"
#include "testkit/hostile_media.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SORVINTA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SORVINTA_SANITIZED 1
#endif
#endif

namespace soundtest {
namespace {

namespace hostile = testkit::hostile;

// A kB figure from /proc/self/status ("VmHWM", "VmSize").
long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

enum class Outcome { Fails, Plays };

// What the child reports in its exit status.
enum ChildExit {
    kFailedToOpen = 10,
    kPlayedToEnd = 11,
    kNoEnd = 12,
    kTooMuchMemory = 13,
    kTooMuchAddressSpace = 14
};

[[maybe_unused]] constexpr long kMemoryBoundKb =
    64 * 1024;  // beyond what the process held before the open
// Beyond the address space the process had before the open: a block claimed by a header and
// never filled costs no memory, but it is taken from the address space of the player and from
// the system's commit (a few such files in a row, or a system that does not overcommit, and
// every allocation fails).
[[maybe_unused]] constexpr long kAddressBoundKb = 128 * 1024;
constexpr int kCpuSeconds =
    5;  // each takes milliseconds; the careless decoder took 15 s to minutes

// Opens `path` with the decoder plugins in a child process and decodes it to its end (at most
// `max_seconds` of sound). Returns the child's exit status (a ChildExit), or -signal.
int openAndDecodeInChild(const fs::path& path, double max_seconds) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit cpu{kCpuSeconds, kCpuSeconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef SORVINTA_SANITIZED
        // The sanitizers reserve terabytes of address space; elsewhere, a 2 GB allocation fails.
        const rlim_t as = rlim_t(statusKb("VmSize") + 512 * 1024) * 1024;
        const rlimit limit{as, as};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        std::ofstream("/proc/self/clear_refs") << "5";  // peak RSS = RSS now
        [[maybe_unused]] const long before = statusKb("VmRSS");
        // A forked child's peak address space starts as its address space.
        [[maybe_unused]] const long sizeBefore = statusKb("VmSize");
        sound::DecoderContext context;
        sound::OpenedStream opened = sound::openDecoder(path.string(), context);
        int result = kFailedToOpen;
        if (opened.stream) {
            std::vector<float> buffer(4096 * sound::kChannels);
            std::size_t frames = 0;
            const auto limit = std::size_t(max_seconds * sound::kSampleRate);
            while (frames < limit) {
                const std::size_t n = opened.stream->read(buffer.data(), 4096);
                if (n == 0) break;
                frames += n;
            }
            result = frames < limit ? kPlayedToEnd : kNoEnd;
        }
#ifndef SORVINTA_SANITIZED
        if (statusKb("VmHWM") - before > kMemoryBoundKb) result = kTooMuchMemory;
        if (statusKb("VmPeak") - sizeBefore > kAddressBoundKb) result = kTooMuchAddressSpace;
#endif
        ::_exit(result);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::string describe(int child) {
    switch (child) {
        case kFailedToOpen:
            return "failed to open";
        case kPlayedToEnd:
            return "played to its end";
        case kNoEnd:
            return "did not end";
        case kTooMuchMemory:
            return "took more than 64 MB";
        case kTooMuchAddressSpace:
            return "took more than 128 MB of address space";
        default:
            return child < 0 ? "killed by signal " + std::to_string(-child)
                             : "exit " + std::to_string(child);
    }
}

class HostileFiles : public ::testing::Test {
  public:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

    // The bytes of a 2-second tone in `format` (made once per test).
    const std::string& base(const std::string& format) {
        std::string& bytes = bases_[format];
        if (bytes.empty()) {
            const fs::path path = dir_ / ("base." + format);
            std::string error;
            EXPECT_TRUE(hostile::writeTone(path, format, 2.0, error)) << error;
            bytes = testkit::readBytes(path);
            if (format == "mp3") bytes = hostile::withoutId3v2(bytes);
        }
        return bytes;
    }

  protected:
    // Plays `path` through a device: it opens as `outcome` says and, if it plays, ends, and
    // gives the same again after a rewind. Returns what was rendered.
    std::vector<float> playThroughDevice(const fs::path& path, Outcome outcome) {
        if (!dev_) dev_ = std::make_unique<ManualDevice>();
        ManualDevice& dev = *dev_;
        const std::string e = quoted(path);
        const sound::Result r = dev.send("open " + e);
        if (outcome == Outcome::Fails) {
            EXPECT_EQ(r.code, sound::Code::CannotOpen);
            EXPECT_EQ(dev.mode(path.string()), "");
            return {};
        }
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(dev.send("play " + e).ok());
        std::vector<float> pcm = trimmed(dev.renderToEnd(path.string(), 20));
        EXPECT_EQ(dev.mode(path.string()), "stopped") << "the element ends";
        // A rewind starts the demuxer again on the same view of the file.
        EXPECT_TRUE(dev.send("seek " + e + " to start").ok());
        EXPECT_TRUE(dev.send("play " + e).ok());
        EXPECT_TRUE(trimmed(dev.renderToEnd(path.string(), 20)) == pcm) << "the same again";
        EXPECT_TRUE(dev.send("close " + e).ok());
        return pcm;
    }

    TempDir dir_;
    // Made at the first play: the children are forked while no device thread runs.
    std::unique_ptr<ManualDevice> dev_;
    std::map<std::string, std::string> bases_;
};

struct Case {
    const char* what;
    const char* name;
    std::function<std::string(HostileFiles&)> bytes;
    Outcome outcome;
    // For a file that plays: the normal file it was made from, whose sound it must give (the
    // tags added to it are hidden from the demuxer, not the sound).
    std::function<std::string(HostileFiles&)> same_sound_as = nullptr;
};

TEST_F(HostileFiles, OpenOrFailWithinBoundsAndEnd) {
    using H = HostileFiles;
    const Case cases[] = {
        {"wav stating 1 Hz (10 KB of data)", "rate1.wav",
         [](H&) { return hostile::wav({.rate = 1}, 10000); }, Outcome::Fails},
        {"wav stating 999 Hz", "rate999.wav", [](H&) { return hostile::wav({.rate = 999}, 4000); },
         Outcome::Fails},
        {"wav stating 16755780 Hz (one header byte changed)", "rate16m.wav",
         [](H&) { return hostile::wav({.rate = 16755780}, 5 * 44100 * 4); }, Outcome::Fails},
        {"wav stating 768001 Hz", "rate768001.wav",
         [](H&) { return hostile::wav({.rate = 768001}, 768004); }, Outcome::Fails},
        {"wav of 9 channels", "ch9.wav",
         [](H&) { return hostile::wav({.rate = 8000, .channels = 9}, 9 * 2 * 8000); },
         Outcome::Fails},
        {"wav of 1000 channels", "ch1000.wav",
         [](H&) { return hostile::wav({.rate = 8000, .channels = 1000}, 2000 * 100); },
         Outcome::Fails},
        {"wav at 1000 Hz, mono (lowest rate taken)", "rate1000.wav",
         [](H&) { return hostile::wav({.rate = 1000, .channels = 1}, 2000); }, Outcome::Plays},
        {"wav at 768000 Hz (highest rate taken)", "rate768000.wav",
         [](H&) { return hostile::wav({.rate = 768000}, 768000 * 4 / 10); }, Outcome::Plays},
        {"wav of 8 channels (most taken)", "ch8.wav",
         [](H&) { return hostile::wav({.rate = 48000, .channels = 8}, 48000 * 16 / 2); },
         Outcome::Plays},
        {"wav whose LIST chunk claims 2 GB, before the data", "list-before.wav",
         [](H&) { return hostile::wavWithHugeList(0x7ffffff0, true); }, Outcome::Fails},
        {"wav whose LIST chunk claims 2 GB, after the data", "list-after.wav",
         [](H&) { return hostile::wavWithHugeList(0x7ffffff0, false); }, Outcome::Plays,
         [](H&) { return hostile::wav({}, 44100 * 4); }},
        {"wav whose LIST chunk claims 300 MB (within the address limit)", "list300m.wav",
         [](H&) { return hostile::wavWithHugeList(300 << 20, false); }, Outcome::Plays},
        {"wav with 65536 empty chunks (as many as taken)", "chunks65536.wav",
         [](H&) { return hostile::wavWithChunks(65536); }, Outcome::Plays},
        {"wav with 65537 empty chunks", "chunks65537.wav",
         [](H&) { return hostile::wavWithChunks(65537); }, Outcome::Fails},
        {"wav with 120000 cue points in descending order", "cues.wav",
         [](H&) { return hostile::wavWithCues(120000); }, Outcome::Plays,
         [](H&) { return hostile::wav({}, 44100 * 4); }},
        {"mp3 behind 100000 TXXX frames", "txxx.mp3",
         [](H& t) { return hostile::id3v2TxxxTag(100000) + t.base("mp3"); }, Outcome::Plays,
         [](H& t) { return t.base("mp3"); }},
        {"mp3 behind three tags in a row", "tags.mp3",
         [](H& t) {
             return hostile::id3v2TxxxTag(10) + hostile::id3v2TxxxTag(40000) +
                    hostile::id3v2TxxxTag(10) + t.base("mp3");
         },
         Outcome::Plays, [](H& t) { return t.base("mp3"); }},
        {"a tag of 100000 TXXX frames and nothing else", "tag-only.mp3",
         [](H&) { return hostile::id3v2TxxxTag(100000); }, Outcome::Fails},
        {"aiff with an ID3 chunk of 100000 TXXX frames", "id3.aiff",
         [](H& t) { return hostile::aiffWithId3Chunk(t.base("aiff"), 100000); }, Outcome::Plays,
         [](H& t) { return t.base("aiff"); }},
        {"flac with 200000 comments", "comments.flac",
         [](H& t) { return hostile::flacWithComments(t.base("flac"), 200000); }, Outcome::Plays,
         [](H& t) { return t.base("flac"); }},
        {"ogg Vorbis with 200000 comments", "comments.ogg",
         [](H& t) { return hostile::oggWithComments(t.base("ogg"), 200000); }, Outcome::Plays,
         [](H& t) { return t.base("ogg"); }},
        {"ogg Vorbis with a comment of 15 MB", "comment15m.ogg",
         [](H& t) { return hostile::oggWithComments(t.base("ogg"), 1, 15 << 20); }, Outcome::Plays},
        {"ogg Vorbis with a comment of 17 MB", "comment17m.ogg",
         [](H& t) { return hostile::oggWithComments(t.base("ogg"), 1, 17 << 20); }, Outcome::Fails},
        {"wma whose second stream claims 400 MB of codec data", "codec-data-claim.wma",
         [](H& t) { return hostile::asfWithCodecDataClaim(t.base("wma"), 400u << 20); },
         Outcome::Fails},
        {"wma with 65535 content descriptors", "descriptors.wma",
         [](H& t) { return hostile::asfWithDescriptors(t.base("wma"), 65535); }, Outcome::Plays,
         [](H& t) { return t.base("wma"); }},
    };
    std::vector<bool> bounded;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir_ / c.name;
        ASSERT_TRUE(testkit::writeBytes(path, c.bytes(*this)));
        const std::string expected =
            describe(c.outcome == Outcome::Plays ? kPlayedToEnd : kFailedToOpen);
        const std::string got = describe(openAndDecodeInChild(path, 30));
        EXPECT_EQ(got, expected);
        bounded.push_back(got == expected);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (!bounded[i]) continue;  // it would take as long here, without a limit
        SCOPED_TRACE(c.what);
        const fs::path path = dir_ / c.name;
        const std::vector<float> pcm = playThroughDevice(path, c.outcome);
        if (c.same_sound_as) {
            const fs::path normal = dir_ / (std::string("normal-") + c.name);
            ASSERT_TRUE(testkit::writeBytes(normal, c.same_sound_as(*this)));
            EXPECT_TRUE(pcm == playThroughDevice(normal, Outcome::Plays)) << "the same sound";
            EXPECT_GT(seconds(pcm), 0.9);
        }
    }
}

// Hiding a wav's tag chunks changes no sound: a tag chunk of odd length (padded) before and after
// the data is stepped over, and audio whose bytes spell a chunk id is left as it is.
TEST_F(HostileFiles, HidingTagsLeavesTheSoundAlone) {
    const std::string plain = hostile::wav({}, 44100 * 4);
    // A LIST chunk of odd length before the data, and one after it.
    std::string list = std::string("LIST\x0d\0\0\0INFOINAM\x01\0\0\0x", 21);
    list += '\0';  // pad
    std::string with_lists = plain.substr(0, 36) + list + plain.substr(36) + list;
    const std::uint32_t riff_size = std::uint32_t(with_lists.size() - 8);
    for (int i = 0; i < 4; ++i) with_lists[4 + i] = char((riff_size >> (8 * i)) & 0xff);
    // Audio whose bytes spell chunk ids: "LIST" in the data must stay as it is.
    std::string spelled = plain;
    for (std::size_t at = 44; at + 4 <= spelled.size(); at += 4096) spelled.replace(at, 4, "LIST");

    ASSERT_TRUE(testkit::writeBytes(dir_ / "plain.wav", plain));
    ASSERT_TRUE(testkit::writeBytes(dir_ / "lists.wav", with_lists));
    ASSERT_TRUE(testkit::writeBytes(dir_ / "spelled.wav", spelled));
    const std::vector<float> reference = playThroughDevice(dir_ / "plain.wav", Outcome::Plays);
    EXPECT_TRUE(playThroughDevice(dir_ / "lists.wav", Outcome::Plays) == reference);
    const std::vector<float> spelled_pcm = playThroughDevice(dir_ / "spelled.wav", Outcome::Plays);
    ASSERT_EQ(spelled_pcm.size(), reference.size());
    // The first sample pair of each "LIST" block is the bytes 'L' 'I' 'S' 'T' as 16-bit PCM.
    const float expected = float(std::int16_t('L' | 'I' << 8)) / 32768.0f;
    EXPECT_NEAR(spelled_pcm[0], expected, 1e-3);
}

}  // namespace
}  // namespace soundtest
