// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/decoders/ffmpeg_limits.h"

#include <mutex>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

namespace sound {

namespace {

constexpr std::int64_t kProbeSize = 32 * 1024;  // stream-info probing; wav costs ~10 ms otherwise
// Content probing (FFmpeg's default is 1 MiB: ~45 ms for a file of noise). Up to ~100 KiB of
// junk before the first MPEG frame is still found.
constexpr int kFormatProbeSize = 128 * 1024;

}  // namespace

std::string refusedAudio(int rate, int channels, int format, bool known) {
    if ((known || rate != 0) && (rate < kMinInputRate || rate > kMaxInputRate))
        return "sample rate " + std::to_string(rate) + " Hz is outside " +
               std::to_string(kMinInputRate) + ".." + std::to_string(kMaxInputRate) + " Hz";
    if ((known || channels != 0) && (channels < 1 || channels > kMaxInputChannels))
        return std::to_string(channels) + " channels (at most " +
               std::to_string(kMaxInputChannels) + ")";
    if (known && (format < 0 || format >= AV_SAMPLE_FMT_NB)) return "unknown sample format";
    return {};
}

std::string refusedAudio(const AVCodecParameters& stream) {
    return refusedAudio(stream.sample_rate, stream.ch_layout.nb_channels, stream.format, false);
}

std::string refusedAudio(const AVFrame& frame) {
    return refusedAudio(frame.sample_rate, frame.ch_layout.nb_channels, frame.format);
}

void boundDemuxer(AVFormatContext& format) {
    format.probesize = kProbeSize;
    format.format_probesize = kFormatProbeSize;
}

void boundFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kMaxFfmpegBlock);
    });
}

}  // namespace sound
