// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The command set on the manual clock: every command in every mode, position kept across stop,
// rewind, close and reopen, command syntax and element names.

#include <unistd.h>

#include "sound_test_support.h"

namespace soundtest {
namespace {

using sound::Code;

class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        wav_ = (dir_ / "tone.wav").string();
        ASSERT_TRUE(writeMedia(wav_, "wav", 0.5));
    }

    TempDir dir_;
    std::string wav_;
    ManualDevice dev_;
};

enum class State { NotOpen, Opened, Playing, Paused, Ended };

TEST_F(Commands, EveryCommandInEveryMode) {
    struct Row {
        State state;
        const char* command;  // %s stands for the quoted element
        Code code;
        const char* mode_after;  // "" when the element is not open afterwards
    };
    const Row rows[] = {
        {State::NotOpen, "play %s", Code::NotOpen, ""},
        {State::NotOpen, "pause %s", Code::NotOpen, ""},
        {State::NotOpen, "stop %s", Code::NotOpen, ""},
        {State::NotOpen, "seek %s to start", Code::NotOpen, ""},
        {State::NotOpen, "close %s", Code::NotOpen, ""},
        {State::NotOpen, "status %s mode", Code::NotOpen, ""},
        {State::NotOpen, "open %s", Code::Ok, "stopped"},

        {State::Opened, "play %s", Code::Ok, "playing"},
        {State::Opened, "pause %s", Code::Ok, "stopped"},
        {State::Opened, "stop %s", Code::Ok, "stopped"},
        {State::Opened, "seek %s to start", Code::Ok, "stopped"},
        {State::Opened, "close %s", Code::Ok, ""},
        {State::Opened, "open %s", Code::AlreadyOpen, "stopped"},

        {State::Playing, "play %s", Code::Ok, "playing"},
        {State::Playing, "pause %s", Code::Ok, "paused"},
        {State::Playing, "stop %s", Code::Ok, "stopped"},
        {State::Playing, "seek %s to start", Code::Ok, "stopped"},
        {State::Playing, "close %s", Code::Ok, ""},
        {State::Playing, "open %s", Code::AlreadyOpen, "playing"},

        {State::Paused, "play %s", Code::Ok, "playing"},
        {State::Paused, "pause %s", Code::Ok, "paused"},
        {State::Paused, "stop %s", Code::Ok, "stopped"},
        {State::Paused, "seek %s to start", Code::Ok, "stopped"},
        {State::Paused, "close %s", Code::Ok, ""},
        {State::Paused, "open %s", Code::AlreadyOpen, "paused"},

        // After the end of the sound "play" ends again at once, until rewound.
        {State::Ended, "play %s", Code::Ok, "stopped"},
        {State::Ended, "pause %s", Code::Ok, "stopped"},
        {State::Ended, "stop %s", Code::Ok, "stopped"},
        {State::Ended, "seek %s to start", Code::Ok, "stopped"},
        {State::Ended, "close %s", Code::Ok, ""},
        {State::Ended, "open %s", Code::AlreadyOpen, "stopped"},
    };
    const std::string e = "\"" + wav_ + "\"";
    for (const Row& row : rows) {
        std::string command = row.command;
        command.replace(command.find("%s"), 2, e);
        SCOPED_TRACE(command + " in state " + std::to_string(int(row.state)));

        if (row.state != State::NotOpen) {
            ASSERT_TRUE(dev_.send("open " + e).ok());
        }
        if (row.state == State::Playing || row.state == State::Paused) {
            ASSERT_TRUE(dev_.send("play " + e).ok());
            dev_.render(2048);
        }
        if (row.state == State::Paused) {
            ASSERT_TRUE(dev_.send("pause " + e).ok());
        }
        if (row.state == State::Ended) {
            ASSERT_TRUE(dev_.send("play " + e).ok());
            dev_.renderToEnd(wav_);
            ASSERT_EQ(dev_.mode(wav_), "stopped");
        }

        const sound::Result r = dev_.send(command);
        EXPECT_EQ(r.code, row.code) << r.error;
        EXPECT_EQ(r.ok(), r.error.empty());
        if (command.rfind("status", 0) == 0) {
            EXPECT_EQ(r.reply, row.mode_after);
        }
        EXPECT_EQ(dev_.mode(wav_), row.mode_after);
        dev_.send("close " + e);
    }
}

TEST_F(Commands, StopKeepsThePositionAndSeekRewinds) {
    const std::string e = "\"" + wav_ + "\"";
    ASSERT_TRUE(dev_.send("open " + e).ok());
    ASSERT_TRUE(dev_.send("seek " + e + " to start").ok());  // as the player does after open
    ASSERT_TRUE(dev_.send("play " + e).ok());
    const std::vector<float> whole = trimmed(dev_.renderToEnd(wav_));
    EXPECT_NEAR(seconds(whole), 0.5, 0.01);

    // Rewound, the same sound again; stopped and paused in the middle, nothing is lost or
    // repeated: the parts played add up to the whole sound, sample for sample.
    ASSERT_TRUE(dev_.send("seek " + e + " to start").ok());
    EXPECT_EQ(dev_.mode(wav_), "stopped");
    EXPECT_EQ(rmsDb(dev_.render(4096)), -200) << "seek must not play";
    ASSERT_TRUE(dev_.send("play " + e).ok());
    std::vector<float> parts = dev_.render(5000);
    ASSERT_TRUE(dev_.send("stop " + e).ok());
    EXPECT_EQ(rmsDb(dev_.render(3000)), -200) << "stopped must be silent";
    ASSERT_TRUE(dev_.send("play " + e).ok());
    for (float v : dev_.render(7000)) parts.push_back(v);
    ASSERT_TRUE(dev_.send("pause " + e).ok());
    EXPECT_EQ(rmsDb(dev_.render(3000)), -200) << "paused must be silent";
    ASSERT_TRUE(dev_.send("play " + e).ok());
    for (float v : dev_.renderToEnd(wav_)) parts.push_back(v);
    EXPECT_TRUE(trimmed(parts) == whole);

    // A seek while playing stops and rewinds: playing again gives the whole sound.
    ASSERT_TRUE(dev_.send("seek " + e + " to start").ok());
    ASSERT_TRUE(dev_.send("play " + e).ok());
    dev_.render(9000);
    ASSERT_TRUE(dev_.send("seek " + e + " to start").ok());
    EXPECT_EQ(dev_.mode(wav_), "stopped");
    ASSERT_TRUE(dev_.send("play " + e).ok());
    EXPECT_TRUE(trimmed(dev_.renderToEnd(wav_)) == whole);
}

TEST_F(Commands, CloseReleasesAndTheSamePathOpensAgainAtOnce) {
    const std::string e = "\"" + wav_ + "\"";
    ASSERT_TRUE(dev_.send("open " + e).ok());
    ASSERT_TRUE(dev_.send("play " + e).ok());
    dev_.render(4096);
    ASSERT_TRUE(dev_.send("close " + e).ok());
    EXPECT_EQ(dev_.send("status " + e + " mode").code, Code::NotOpen);
    EXPECT_EQ(rmsDb(dev_.render(2048)), -200) << "a closed element must not sound";

    ASSERT_TRUE(dev_.send("open " + e).ok());
    EXPECT_EQ(dev_.mode(wav_), "stopped");
    ASSERT_TRUE(dev_.send("play " + e).ok());
    EXPECT_NEAR(seconds(trimmed(dev_.renderToEnd(wav_))), 0.5, 0.01) << "from the start";
}

TEST_F(Commands, OutputRunsOnlyWhileSomethingPlays) {
    const std::string e = "\"" + wav_ + "\"";
    ASSERT_TRUE(dev_.send("open " + e).ok());
    EXPECT_FALSE(dev_.out().waitStarted(false));
    ASSERT_TRUE(dev_.send("play " + e).ok());
    EXPECT_TRUE(dev_.out().waitStarted(true));
    ASSERT_TRUE(dev_.send("pause " + e).ok());
    EXPECT_FALSE(dev_.out().waitStarted(false));
    ASSERT_TRUE(dev_.send("play " + e).ok());
    EXPECT_TRUE(dev_.out().waitStarted(true));
    dev_.renderToEnd(wav_);  // the end of the sound stops it too
    EXPECT_FALSE(dev_.out().waitStarted(false));
}

TEST_F(Commands, Syntax) {
    const std::string e = "\"" + wav_ + "\"";
    struct Row {
        std::string command;
        Code code;
        std::string reply;
    };
    const Row rows[] = {
        {"OPEN " + e, Code::Ok, ""},
        {"Status " + e + " MODE", Code::Ok, "stopped"},
        {"status " + wav_ + " mode", Code::Ok, "stopped"},  // unquoted: the next word
        {"  status   " + e + "   mode  ", Code::Ok, "stopped"},
        {"status" + e + "mode", Code::Ok, "stopped"},
        {"Play " + e, Code::Ok, ""},
        {"status " + e + " mode", Code::Ok, "playing"},
        {"SEEK " + e + " To Start", Code::Ok, ""},
        {"status " + e + " mode", Code::Ok, "stopped"},
        {"rewind " + e, Code::UnknownCommand, ""},
        {"", Code::UnknownCommand, ""},
        {"play", Code::BadSyntax, ""},
        {"play \"\"", Code::BadSyntax, ""},
        {"play \"" + wav_, Code::BadSyntax, ""},
        {"status " + e, Code::BadSyntax, ""},
        {"status " + e + " size", Code::BadSyntax, ""},
        {"seek " + e + " to end", Code::BadSyntax, ""},
        {"play " + e + " wait", Code::BadSyntax, ""},
        {"status " + e + " mode", Code::Ok, "stopped"},  // none of the failures had an effect
        {"open " + wav_, Code::AlreadyOpen, ""},
        {"close " + wav_, Code::Ok, ""},
        {"status " + e + " mode", Code::NotOpen, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        const sound::Result r = dev_.send(row.command);
        EXPECT_EQ(r.code, row.code) << r.error;
        EXPECT_EQ(r.reply, row.reply);
        EXPECT_EQ(r.error.empty(), r.ok());
    }
}

// The element is everything between the first and the last quote: spaces, quotes,
// backslashes, Japanese and bytes that are not UTF-8 are part of the file name.
TEST_F(Commands, ElementNamesAreTakenWhole) {
    const std::string names[] = {
        "with  two spaces.wav", "quote\" inside.wav",       "back\\slash\\.wav",
        "日本語の曲.wav",       "\xff\xfe latin1 \xe9.wav", "open play.wav",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path path = dir_ / name;
        fs::copy_file(wav_, path);
        const std::string e = "\"" + path.string() + "\"";
        ASSERT_TRUE(dev_.send("open " + e).ok()) << dev_.send("open " + e).error;
        ASSERT_TRUE(dev_.send("play " + e).ok());
        EXPECT_EQ(dev_.mode(path.string()), "playing");
        EXPECT_NEAR(seconds(trimmed(dev_.renderToEnd(path.string()))), 0.5, 0.01);
        EXPECT_TRUE(dev_.send("close " + e).ok());
        EXPECT_EQ(dev_.mode(path.string()), "");
    }
    // A name that exists only with a different case is another file: it does not open.
    EXPECT_EQ(dev_.send("open \"" + (dir_ / "TONE.wav").string() + "\"").code, Code::CannotOpen);
    // Nor does a name with a NUL byte, though the part before it names a file.
    const std::string with_nul = wav_ + std::string("\0.mp3", 5);
    EXPECT_EQ(dev_.send("open \"" + with_nul + "\"").code, Code::CannotOpen);
    EXPECT_EQ(dev_.mode(with_nul), "");
    EXPECT_EQ(dev_.mode(wav_), "");
}

TEST_F(Commands, TwoElementsMix) {
    const fs::path other = dir_ / "other.wav";
    fs::copy_file(wav_, other);
    const std::string a = "\"" + wav_ + "\"", b = "\"" + other.string() + "\"";
    ASSERT_TRUE(dev_.send("open " + a).ok());
    ASSERT_TRUE(dev_.send("open " + b).ok());
    ASSERT_TRUE(dev_.send("play " + a).ok());
    const std::vector<float> one = dev_.render(4096);
    ASSERT_TRUE(dev_.send("seek " + a + " to start").ok());
    ASSERT_TRUE(dev_.send("play " + a).ok());
    ASSERT_TRUE(dev_.send("play " + b).ok());
    const std::vector<float> both = dev_.render(4096);
    ASSERT_EQ(one.size(), both.size());
    for (std::size_t i = 0; i < one.size(); i += 97) EXPECT_FLOAT_EQ(both[i], 2 * one[i]);
}

}  // namespace
}  // namespace soundtest
