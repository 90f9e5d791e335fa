// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// mci-decode FILE...: decodes each file as fast as possible through the sound layer's decoder
// plugins (content decides, as for "open") and prints one line per file: the plugin, frames,
// seconds of audio, peak and RMS level (dBFS), the time from open to the first decoded frame,
// the decoding time and the CPU time of open and decoding (the process's start left out). A file
// that fails to open gets the reason and the time it took (open_ms). Exit 1 if any file failed
// to open.
//
// Files given twice show the first open of the process apart from later ones (shared
// resources such as the MIDI SoundFont are loaded at the first MIDI open).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "sound/decoder_registry.h"
#include "sound/device.h"
#include "sound/pcm_format.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Peak and sum of squares, in independent lanes so the compiler can vectorise it: the level
// must not cost more than the decoding it reports on.
struct Level {
    static constexpr std::size_t kLanes = 8;
    float max[kLanes] = {};
    double sum = 0;

    void add(const float* samples, std::size_t count) {
        float acc[kLanes] = {};
        std::size_t i = 0;
        for (; i + kLanes <= count; i += kLanes)
            for (std::size_t k = 0; k < kLanes; ++k) {
                const float v = samples[i + k];
                acc[k] += v * v;
                max[k] = std::max(max[k], std::fabs(v));
            }
        for (; i < count; ++i) {
            acc[0] += samples[i] * samples[i];
            max[0] = std::max(max[0], std::fabs(samples[i]));
        }
        for (float a : acc) sum += a;
    }
    double peak() const { return *std::max_element(max, max + kLanes); }
};

double dbfs(double v) {
    return v > 0 ? 20.0 * std::log10(v) : -INFINITY;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mci-decode FILE...\n");
        return 2;
    }
    sound::DecoderContext context = sound::makeDecoderContext(sound::DeviceOptions{}.soundfontPath);
    constexpr std::size_t kChunk = 4096;
    std::vector<float> buffer(kChunk * sound::kChannels);
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        const Clock::time_point start = Clock::now();
        const double cpuStart = cpuMs();
        sound::OpenedStream opened = sound::openDecoder(path, context);
        if (!opened.stream) {
            std::printf("%s: cannot open: %s open_ms=%.2f\n", path.c_str(), opened.error.c_str(),
                        msSince(start));
            ++failed;
            continue;
        }
        std::size_t n = opened.stream->read(buffer.data(), kChunk);
        const double firstMs = msSince(start);
        std::size_t frames = 0;
        Level level;
        for (; n > 0; n = opened.stream->read(buffer.data(), kChunk)) {
            level.add(buffer.data(), n * sound::kChannels);
            frames += n;
        }
        const double peak = level.peak(), sum = level.sum;
        const double totalMs = msSince(start);
        const double cpuUsed = cpuMs() - cpuStart;
        const double rms = frames ? std::sqrt(sum / double(frames * sound::kChannels)) : 0;
        std::printf(
            "%s: plugin=%s frames=%zu seconds=%.3f peak_db=%.1f rms_db=%.1f "
            "first_frame_ms=%.2f total_ms=%.1f cpu_ms=%.1f\n",
            path.c_str(), opened.plugin, frames, double(frames) / sound::kSampleRate, dbfs(peak),
            dbfs(rms), firstMs, totalMs, cpuUsed);
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
