// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/decoders/ffmpeg_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstring>
#include <vector>

#include "sound/decoders/ffmpeg_io.h"
#include "sound/decoders/ffmpeg_limits.h"
#include "sound/pcm_format.h"

namespace sound {

namespace {

constexpr int kIoBufferSize = 32 * 1024;
constexpr int kMaxBadPackets = 8;  // damaged frames skipped in a row before giving up
constexpr const char* kContainers = "wav,asf,mp3,mpeg,flac,ogg,aiff";
constexpr int kConvertFrames = 4096;  // most frames one resampler call gives out
const std::uint8_t kNoSampleBytes[1] = {};
const std::uint8_t* const kNoSamples = kNoSampleBytes;

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

class FfmpegStream final : public DecoderStream {
  public:
    ~FfmpegStream() override { teardown(); }

    // Caller thread. Finds the file's audio and decodes the first frame. The file is taken
    // over only when that succeeds.
    bool open(SourceFile& file, std::string& error) {
        if (std::string why; !input_.attach(file.fd(), file.size(), why)) {
            error = "refused: " + why;
            return false;
        }
        if (!setup(error)) {
            teardown();
            return false;
        }
        file_ = std::move(file);
        return true;
    }

    std::uint64_t lengthFrames() const override { return lengthFrames_; }

    std::size_t read(float* out, std::size_t frames) override {
        std::size_t done = 0;
        while (done < frames) {
            if (pendingPos_ == pendingEnd_) {
                pendingPos_ = pendingEnd_ = 0;
                if (finished_ || !decodeMore()) break;
                continue;
            }
            const std::size_t avail = (pendingEnd_ - pendingPos_) / kChannels;
            const std::size_t n = std::min(avail, frames - done);
            std::memcpy(out + done * kChannels, pending_.data() + pendingPos_,
                        n * kChannels * sizeof(float));
            pendingPos_ += n * kChannels;
            done += n;
        }
        return done;
    }

    // Opens the file again from its first byte rather than seeking: a seek to 0 in raw MPEG
    // audio lands after the first frame, and a fresh start also replays the encoder-delay
    // trimming exactly. It costs about as much as "open" (~1-3 ms), on the decoder thread.
    bool rewind() override {
        teardown();
        pendingPos_ = pendingEnd_ = 0;
        finished_ = false;
        demuxEof_ = false;
        decoderEof_ = false;
        frameHeld_ = false;
        swrMore_ = false;
        swrFlushing_ = false;
        badPackets_ = 0;
        std::string error;
        // A failed start leaves parts unmade: read() must not touch them.
        finished_ = !setup(error);
        return !finished_;
    }

  private:
    // On failure, what was made so far is freed by teardown() (the destructor, or the next
    // rewind).
    bool setup(std::string& error) {
        boundFfmpeg();

        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
        input_.restart();
        io_ = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, &input_, &FfmpegInput::read,
                                          nullptr, &FfmpegInput::seek)
                     : nullptr;
        if (!io_) {
            av_free(buffer);
            error = "out of memory";
            return false;
        }
        format_ = avformat_alloc_context();
        if (!format_) {
            error = "out of memory";
            return false;
        }
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        format_->io_open = &refuseNestedOpen;
        boundDemuxer(*format_);
        // Without the list every container FFmpeg knows would be probed.
        format_->format_whitelist = av_strdup(kContainers);
        if (!format_->format_whitelist) {
            error = "out of memory";
            return false;
        }
        int r = avformat_open_input(&format_, "", nullptr, nullptr);  // frees format_ on failure
        if (r < 0) {
            error = "no decoder recognises the content (" + avError(r) + ")";
            return false;
        }
        if (!hasAudioCodec() && (r = avformat_find_stream_info(format_, nullptr)) < 0) {
            error = "cannot read the stream (" + avError(r) + ")";
            return false;
        }
        const AVCodec* decoder = nullptr;
        streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (streamIndex_ < 0) {
            // Without stream-info probing, raw MPEG audio states no rate or channels yet (the
            // decoder finds them in the first frame), which av_find_best_stream requires.
            for (unsigned i = 0; i < format_->nb_streams && !decoder; ++i) {
                const AVCodecParameters* p = format_->streams[i]->codecpar;
                if (p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
                decoder = avcodec_find_decoder(p->codec_id);
                streamIndex_ = int(i);
            }
        }
        if (streamIndex_ < 0 || !decoder) {
            error = "no audio stream that can be decoded";
            return false;
        }
        codec_ = avcodec_alloc_context3(decoder);
        if (!codec_) {
            error = "out of memory";
            return false;
        }
        const AVStream* audio = format_->streams[streamIndex_];
        if (const std::string why = refusedAudio(*audio->codecpar); !why.empty()) {
            error = "refused: " + why;
            return false;
        }
        if ((r = avcodec_parameters_to_context(codec_, audio->codecpar)) < 0) {
            error = "cannot set up the decoder (" + avError(r) + ")";
            return false;
        }
        codec_->thread_count = 1;
        codec_->pkt_timebase = audio->time_base;
        if ((r = avcodec_open2(codec_, decoder, nullptr)) < 0) {
            error = "cannot start the decoder (" + avError(r) + ")";
            return false;
        }
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!packet_ || !frame_) {
            error = "out of memory";
            return false;
        }
        if (!decodeMore()) {
            error = "no decodable audio";
            return false;
        }
        lengthFrames_ = statedLengthFrames();
        return true;
    }

    // The length as the file states it, read without probing the streams (which is where
    // FFmpeg would fill in the container's duration): the audio stream's own duration (wav,
    // asf, mp3 with a frame-count header), the container's, or, for raw MPEG audio without a
    // frame-count header, the size over the bit rate of the first frame (FFmpeg's own estimate
    // for such files). 0 when none of these is known.
    std::uint64_t statedLengthFrames() const {
        const AVStream* audio = format_->streams[streamIndex_];
        if (audio->duration > 0 && audio->time_base.num > 0 && audio->time_base.den > 0)
            return std::uint64_t(
                av_rescale_q(audio->duration, audio->time_base, AVRational{1, kSampleRate}));
        if (format_->duration > 0)
            return std::uint64_t(av_rescale(format_->duration, kSampleRate, AV_TIME_BASE));
        if (codec_->codec_id != AV_CODEC_ID_MP1 && codec_->codec_id != AV_CODEC_ID_MP2 &&
            codec_->codec_id != AV_CODEC_ID_MP3)
            return 0;
        if (codec_->bit_rate > 0 && input_.size() > 0)
            return std::uint64_t(
                av_rescale(input_.size(), 8 * std::int64_t(kSampleRate), codec_->bit_rate));
        return 0;
    }

    void teardown() {
        swr_free(&swr_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);  // leaves our custom I/O context alone
        if (io_) {
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
        av_channel_layout_uninit(&inLayout_);
    }

    // Whether the container already names the audio codec, so that stream-info probing can be
    // skipped. Raw MPEG audio names every layer mp3 until its frames are parsed: the probe finds
    // layers I and II, which FFmpeg's own conversion decodes with its mp1/mp2 decoders rather
    // than the mp3 one (their samples differ in the last bits). It costs well under a millisecond.
    bool hasAudioCodec() const {
        if (std::strcmp(format_->iformat->name, "mp3") == 0) return false;
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVCodecParameters* p = format_->streams[i]->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->codec_id != AV_CODEC_ID_NONE) return true;
        }
        return false;
    }

    // Whether frame_ has the format the resampler was made for. The frame's layout is compared
    // as the decoder gave it (an unspecified order with a channel count, for plain wav), not the
    // default layout the resampler was given for it.
    bool resamplerFits() const {
        return swr_ && frame_->sample_rate == inRate_ && frame_->format == inFormat_ &&
               av_channel_layout_compare(&frame_->ch_layout, &inLayout_) == 0;
    }

    // Makes the resampler for the format of frame_, with libswresample's defaults, as FFmpeg's
    // own conversion does. A layout that names no channels (only a count) is taken as the
    // default layout of that count, as the ffmpeg tool takes it. False if swr refuses it.
    bool makeResampler() {
        if (!refusedAudio(*frame_).empty()) return false;  // ffmpeg_limits.h
        swr_free(&swr_);
        av_channel_layout_uninit(&inLayout_);
        if (av_channel_layout_copy(&inLayout_, &frame_->ch_layout) < 0) return false;
        inRate_ = frame_->sample_rate;
        inFormat_ = frame_->format;
        AVChannelLayout source{};
        if (inLayout_.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&source, inLayout_.nb_channels);
        else if (av_channel_layout_copy(&source, &inLayout_) < 0)
            return false;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        const bool ok = swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, kSampleRate, &source,
                                            AVSampleFormat(inFormat_), inRate_, 0, nullptr) >= 0 &&
                        swr_init(swr_) >= 0;
        av_channel_layout_uninit(&source);
        if (!ok) {
            swr_free(&swr_);
            return false;
        }
        // Planes of no samples, for the calls that only take out what swr holds.
        noInput_.assign(std::size_t(std::max(inLayout_.nb_channels, 1)), kNoSamples);
        return true;
    }

    // One resampler call into pending_ (empty here), at most kConvertFrames frames. `in` holds
    // `inFrames` frames; null gives nothing new, so that the call only takes out what swr holds.
    // swr keeps the input it cannot convert yet, so a frame that makes many frames (a low rate, a
    // large packet) comes out over several calls and memory stays bounded whatever the rate ratio.
    // While flushing, swr also gives out the tail of its filter. False at an error, which ends the
    // sound.
    bool convert(const std::uint8_t* const* in, int inFrames) {
        auto* out = reinterpret_cast<std::uint8_t*>(pending_.data());
        const std::uint8_t** source =
            swrFlushing_ ? nullptr : const_cast<const std::uint8_t**>(in ? in : noInput_.data());
        const int n = swr_convert(swr_, &out, kConvertFrames, source, in ? inFrames : 0);
        pendingEnd_ = std::size_t(std::max(n, 0)) * kChannels;
        swrMore_ = n == kConvertFrames;  // a full call: swr may hold more
        return n >= 0;
    }

    // Decoder thread (and open). Decodes and converts until pending_ holds frames, at most one
    // resampler call's worth; false at the end of the sound (end of data, or an error that ends
    // it).
    bool decodeMore() {
        while (pendingEnd_ == 0) {
            if (swrMore_) {  // what swr still holds comes before any new input
                if (!convert(nullptr, 0)) {
                    finished_ = true;
                    break;
                }
                continue;
            }
            if (swrFlushing_) {  // drained to its last frame
                swr_free(&swr_);
                swrFlushing_ = false;
            }
            if (frameHeld_) {
                if (!resamplerFits()) {
                    // A format change: the old resampler gives out its tail first.
                    if (swr_) {
                        swrFlushing_ = swrMore_ = true;
                        continue;
                    }
                    // No resampler for this frame's format (out of memory, or a layout swr
                    // refuses): the sound ends here, as it does at a decoding error.
                    if (!makeResampler()) {
                        finished_ = true;
                        break;
                    }
                }
                const bool ok = convert(frame_->extended_data, frame_->nb_samples);
                av_frame_unref(frame_);
                frameHeld_ = false;
                if (!ok) {
                    finished_ = true;
                    break;
                }
                continue;
            }
            if (decoderEof_) {
                finished_ = true;
                break;
            }
            int r = avcodec_receive_frame(codec_, frame_);
            if (r == 0) {
                frameHeld_ = true;
                badPackets_ = 0;
                continue;
            }
            if (r == AVERROR_EOF) {
                decoderEof_ = true;
                if (swr_) swrFlushing_ = swrMore_ = true;  // swr's tail ends the sound
                continue;
            }
            if (r != AVERROR(EAGAIN) && !skipBadData(r)) break;
            if (demuxEof_) {
                finished_ = true;
                break;
            }
            r = av_read_frame(format_, packet_);
            if (r < 0) {  // end of data (or a read error, which ends the sound the same way)
                demuxEof_ = true;
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index == streamIndex_) {
                r = avcodec_send_packet(codec_, packet_);
                if (r < 0 && r != AVERROR(EAGAIN) && !skipBadData(r)) {
                    av_packet_unref(packet_);
                    break;
                }
            }
            av_packet_unref(packet_);
        }
        return pendingEnd_ != 0;
    }

    // A damaged frame here and there is skipped; a run of them, or any other error, ends the
    // sound.
    bool skipBadData(int r) {
        if (r == AVERROR_INVALIDDATA && ++badPackets_ <= kMaxBadPackets) return true;
        finished_ = true;
        return false;
    }

    SourceFile file_;    // owns the descriptor that input_ reads
    FfmpegInput input_;  // what the demuxer sees of the file
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int streamIndex_ = -1;

    AVChannelLayout inLayout_{};  // of the frames the resampler takes, as the decoder gives it
    int inRate_ = 0;
    int inFormat_ = -1;
    std::vector<const std::uint8_t*> noInput_;
    bool swrMore_ = false;      // the last resampler call filled its output
    bool swrFlushing_ = false;  // the resampler takes no more input: drained, then freed

    // Converted frames not yet handed out: floats [pendingPos_, pendingEnd_).
    std::vector<float> pending_ = std::vector<float>(kConvertFrames * kChannels);
    std::size_t pendingPos_ = 0;
    std::size_t pendingEnd_ = 0;
    bool frameHeld_ = false;  // frame_ is decoded but not yet converted
    bool decoderEof_ = false;
    bool demuxEof_ = false;
    bool finished_ = false;
    int badPackets_ = 0;
    std::uint64_t lengthFrames_ = 0;
};

bool claims(std::span<const std::uint8_t>) {
    return true;
}  // FFmpeg's probe decides in open

std::unique_ptr<DecoderStream> open(SourceFile& file, std::span<const std::uint8_t>,
                                    DecoderContext&, std::string& error) {
    auto stream = std::make_unique<FfmpegStream>();
    if (!stream->open(file, error)) return nullptr;
    return stream;
}

}  // namespace

const DecoderPlugin kFfmpegDecoderPlugin = {"ffmpeg", claims, open};

}  // namespace sound
