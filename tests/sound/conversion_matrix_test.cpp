// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Every rate, layout and sample format the FFmpeg formats hold plays as FFmpeg's own conversion
// of it to the output format: files made here, played through the device (decoder, FIFO, mix,
// manual output) and compared sample by sample with what the ffmpeg tool makes of them.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>

#include "sound_test_support.h"

namespace soundtest {
namespace {

using testkit::Encoding;

// Both sides run the same decoder and libswresample with its defaults on the same frames, so
// they agree to float rounding (here they are identical): a sample that differs by more than a
// third of a 16-bit step is a fault, not rounding. A dropped or repeated stretch of the tone,
// the fault this guards against, differs by up to its peak (about 0.06).
constexpr float kTolerance = 1e-5f;

struct Cell {
    Encoding encoding;
    std::string codec;  // ffmpeg encoder
    int rate;
    int channels;

    std::string name() const {
        std::ostringstream s;
        s << codec << "_" << rate << "_" << (channels == 6 ? "5.1" : std::to_string(channels));
        return s.str();
    }
};

struct Group {
    const char* name;  // the test case
    Encoding encoding;
    const char* codec;
    std::vector<int> rates;
    std::vector<int> channels;
};

const std::vector<int> kWavRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000};
const std::vector<int> kWmaRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
const std::vector<int> kMp3Rates = {8000,  11025, 12000, 16000, 22050,
                                    24000, 32000, 44100, 48000};                // MPEG-1, 2 and 2.5
const std::vector<int> kMp2Rates = {16000, 22050, 24000, 32000, 44100, 48000};  // MPEG-1 and 2

// The ffmpeg tool writes ADPCM in wav for one or two channels only.
const Group kGroups[] = {
    {"WavU8", Encoding::Wav, "pcm_u8", kWavRates, {1, 2, 6}},
    {"WavS16", Encoding::Wav, "pcm_s16le", kWavRates, {1, 2, 6}},
    {"WavS24", Encoding::Wav, "pcm_s24le", kWavRates, {1, 2, 6}},
    {"WavS32", Encoding::Wav, "pcm_s32le", kWavRates, {1, 2, 6}},
    {"WavFloat", Encoding::Wav, "pcm_f32le", kWavRates, {1, 2, 6}},
    {"WavImaAdpcm", Encoding::Wav, "adpcm_ima_wav", kWavRates, {1, 2}},
    {"WavMsAdpcm", Encoding::Wav, "adpcm_ms", kWavRates, {1, 2}},
    {"WavALaw", Encoding::Wav, "pcm_alaw", kWavRates, {1, 2, 6}},
    {"WavMuLaw", Encoding::Wav, "pcm_mulaw", kWavRates, {1, 2, 6}},
    {"WmaV1", Encoding::Wma, "wmav1", kWmaRates, {1, 2}},
    {"WmaV2", Encoding::Wma, "wmav2", kWmaRates, {1, 2}},
    {"Mp3", Encoding::Mp3, "libmp3lame", kMp3Rates, {1, 2}},
    {"Mp2", Encoding::Mp2, "mp2", kMp2Rates, {1, 2}},
};

constexpr double kSeconds = 0.6;

// Power of `frequency` in one channel of interleaved stereo, frames [from, to) (Goertzel, over a
// Hann window so that the neighbouring tones do not leak into it).
double power(const std::vector<float>& pcm, int channel, double frequency, std::size_t from,
             std::size_t to) {
    const double w = 2 * M_PI * frequency / sound::kSampleRate;
    const double k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i - from) / double(to - from));
        const double s = hann * pcm[i * sound::kChannels + std::size_t(channel)] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double n = double(to - from);
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (n * n);
}

// Which output side each source channel belongs to: 0 left, 1 right, 2 both; -1 unchecked (LFE,
// which the down-mix leaves out).
int sideOf(int channel, int channels) {
    if (channels == 1) return 2;
    static const int k51[] = {0, 1, 2, -1, 0, 1};
    return channels == 2 ? channel : k51[channel];
}

// Left stays left: in the first part of the melody each source channel's tone is on its side of
// the output and not on the other. Checked on the reference as well as on our sound, so that a
// mapping that both got wrong would show.
std::string checkChannels(const std::vector<float>& pcm, const Cell& cell) {
    const std::size_t frames = pcm.size() / sound::kChannels;
    const std::size_t from = sound::framesFromMs(30), to = sound::framesFromMs(170);
    if (frames < to) return "too short to check the channels";
    std::ostringstream problems;
    for (int c = 0; c < cell.channels; ++c) {
        const int side = sideOf(c, cell.channels);
        if (side < 0) continue;
        const double hz = testkit::toneHz(c, 0);
        const double left = power(pcm, 0, hz, from, to), right = power(pcm, 1, hz, from, to);
        const double db = 10 * std::log10(std::max(left, 1e-30) / std::max(right, 1e-30));
        const bool ok = side == 2 ? std::fabs(db) < 0.5 : side == 0 ? db > 30 : db < -30;
        if (!ok) problems << "channel " << c << " (" << hz << " Hz): left/right " << db << " dB; ";
        if (std::max(left, right) < 1e-6)
            problems << "channel " << c << " (" << hz << " Hz) is missing; ";
    }
    return problems.str();
}

// Compares what played with the reference: as many frames (up to the last that is not silent),
// one either way, and the same samples. Empty if they agree.
std::string compare(const std::vector<float>& played, const std::vector<float>& reference,
                    float* max_diff) {
    const std::size_t n = reference.size() / sound::kChannels;
    std::ostringstream problems;
    if (n < 2) return "the reference is empty";
    const std::size_t sounding = trimmed(played).size() / sound::kChannels;
    const std::size_t ref_sounding = trimmed(reference).size() / sound::kChannels;
    if (sounding + 1 < ref_sounding || sounding > ref_sounding + 1)
        problems << "plays " << sounding << " frames, FFmpeg's conversion " << ref_sounding << "; ";
    *max_diff = 0;
    std::size_t first_bad = SIZE_MAX;
    for (std::size_t i = 0; i < (n - 1) * sound::kChannels; ++i) {
        const float ours = i < played.size() ? played[i] : 0.0f;
        const float d = std::fabs(ours - reference[i]);
        *max_diff = std::max(*max_diff, d);
        if (d > kTolerance && first_bad == SIZE_MAX) first_bad = i / sound::kChannels;
    }
    if (first_bad != SIZE_MAX)
        problems << "differs from frame " << first_bad << " of " << n << " (max " << *max_diff
                 << "); ";
    return problems.str();
}

struct Outcome {
    std::string problems;  // empty: as FFmpeg converts it
    float max_diff = 0;
};

Outcome runCell(const Cell& cell, const fs::path& dir) {
    Outcome outcome;
    const fs::path path = dir / (cell.name() + "." + testkit::suffixOf(cell.encoding));
    std::string error;
    if (!testkit::writeTone(path, cell.encoding, kSeconds, {cell.rate, cell.channels, cell.codec},
                            error)) {
        outcome.problems = "cannot make the file: " + error;
        return outcome;
    }
    std::vector<float> reference;
    if (!testkit::ffmpegConversion(path, &reference, error)) {
        outcome.problems = "no reference: " + error;
        return outcome;
    }
    ManualDevice dev;
    const std::string e = quoted(path);
    const sound::Result r = dev.send("open " + e);
    if (!r.ok()) {
        outcome.problems = "does not open: " + r.error;
        return outcome;
    }
    dev.send("play " + e);
    const std::vector<float> played = dev.renderToEnd(path.string(), 5);
    dev.send("close " + e);
    outcome.problems = compare(played, reference, &outcome.max_diff);
    const std::string channels = checkChannels(played, cell);
    const std::string ref_channels = checkChannels(reference, cell);
    if (!channels.empty()) outcome.problems += "played: " + channels;
    if (!ref_channels.empty()) outcome.problems += "reference: " + ref_channels;
    if (rmsDb(reference) < -50) outcome.problems += "the reference is nearly silent; ";
    return outcome;
}

void PrintTo(const Group& group, std::ostream* os) {
    *os << group.name;
}

class ConversionMatrix : public ::testing::TestWithParam<Group> {};

TEST_P(ConversionMatrix, PlaysAsFfmpegConvertsIt) {
    const Group& group = GetParam();
    std::vector<Cell> cells;
    for (int rate : group.rates)
        for (int channels : group.channels)
            cells.push_back({group.encoding, group.codec, rate, channels});

    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::vector<Outcome> outcomes(cells.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < cells.size();)
                outcomes[i] = runCell(cells[i], dir.path());
        });
    for (auto& w : workers) w.join();

    float worst = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(outcomes[i].problems, "") << cells[i].name();
        worst = std::max(worst, outcomes[i].max_diff);
    }
    std::cout << "[   INFO   ] " << cells.size() << " files; largest difference from FFmpeg's "
              << "conversion: " << worst << "\n";
}

INSTANTIATE_TEST_SUITE_P(Formats, ConversionMatrix, ::testing::ValuesIn(kGroups),
                         [](const auto& info) { return std::string(info.param.name); });

// Raw MPEG audio may change its rate and channels between frames (files joined end to end). The
// first part plays to its last frame, the tail of its resampler included (the ffmpeg tool drops
// that tail when it reconfigures), and the second part follows without a gap.
TEST(ConversionFormatChange, BothPartsPlayWhole) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const fs::path first = dir / "first.mp2", second = dir / "second.mp2";
    const fs::path joined = dir / "joined.mp2";
    std::string error;
    ASSERT_TRUE(testkit::writeTone(first, Encoding::Mp2, 0.5, {48000, 2, ""}, error)) << error;
    ASSERT_TRUE(testkit::writeTone(second, Encoding::Mp2, 0.5, {22050, 1, ""}, error)) << error;
    ASSERT_TRUE(
        testkit::writeBytes(joined, testkit::readBytes(first) + testkit::readBytes(second)));
    std::vector<float> a, b;
    ASSERT_TRUE(testkit::ffmpegConversion(first, &a, error)) << error;
    ASSERT_TRUE(testkit::ffmpegConversion(second, &b, error)) << error;

    ManualDevice dev;
    ASSERT_TRUE(dev.send("open " + quoted(joined)).ok());
    ASSERT_TRUE(dev.send("play " + quoted(joined)).ok());
    const std::vector<float> played = trimmed(dev.renderToEnd(joined.string(), 5));
    EXPECT_NEAR(double(played.size() / sound::kChannels),
                double((a.size() + b.size()) / sound::kChannels), 1.0);
    const std::size_t window = sound::framesFromMs(5) * sound::kChannels;
    // From 30 ms on: the MPEG decoder's filter delay starts every stream with about 10 ms of
    // near silence.
    for (std::size_t at = 6 * window; at + 2 * window <= played.size(); at += window) {
        const std::vector<float> part(played.begin() + std::ptrdiff_t(at),
                                      played.begin() + std::ptrdiff_t(at + window));
        ASSERT_GT(rmsDb(part), -40) << "a gap at frame " << at / sound::kChannels;
    }
}

}  // namespace
}  // namespace soundtest
