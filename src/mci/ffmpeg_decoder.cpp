#include "ffmpeg_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstring>
#include <mutex>
#include <vector>

#include "ffmpeg_io.h"
#include "ffmpeg_limits.h"
#include "pcm_format.h"

namespace mci {

namespace {

constexpr int kIoBufferSize = 32 * 1024;
constexpr int kMaxBadPackets = 8;  // damaged frames skipped in a row before giving up
constexpr const char* kContainers = "wav,asf,mp3,mpeg,flac,ogg,aiff";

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

    std::uint64_t lengthFrames() const override { return length_frames_; }

    std::size_t read(float* out, std::size_t frames) override {
        std::size_t done = 0;
        while (done < frames) {
            if (pending_pos_ == pending_.size()) {
                pending_.clear();
                pending_pos_ = 0;
                if (finished_ || !decodeMore()) break;
                continue;
            }
            const std::size_t avail = (pending_.size() - pending_pos_) / kChannels;
            const std::size_t n = std::min(avail, frames - done);
            std::memcpy(out + done * kChannels, pending_.data() + pending_pos_,
                        n * kChannels * sizeof(float));
            pending_pos_ += n * kChannels;
            done += n;
        }
        return done;
    }

    // Opens the file again from its first byte rather than seeking: a seek to 0 in raw MPEG
    // audio lands after the first frame, and a fresh start also replays the encoder-delay
    // trimming exactly. It costs about as much as "open" (~1-3 ms), on the decoder thread.
    bool rewind() override {
        teardown();
        pending_.clear();
        pending_pos_ = 0;
        finished_ = false;
        demux_eof_ = false;
        bad_packets_ = 0;
        std::string error;
        // A failed start leaves parts unmade: read() must not touch them.
        finished_ = !setup(error);
        return !finished_;
    }

  private:
    // On failure, what was made so far is freed by teardown() (the destructor, or the next
    // rewind).
    bool setup(std::string& error) {
        static std::once_flag quiet;
        std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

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
        stream_index_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream_index_ < 0) {
            // Without stream-info probing, raw MPEG audio states no rate or channels yet (the
            // decoder finds them in the first frame), which av_find_best_stream requires.
            for (unsigned i = 0; i < format_->nb_streams && !decoder; ++i) {
                const AVCodecParameters* p = format_->streams[i]->codecpar;
                if (p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
                decoder = avcodec_find_decoder(p->codec_id);
                stream_index_ = int(i);
            }
        }
        if (stream_index_ < 0 || !decoder) {
            error = "no audio stream that can be decoded";
            return false;
        }
        codec_ = avcodec_alloc_context3(decoder);
        if (!codec_) {
            error = "out of memory";
            return false;
        }
        const AVStream* audio = format_->streams[stream_index_];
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
        length_frames_ = statedLengthFrames();
        return true;
    }

    // The length as the file states it, read without probing the streams (which is where
    // FFmpeg would fill in the container's duration): the audio stream's own duration (wav,
    // asf, mp3 with a frame-count header), the container's, or, for raw MPEG audio without a
    // frame-count header, the size over the bit rate of the first frame (FFmpeg's own estimate
    // for such files). 0 when none of these is known.
    std::uint64_t statedLengthFrames() const {
        const AVStream* audio = format_->streams[stream_index_];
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
        av_channel_layout_uninit(&in_layout_);
    }

    bool hasAudioCodec() const {
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVCodecParameters* p = format_->streams[i]->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->codec_id != AV_CODEC_ID_NONE) return true;
        }
        return false;
    }

    // (Re)makes the resampler for the format of frame_, if it differs from the current one.
    bool ensureResampler() {
        if (swr_ && frame_->sample_rate == in_rate_ && frame_->format == in_format_ &&
            av_channel_layout_compare(&frame_->ch_layout, &in_layout_) == 0)
            return true;
        if (!refusedAudio(*frame_).empty()) return false;  // ffmpeg_limits.h
        swr_free(&swr_);
        av_channel_layout_uninit(&in_layout_);
        if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in_layout_, frame_->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in_layout_, &frame_->ch_layout);
        in_rate_ = frame_->sample_rate;
        in_format_ = frame_->format;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, kSampleRate, &in_layout_,
                                AVSampleFormat(in_format_), in_rate_, 0, nullptr) < 0 ||
            swr_init(swr_) < 0) {
            swr_free(&swr_);
            return false;
        }
        return true;
    }

    // Appends what the resampler gives for `in` (null: its remaining tail) to pending_.
    void convert(const std::uint8_t** in, int in_frames) {
        const int room = swr_get_out_samples(swr_, in_frames);
        if (room <= 0) return;
        const std::size_t old = pending_.size();
        pending_.resize(old + std::size_t(room) * kChannels);
        std::uint8_t* out = reinterpret_cast<std::uint8_t*>(pending_.data() + old);
        const int n = swr_convert(swr_, &out, room, in, in_frames);
        pending_.resize(old + std::size_t(std::max(n, 0)) * kChannels);
    }

    // Decoder thread (and open). Decodes until pending_ holds frames; false at the end of the
    // sound (end of data, or an error that ends it).
    bool decodeMore() {
        while (pending_.empty()) {
            int r = avcodec_receive_frame(codec_, frame_);
            if (r == 0) {
                // No resampler for this frame's format (out of memory, or a layout swr refuses):
                // the sound ends here, as it does at a decoding error.
                const bool convertible = ensureResampler();
                if (convertible)
                    convert(const_cast<const std::uint8_t**>(frame_->extended_data),
                            frame_->nb_samples);
                av_frame_unref(frame_);
                if (!convertible) {
                    finished_ = true;
                    break;
                }
                bad_packets_ = 0;
                continue;
            }
            if (r == AVERROR_EOF) {
                if (swr_) convert(nullptr, 0);
                finished_ = true;
                break;
            }
            if (r != AVERROR(EAGAIN) && !skipBadData(r)) break;
            if (demux_eof_) {
                finished_ = true;
                break;
            }
            r = av_read_frame(format_, packet_);
            if (r < 0) {  // end of data (or a read error, which ends the sound the same way)
                demux_eof_ = true;
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_index_) {
                r = avcodec_send_packet(codec_, packet_);
                if (r < 0 && r != AVERROR(EAGAIN) && !skipBadData(r)) {
                    av_packet_unref(packet_);
                    break;
                }
            }
            av_packet_unref(packet_);
        }
        return !pending_.empty();
    }

    // A damaged frame here and there is skipped; a run of them, or any other error, ends the
    // sound.
    bool skipBadData(int r) {
        if (r == AVERROR_INVALIDDATA && ++bad_packets_ <= kMaxBadPackets) return true;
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
    int stream_index_ = -1;

    AVChannelLayout in_layout_{};
    int in_rate_ = 0;
    int in_format_ = -1;

    std::vector<float> pending_;  // converted frames not yet handed out
    std::size_t pending_pos_ = 0;
    bool demux_eof_ = false;
    bool finished_ = false;
    int bad_packets_ = 0;
    std::uint64_t length_frames_ = 0;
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

}  // namespace mci
