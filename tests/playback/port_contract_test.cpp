// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The scripted port that the player's tests use must answer as the real sound layer does: one
// table of command sequences runs against both, and every step must give the same result code
// and reply.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "playback/device_port.h"
#include "scripted_port.h"
#include "testkit/manual_output.h"
#include "testkit/media_fixtures.h"

namespace sorvinta {
namespace {

// A step: a command in which "A" stands for the element of a playable file and "M" for that of
// a missing one; or "<end>": the playing element plays to the end of its sound.
struct Sequence {
    const char* what;
    std::vector<const char*> steps;
};

const Sequence kSequences[] = {
    {"the modes of one element",
     {"Open A", "status A mode", "play A", "status A mode", "pause A", "status A mode", "play A",
      "status A mode", "stop A", "status A mode", "pause A", "status A mode", "seek A to start",
      "status A mode", "close A", "status A mode"}},
    {"a file that does not open",
     {"Open M", "status M mode", "status M length", "status M position", "play M", "stop M",
      "close M"}},
    {"open twice, close twice, open again",
     {"Open A", "Open A", "close A", "close A", "status A mode", "open A", "status A mode",
      "close A"}},
    {"the end of the sound",
     {"Open A", "seek A to start", "play A", "<end>", "status A mode", "play A", "status A mode",
      "pause A", "status A mode", "seek A to start", "play A", "status A mode", "stop A",
      "close A"}},
    {"no track opened yet: the element is empty", {"status  mode", "play ", "stop ", "close "}},
    {"stop while paused, then play",
     {"Open A", "play A", "pause A", "stop A", "status A mode", "play A", "status A mode",
      "close A"}},
};

class PortContract : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const std::string file = dir_.filePath("a.wav").toStdString();
        std::string error;
        ASSERT_TRUE(testkit::writeTone(file, testkit::Encoding::Wav, 0.3, error)) << error;
        playable_ = '"' + QByteArray::fromStdString(file) + '"';
        missing_ = '"' + dir_.filePath("missing.mp3").toUtf8() + '"';
        sound::DeviceOptions options;
        options.openWait = std::chrono::minutes(2);  // every open answered at once, as the script's
        options.makeOutput = [this] {
            auto out = std::make_unique<sound::ManualOutput>();
            out_ = out.get();
            return out;
        };
        device_ = std::make_unique<DevicePort>(std::move(options));
    }

    QByteArray command(const char* step) const {
        QByteArray c(step);
        c.replace(" A", " " + playable_);
        c.replace(" M", " " + missing_);
        return c;
    }

    // Plays the element to its end on both ports.
    void playToEnd() {
        scripted_.finishPlaying();
        const QByteArray status = "status " + playable_ + " mode";
        for (int i = 0; i < 200 && device_->send(status).reply == "playing"; ++i)
            ASSERT_TRUE(out_->advance(sound::ManualOutput::kPeriodFrames));
        ASSERT_EQ(device_->send(status).reply, "stopped");
    }

    QTemporaryDir dir_;
    QByteArray playable_, missing_;
    testing::ScriptedPort scripted_;
    sound::ManualOutput* out_ = nullptr;
    std::unique_ptr<DevicePort> device_;
};

TEST_F(PortContract, TheScriptedPortAnswersAsTheDeviceDoes) {
    for (const Sequence& sequence : kSequences) {
        SCOPED_TRACE(sequence.what);
        for (const char* step : sequence.steps) {
            SCOPED_TRACE(step);
            if (QByteArray(step) == "<end>") {
                playToEnd();
                continue;
            }
            const SoundAnswer real = device_->send(command(step));
            const SoundAnswer fake = scripted_.send(command(step));
            EXPECT_EQ(fake.code, real.code);
            EXPECT_EQ(fake.reply, real.reply);
            EXPECT_EQ(fake.error.isEmpty(), real.error.isEmpty());
        }
    }
}

}  // namespace
}  // namespace sorvinta
