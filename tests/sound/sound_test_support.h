// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Shared pieces of the sound layer's tests: a temp dir, a device on the manual clock, and
// helpers that play an element to its end without waiting in real time.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sound/device.h"
#include "sound/pcm_format.h"
#include "testkit/manual_output.h"
#include "testkit/media_fixtures.h"
#include "testkit/temp_dir.h"

namespace soundtest {

namespace fs = std::filesystem;

// A temporary folder for a test of the sound layer.
class TempDir : public testkit::TempDir {
  public:
    TempDir() : testkit::TempDir("sorvinta-mci") {}
};

inline std::string quoted(const fs::path& p) {
    return "\"" + p.string() + "\"";
}

// An open wait that no open of the tests' files reaches.
inline constexpr std::chrono::milliseconds kOpenAtOnce{120000};

// A device whose output is the manual clock.
class ManualDevice {
  public:
    // `openWait`: how long "open" waits before it leaves the element "not ready". By default as
    // long as the open takes, as on a local disk on a quiet machine: the tests on the manual clock
    // are about what plays, and a loaded machine (a parallel test run) must not turn their opens
    // into background ones; the background open has tests of its own that pass a short wait.
    // `openFile`: how files are opened (DeviceOptions::openFile); by default by their content.
    explicit ManualDevice(std::chrono::milliseconds openWait = kOpenAtOnce,
                          sound::OpenFile openFile = {}) {
        sound::DeviceOptions options;
        options.openWait = openWait;
        options.openFile = std::move(openFile);
        options.makeOutput = [this] {
            auto o = std::make_unique<sound::ManualOutput>();
            out_ = o.get();
            return o;
        };
        device_ = std::make_unique<sound::Device>(std::move(options));
    }

    sound::Result send(const std::string& command) { return device_->send(command); }
    std::string mode(const std::string& element) {
        return send("status \"" + element + "\" mode").reply;
    }
    sound::ManualOutput& out() { return *out_; }
    sound::Device& device() { return *device_; }

    // Renders `frames` frames and returns them.
    std::vector<float> render(std::size_t frames) {
        EXPECT_TRUE(out_->advance(frames));
        return out_->takeCaptured();
    }

    // Renders period by period until the element is no longer playing (or `limit_seconds` of
    // sound have passed). Returns what was rendered; `periods` receives how many periods.
    std::vector<float> renderToEnd(const std::string& element, double limit_seconds = 30,
                                   std::size_t* periods = nullptr) {
        const std::size_t limit = std::size_t(limit_seconds * sound::kSampleRate);
        std::size_t n = 0;
        while (n * sound::ManualOutput::kPeriodFrames < limit && mode(element) == "playing") {
            EXPECT_TRUE(out_->advance(sound::ManualOutput::kPeriodFrames));
            ++n;
        }
        if (periods) *periods = n;
        return out_->takeCaptured();
    }

  private:
    sound::ManualOutput* out_ = nullptr;
    std::unique_ptr<sound::Device> device_;
};

inline double seconds(const std::vector<float>& pcm) {
    return double(pcm.size() / sound::kChannels) / sound::kSampleRate;
}

inline double rmsDb(const std::vector<float>& pcm) {
    double sum = 0;
    for (float v : pcm) sum += double(v) * v;
    const double rms = pcm.empty() ? 0 : std::sqrt(sum / double(pcm.size()));
    return rms > 0 ? 20 * std::log10(rms) : -200;
}

// Drops trailing exact zeros (the silence rendered after the end), whole frames only.
inline std::vector<float> trimmed(std::vector<float> pcm) {
    std::size_t n = pcm.size();
    while (n >= 2 && pcm[n - 1] == 0.0f && pcm[n - 2] == 0.0f) n -= 2;
    pcm.resize(n);
    return pcm;
}

// Writes a tone or a MIDI melody in the format named by `format` ("wav", "wma", "mp3", "mp2",
// "mid", "midi") to `path`. The tones come at rates and in layouts users have, not all at the
// output's 44100 Hz stereo: wav 48000 Hz stereo, wma 32000 Hz mono, mp3 44100 Hz stereo, mp2
// 48000 Hz mono.
inline bool writeMedia(const fs::path& path, const std::string& format, double secs) {
    using testkit::Encoding;
    if (format == "mid" || format == "midi") return testkit::writeMidi(path, testkit::melody(secs));
    const Encoding e = format == "wav"   ? Encoding::Wav
                       : format == "wma" ? Encoding::Wma
                       : format == "mp3" ? Encoding::Mp3
                                         : Encoding::Mp2;
    const testkit::ToneFormat tone = format == "wav"   ? testkit::ToneFormat{48000, 2, ""}
                                     : format == "wma" ? testkit::ToneFormat{32000, 1, ""}
                                     : format == "mp3" ? testkit::ToneFormat{44100, 2, ""}
                                                       : testkit::ToneFormat{48000, 1, ""};
    std::string error;
    const bool ok = testkit::writeTone(path, e, secs, tone, error);
    if (!ok) ADD_FAILURE() << error;
    return ok;
}

inline bool isMidi(const std::string& format) {
    return format == "mid" || format == "midi";
}

// The MIDI plugin reports "not built yet" until it exists; its rows are skipped until then.
inline bool midiUnavailable(const sound::Result& open_result) {
    return !open_result.ok() && open_result.error.find("not built") != std::string::npos;
}

}  // namespace soundtest
