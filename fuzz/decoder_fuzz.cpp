// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// libFuzzer target: any bytes as a music file named "*.FUZZ_SUFFIX", opened through the decoder
// registry as the "open" command does, then read to the end of its sound.
//
// The file lives in a folder of this process's own, made at the first input and removed at
// exit. The decoder context lives as long as the process, as it lives as long as a device, so
// the SoundFont is loaded once. A slow or greedy open or read is a finding through libFuzzer's
// -timeout and -rss_limit_mb; a sound longer than kMaxSeconds is not (a MIDI file of a few bytes
// may rightly play for hours) and is read no further.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sound/decoder_registry.h"
#include "sound/device.h"
#include "sound/pcm_format.h"

#ifndef FUZZ_SUFFIX
#error "FUZZ_SUFFIX names the file suffix, e.g. wav"
#endif

namespace {

constexpr std::size_t kMaxSeconds = 30;
constexpr std::size_t kChunkFrames = 4096;

std::filesystem::path g_folder;

void removeFolder() {
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
}

const std::string& inputPath() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sorvinta-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        g_folder = pattern;
        std::atexit(removeFolder);
        return (g_folder / ("input." FUZZ_SUFFIX)).string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = inputPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }

    static sound::DecoderContext context =
        sound::makeDecoderContext(sound::DeviceOptions{}.soundfontPath);
    sound::OpenedStream opened = sound::openDecoder(path, context);
    if (!opened.stream) return 0;
    static std::vector<float> buffer(kChunkFrames * sound::kChannels);
    std::size_t frames = 0;
    while (frames < kMaxSeconds * sound::kSampleRate) {
        const std::size_t n = opened.stream->read(buffer.data(), kChunkFrames);
        if (n == 0) break;
        if (n > kChunkFrames) std::abort();  // more frames than there was room for
        frames += n;
    }
    return 0;
}
