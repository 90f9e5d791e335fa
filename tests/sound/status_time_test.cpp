// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// "status <element> length" and "status <element> position": milliseconds, across formats,
// sample rates and layouts, on the manual clock.

#include <string>

#include "sound_test_support.h"
#include "testkit/tagged_tone.h"

namespace soundtest {
namespace {

using testkit::Encoding;

struct LengthCase {
    const char* name;
    Encoding encoding;
    int rate;
    int channels;
};

TEST(StatusTime, LengthIsTheFilesOwnInMilliseconds) {
    // 1.5 s each; MPEG layer III adds the encoder's padding to what its header states.
    const LengthCase cases[] = {
        {"wav.wav", Encoding::Wav, 44100, 2},    {"wav48.wav", Encoding::Wav, 48000, 1},
        {"wav8.wav", Encoding::Wav, 8000, 1},    {"wma.wma", Encoding::Wma, 44100, 2},
        {"wma22.wma", Encoding::Wma, 22050, 1},  {"mp3.mp3", Encoding::Mp3, 44100, 2},
        {"mp3-22.mp3", Encoding::Mp3, 22050, 1}, {"mp3-48.mp3", Encoding::Mp3, 48000, 2},
        {"mp2.mp2", Encoding::Mp2, 44100, 2},    {"mp2-32.mp2", Encoding::Mp2, 32000, 1},
        {"mp2-48.mp2", Encoding::Mp2, 48000, 2},
    };
    TempDir dir;
    ManualDevice device;
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        std::string error;
        ASSERT_TRUE(
            testkit::writeTaggedTone(path, c.encoding, 1.5, {c.rate, c.channels, {}}, error))
            << error;
        ASSERT_TRUE(device.send("open " + quoted(path)).ok());
        const sound::Result r = device.send("status " + quoted(path) + " length");
        ASSERT_TRUE(r.ok()) << r.error;
        const long ms = std::stol(r.reply);
        EXPECT_GE(ms, 1480);
        EXPECT_LE(ms, 1580);
        EXPECT_EQ(device.send("close " + quoted(path)).code, sound::Code::Ok);
    }
}

// A MIDI file's length is the time of its last event (the melody's last note ends at 980 ms).
TEST(StatusTime, MidiLengthIsItsLastEvent) {
    TempDir dir;
    ManualDevice device;
    const fs::path path = dir / "m.mid";
    ASSERT_TRUE(testkit::writeMidi(path, testkit::melody(1.0)));
    const sound::Result opened = device.send("open " + quoted(path));
    if (midiUnavailable(opened)) GTEST_SKIP();
    ASSERT_TRUE(opened.ok()) << opened.error;
    const int length = std::stoi(device.send("status " + quoted(path) + " length").reply);
    EXPECT_GE(length, 970);
    EXPECT_LE(length, 1000);
}

TEST(StatusTime, PositionCountsWhatWasPlayed) {
    TempDir dir;
    ManualDevice device;
    const fs::path path = dir / "t.mp3";
    std::string error;
    ASSERT_TRUE(testkit::writeTaggedTone(path, Encoding::Mp3, 2.0, {22050, 1, {}}, error)) << error;
    const std::string el = quoted(path);
    auto position = [&] { return device.send("status " + el + " position").reply; };
    ASSERT_TRUE(device.send("open " + el).ok());
    EXPECT_EQ(position(), "0");
    ASSERT_TRUE(device.send("play " + el).ok());
    device.render(sound::kSampleRate / 2);
    EXPECT_EQ(position(), "500");
    device.send("pause " + el);
    device.render(sound::kSampleRate / 4);
    EXPECT_EQ(position(), "500") << "a paused element does not move";
    device.send("play " + el);
    device.render(sound::kSampleRate / 10);
    EXPECT_EQ(position(), "600");
    device.send("stop " + el);
    EXPECT_EQ(position(), "600") << "stop keeps the place";
    device.send("seek " + el + " to start");
    EXPECT_EQ(position(), "0");
    // Played to the end: the position is the sound's length, near the stated one.
    device.send("play " + el);
    const std::vector<float> pcm = trimmed(device.renderToEnd(path.string()));
    const long end = std::stol(position());
    EXPECT_GE(end, 1990);
    EXPECT_LE(end, std::stol(device.send("status " + el + " length").reply) + 30);
    EXPECT_NEAR(double(end), seconds(pcm) * 1000, 30);
}

TEST(StatusTime, QueriesOnWhatIsNotOpenOrNotKnownFail) {
    TempDir dir;
    ManualDevice device;
    const fs::path path = dir / "t.wav";
    ASSERT_TRUE(writeMedia(path, "wav", 0.5));
    const std::string el = quoted(path);
    EXPECT_EQ(device.send("status " + el + " length").code, sound::Code::NotOpen);
    EXPECT_EQ(device.send("status " + el + " position").reply, "");
    ASSERT_TRUE(device.send("open " + el).ok());
    EXPECT_EQ(device.send("STATUS " + el + " LENGTH").reply, "500");  // words in any case
    for (const char* rest : {" size", " length now", " position mode", ""})
        EXPECT_EQ(device.send("status " + el + rest).code, sound::Code::BadSyntax) << rest;
}

}  // namespace
}  // namespace soundtest
