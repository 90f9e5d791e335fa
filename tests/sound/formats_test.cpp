// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The six formats, and what bad or misleading files do: the content decides, never the name.

#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "sound_test_support.h"

namespace soundtest {
namespace {

using sound::Code;

const char* const kFormats[] = {"wav", "wma", "mp3", "mp2", "mid", "midi"};

class Formats : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

    // Opens, plays to the end; returns what was rendered. Skips MIDI while it is not built.
    std::vector<float> playWhole(const fs::path& path, bool* skipped = nullptr) {
        const std::string e = quoted(path);
        const sound::Result r = dev_.send("open " + e);
        if (skipped) *skipped = midiUnavailable(r);
        if (skipped && *skipped) return {};
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(dev_.send("play " + e).ok());
        std::vector<float> pcm = trimmed(dev_.renderToEnd(path.string()));
        EXPECT_EQ(dev_.mode(path.string()), "stopped");
        EXPECT_TRUE(dev_.send("close " + e).ok());
        return pcm;
    }

    TempDir dir_;
    ManualDevice dev_;
};

TEST_F(Formats, EachDecodesNonSilentSoundOfTheRightLength) {
    for (const std::string format : kFormats) {
        SCOPED_TRACE(format);
        const fs::path path = dir_ / ("melody." + format);
        ASSERT_TRUE(writeMedia(path, format, 1.5));
        bool skipped = false;
        const std::vector<float> pcm = playWhole(path, &skipped);
        if (skipped) {
            std::cout << "[   SKIP   ] " << format << ": MIDI is not built yet\n";
            continue;
        }
        EXPECT_GT(rmsDb(pcm), -40);
        // Encoder delay and padding add a little; a MIDI file also rings out after the last
        // note.
        EXPECT_GT(seconds(pcm), 1.45);
        EXPECT_LT(seconds(pcm), isMidi(format) ? 4.0 : 1.6);
    }
}

TEST_F(Formats, RewindGivesTheSameSoundAgain) {
    for (const std::string format : kFormats) {
        SCOPED_TRACE(format);
        const fs::path path = dir_ / ("again." + format);
        ASSERT_TRUE(writeMedia(path, format, 1.0));
        const std::string e = quoted(path);
        const sound::Result r = dev_.send("open " + e);
        if (midiUnavailable(r)) continue;
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_TRUE(dev_.send("play " + e).ok());
        const std::vector<float> first = trimmed(dev_.renderToEnd(path.string()));
        ASSERT_TRUE(dev_.send("seek " + e + " to start").ok());
        ASSERT_TRUE(dev_.send("play " + e).ok());
        const std::vector<float> again = trimmed(dev_.renderToEnd(path.string()));
        if (isMidi(format)) {
            // A synthesizer is not sample-exact from one start to the next (its block phase
            // and release tails differ a little): the same length and loudness will do.
            EXPECT_NEAR(seconds(first), seconds(again), 0.1);
            EXPECT_NEAR(rmsDb(first), rmsDb(again), 1.0);
        } else {
            EXPECT_TRUE(first == again);
        }
        dev_.send("close " + e);
    }
}

TEST_F(Formats, TheContentDecidesNotTheSuffix) {
    const fs::path mp3 = dir_ / "real.mp3";
    ASSERT_TRUE(writeMedia(mp3, "mp3", 1.0));
    for (const char* name : {"song.mid", "song.midi", "song.wav", "song.wma", "song", "song.txt"}) {
        SCOPED_TRACE(name);
        fs::copy_file(mp3, dir_ / name);
        EXPECT_NEAR(seconds(playWhole(dir_ / name)), 1.0, 0.05);
    }
    // MIDI content named like a wav plays as MIDI.
    const fs::path midi = dir_ / "notes.wav";
    ASSERT_TRUE(writeMedia(midi, "mid", 1.0));
    bool skipped = false;
    const std::vector<float> pcm = playWhole(midi, &skipped);
    if (!skipped) {
        EXPECT_GT(rmsDb(pcm), -40);
    }
}

TEST_F(Formats, FilesThatHoldNoSoundFailToOpenCleanly) {
    std::mt19937 random(20240611);
    std::string noise(4096, '\0');
    for (char& c : noise) c = char(random());
    const std::string midi_garbage = std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xe0", 14) + noise;
    const std::string playlist = "#EXTM3U\n#EXTINF:1,\nreal.mp3\n";
    const std::string concat_script = "ffconcat version 1.0\nfile real.mp3\n";
    ASSERT_TRUE(writeMedia(dir_ / "real.mp3", "mp3", 1.0));

    struct Content {
        const char* what;
        std::string bytes;
    };
    const Content contents[] = {{"zero bytes", ""},
                                {"random bytes", noise},
                                {"MIDI header and garbage", midi_garbage},
                                {"playlist naming a playable file", playlist},
                                {"concat script naming a playable file", concat_script}};
    for (const Content& content : contents) {
        for (const std::string format : kFormats) {
            SCOPED_TRACE(std::string(content.what) + " as ." + format);
            const fs::path path = dir_ / ("bad." + format);
            ASSERT_TRUE(testkit::writeBytes(path, content.bytes));
            const sound::Result r = dev_.send("open " + quoted(path));
            EXPECT_EQ(r.code, Code::CannotOpen);
            EXPECT_FALSE(r.error.empty());
            EXPECT_EQ(dev_.send("status " + quoted(path) + " mode").reply, "");
        }
    }

    // Not files at all: none opens, and a named pipe does not block the open.
    const fs::path fifo = dir_ / "pipe.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder.mp3");
    for (const fs::path& path : {fifo, dir_ / "folder.mp3", dir_ / "missing.mp3"}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(dev_.send("open " + quoted(path)).code, Code::CannotOpen);
        EXPECT_EQ(dev_.mode(path.string()), "");
    }
}

// The file is opened once and read from that descriptor: a named pipe put in its place after
// "open" (which would block a second open by name) changes nothing, also across a rewind.
TEST_F(Formats, AnOpenElementNeverOpensItsFileAgainByName) {
    for (const std::string format : kFormats) {
        SCOPED_TRACE(format);
        const fs::path path = dir_ / ("swapped." + format);
        ASSERT_TRUE(writeMedia(path, format, 1.0));
        const std::string e = quoted(path);
        const sound::Result r = dev_.send("open " + e);
        if (midiUnavailable(r)) continue;
        ASSERT_TRUE(r.ok()) << r.error;
        const fs::path fifo = dir_ / "pipe";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        fs::rename(fifo, path);
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(dev_.send("seek " + e + " to start").ok());
            ASSERT_TRUE(dev_.send("play " + e).ok());
            const std::vector<float> pcm = trimmed(dev_.renderToEnd(path.string()));
            EXPECT_GT(pcm.size(), std::size_t(sound::framesFromMs(800) * sound::kChannels));
        }
        EXPECT_TRUE(dev_.send("close " + e).ok());
        fs::remove(path);
    }
}

TEST_F(Formats, ATruncatedFilePlaysWhatItHoldsAndEndsEarly) {
    for (const std::string format : kFormats) {
        SCOPED_TRACE(format);
        const fs::path whole = dir_ / ("whole." + format);
        ASSERT_TRUE(writeMedia(whole, format, 3.0));
        const std::string bytes = testkit::readBytes(whole);
        const fs::path cut = dir_ / ("cut." + format);
        ASSERT_TRUE(testkit::writeBytes(cut, bytes.substr(0, bytes.size() / 2)));

        const sound::Result r = dev_.send("open " + quoted(cut));
        if (midiUnavailable(r)) continue;
        if (isMidi(format) && r.code == Code::CannotOpen) continue;  // MIDI may refuse a cut file
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_TRUE(dev_.send("play " + quoted(cut)).ok());
        const std::vector<float> pcm = trimmed(dev_.renderToEnd(cut.string(), 10));
        EXPECT_EQ(dev_.mode(cut.string()), "stopped") << "ends at the end of its data";
        EXPECT_LT(seconds(pcm), 2.2);
        if (!isMidi(format)) {
            EXPECT_GT(seconds(pcm), 1.0);
            EXPECT_GT(rmsDb(pcm), -40);
        }
        dev_.send("close " + quoted(cut));
    }
}

// A MIDI element opened while another plays leaves the shared synthesizer to the playing one:
// it decodes nothing until it plays itself, so the held chord of the playing one goes on
// without a gap. Played later, it sounds at once.
TEST_F(Formats, AnIdleMidiElementLeavesThePlayingOneAlone) {
    const fs::path a = dir_ / "chord.mid", b = dir_ / "other.mid";
    std::vector<testkit::MidiNote> chord;
    for (int key : {48, 60, 64, 67}) chord.push_back({key, 0, 2500, 127});
    ASSERT_TRUE(testkit::writeMidi(a, chord));
    ASSERT_TRUE(writeMedia(b, "mid", 1.0));
    const sound::Result r = dev_.send("open " + quoted(a));
    if (midiUnavailable(r)) GTEST_SKIP() << "MIDI is not built yet";
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_TRUE(dev_.send("play " + quoted(a)).ok());
    std::vector<float> pcm = dev_.render(sound::framesFromMs(300));
    ASSERT_TRUE(dev_.send("open " + quoted(b)).ok());
    for (float v : dev_.render(sound::framesFromMs(1700))) pcm.push_back(v);

    const std::size_t window = sound::framesFromMs(5) * sound::kChannels;
    for (std::size_t at = sound::framesFromMs(50) * sound::kChannels; at + window <= pcm.size();
         at += window) {
        const std::vector<float> part(pcm.begin() + std::ptrdiff_t(at),
                                      pcm.begin() + std::ptrdiff_t(at + window));
        ASSERT_GT(rmsDb(part), -60)
            << "silent at " << at / sound::kChannels * 1000 / sound::kSampleRate << " ms";
    }

    ASSERT_TRUE(dev_.send("stop " + quoted(a)).ok());
    ASSERT_TRUE(dev_.send("play " + quoted(b)).ok());
    EXPECT_GT(rmsDb(dev_.render(sound::framesFromMs(250))), -40);
}

// A large tag before the first frame (cover art) must not defeat the content probe.
TEST_F(Formats, Mp3BehindALargeTagOpens) {
    const fs::path mp3 = dir_ / "plain.mp3";
    ASSERT_TRUE(writeMedia(mp3, "mp3", 1.0));
    std::string audio = testkit::readBytes(mp3);
    if (audio.rfind("ID3", 0) == 0) {  // drop ffmpeg's own small tag
        const auto* b = reinterpret_cast<const unsigned char*>(audio.data());
        const std::size_t len = (b[6] << 21 | b[7] << 14 | b[8] << 7 | b[9]) + 10;
        audio.erase(0, len);
    }
    const std::size_t tag = 300 * 1024;  // ID3v2.4 tag of padding; the size is syncsafe
    std::string bytes = "ID3\x04";
    bytes += std::string(2, '\0');
    for (int shift : {21, 14, 7, 0}) bytes += char((tag >> shift) & 0x7f);
    bytes += std::string(tag, '\0');
    bytes += audio;
    const fs::path tagged = dir_ / "tagged.mp3";
    ASSERT_TRUE(testkit::writeBytes(tagged, bytes));
    EXPECT_NEAR(seconds(playWhole(tagged)), 1.0, 0.05);
}

// A file name that reads like an FFmpeg URL is only a file name.
TEST_F(Formats, UrlLikeNamesAreJustFiles) {
    ASSERT_TRUE(writeMedia(dir_ / "a.mp3", "mp3", 1.0));
    ASSERT_TRUE(writeMedia(dir_ / "b.mp3", "mp3", 1.0));
    const std::string names[] = {"concat:a.mp3|b.mp3", "file:a.mp3", "pipe:0", "subfile:x.mp3"};
    for (const std::string& name : names) fs::copy_file(dir_ / "a.mp3", dir_ / name);
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_.path());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(seconds(playWhole(name)), 1.0, 0.05);  // one file: not a.mp3 + b.mp3
    }
    EXPECT_EQ(dev_.send("open \"concat:b.mp3|a.mp3\"").code, Code::CannotOpen);  // no such file
    fs::current_path(cwd);
}

}  // namespace
}  // namespace soundtest
