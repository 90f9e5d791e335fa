// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The conversion to the output rate takes bounded memory whatever the rate ratio: a file whose
// header states a rate of a few hertz turns each packet into millions of output frames, which
// come out a piece at a time rather than all at once.

#include <malloc.h>

#include <cmath>
#include <cstdint>

#include "sound/decoder_registry.h"
#include "sound_test_support.h"

namespace soundtest {
namespace {

// A mono 8-bit wav at `rate` Hz holding `samples` samples of a sine.
std::string u8Wav(std::uint32_t rate, std::uint32_t samples) {
    auto le = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xff);
    };
    std::string fmt;
    le(fmt, 1, 2);     // PCM
    le(fmt, 1, 2);     // one channel
    le(fmt, rate, 4);  // frames a second
    le(fmt, rate, 4);  // bytes a second
    le(fmt, 1, 2);     // bytes a frame
    le(fmt, 8, 2);     // bits a sample
    std::string body = "WAVEfmt ";
    le(body, std::uint32_t(fmt.size()), 4);
    body += fmt + "data";
    le(body, samples, 4);
    for (std::uint32_t i = 0; i < samples; ++i)
        body += char(128 + int(std::lround(100 * std::sin(0.3 * i))));
    std::string file = "RIFF";
    le(file, std::uint32_t(body.size()), 4);
    return file + body;
}

std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

TEST(ConversionMemory, StaysBoundedAtAnyRateRatio) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // 4096-byte packets: at 10 Hz each one makes 18 million output frames (144 MB).
    for (const std::uint32_t rate : {1u, 10u}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        const fs::path path = dir / ("slow" + std::to_string(rate) + ".wav");
        ASSERT_TRUE(testkit::writeBytes(path, u8Wav(rate, 65536)));
        sound::DecoderContext context;
        const std::size_t before = heapInUse();
        sound::OpenedStream opened = sound::openDecoder(path.string(), context);
        if (!opened.stream) {  // a rate this low may be refused outright; then cleanly
            EXPECT_FALSE(opened.error.empty());
            continue;
        }
        // Ten seconds of output, the read size the device uses, watching the heap.
        std::vector<float> buffer(4096 * sound::kChannels);
        std::size_t peak = 0, frames = 0;
        while (frames < std::size_t(10 * sound::kSampleRate)) {
            const std::size_t n = opened.stream->read(buffer.data(), 4096);
            ASSERT_GT(n, 0u) << "ended early";
            frames += n;
            peak = std::max(peak, heapInUse());
        }
        EXPECT_LT(peak - std::min(peak, before), std::size_t(32) << 20);
        double sum = 0;
        for (float v : buffer) sum += double(v) * v;
        EXPECT_GT(sum, 0) << "the sound is there";
    }
}

}  // namespace
}  // namespace soundtest
