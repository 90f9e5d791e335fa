// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mci/outputs/pulse_output.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "mci/outputs/null_output.h"
#include "mci/pcm_format.h"

namespace mci {

namespace {

constexpr std::size_t kFrameBytes = sizeof(float) * kChannels;
// The server starts a stream once it holds this much (after a flush, or a dry spell); drain()
// starts it regardless, so a shorter sound still plays.
constexpr std::size_t kPrebufFrames = 2048;
// When render() had less than the server asked for (decoding is catching up, or the sound
// ends), fill() tries again after this long.
constexpr pa_usec_t kRetryUs = 20'000;

std::uint32_t bytesOf(std::size_t frames) {
    return std::uint32_t(frames * kFrameBytes);
}

// Waits for an operation, then drops it. Locked; the mainloop thread signals on completion.
void finish(pa_threaded_mainloop* loop, pa_operation* op, bool wait) {
    if (!op) return;
    while (wait && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop);
    pa_operation_unref(op);
}

}  // namespace

bool pulseServerPossible() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (std::getenv("PULSE_SERVER")) return true;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"))
        if (fs::exists(fs::path(run) / "pulse" / "native", ec)) return true;
    return fs::exists("/run/pulse/native", ec);  // a system-wide server
}

PulseOutput::~PulseOutput() {
    close();
}

bool PulseOutput::open(Render render) {
    if (loop_) return true;
    render_ = std::move(render);
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;

    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Sorvinta");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "sorvinta");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "sorvinta");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    context_ = pa_context_new_with_proplist(api, "Sorvinta", props);
    bool ok = context_ != nullptr;
    if (ok) {
        pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
        ok = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }
    ok = ok && pa_threaded_mainloop_start(loop_) >= 0;

    pa_threaded_mainloop_lock(loop_);
    ok = ok && waitReady(false);
    if (ok) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, std::uint32_t(kSampleRate),
                                    std::uint8_t(kChannels)};
        pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Music");
        stream_ = pa_stream_new_with_proplist(context_, "Music", &format, nullptr, props);
        ok = stream_ != nullptr;
    }
    if (ok) {
        pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
        pa_stream_set_write_callback(stream_, &PulseOutput::onWritable, this);
        pa_stream_set_underflow_callback(stream_, &PulseOutput::onUnderflow, this);
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = bytesOf(kBufferFrames);
        attr.prebuf = bytesOf(kPrebufFrames);
        attr.minreq = bytesOf(kRequestFrames);
        attr.fragsize = std::uint32_t(-1);
        ok = pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_START_CORKED, nullptr,
                                        nullptr) >= 0 &&
             waitReady(true);
    }
    if (ok) {
        retry_ = pa_context_rttime_new(context_, PA_USEC_INVALID, &PulseOutput::onRetry, this);
        ok = retry_ != nullptr;
    }
    corked_ = true;
    underflowed_ = true;
    pa_threaded_mainloop_unlock(loop_);
    pa_proplist_free(props);
    if (!ok) close();
    return ok;
}

void PulseOutput::play() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    playing_ = true;
    draining_ = false;
    if (silent_) {
        silent_->play();
        pa_threaded_mainloop_unlock(loop_);
        return;
    }
    if (corked_) cork(false, false);
    retryIn(0);  // fill() on the mainloop thread at once
    pa_threaded_mainloop_unlock(loop_);
}

// The cork is done when this returns: the server has stopped the stream.
void PulseOutput::pause() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    playing_ = false;
    draining_ = false;
    if (silent_) silent_->pause();  // its render takes no lock of ours
    retryIn(PA_USEC_INVALID);
    if (!silent_ && !corked_) cork(true, true);
    pa_threaded_mainloop_unlock(loop_);
}

void PulseOutput::drain() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    playing_ = false;
    if (silent_) silent_->pause();
    retryIn(PA_USEC_INVALID);
    if (!silent_ && !corked_) {
        if (underflowed_) {
            cork(true, false);  // nothing left to play
        } else {
            draining_ = true;  // onUnderflow corks
            // Plays what is there even if less than the server waits for before starting.
            finish(loop_, pa_stream_trigger(stream_, nullptr, nullptr), false);
        }
    }
    pa_threaded_mainloop_unlock(loop_);
}

void PulseOutput::discard() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (silent_) {
        pa_threaded_mainloop_unlock(loop_);
        return;
    }
    finish(loop_, pa_stream_flush(stream_, &PulseOutput::onDone, this), true);
    underflowed_ = true;
    if (draining_) {
        draining_ = false;
        cork(true, false);
    }
    if (playing_) retryIn(0);
    pa_threaded_mainloop_unlock(loop_);
}

void PulseOutput::close() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    closing_ = true;  // disconnecting reports a terminated state
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    if (silent_) silent_->close();
    silent_.reset();
    lost_ = false;
    if (retry_) pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
    if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
    retry_ = nullptr;
    stream_ = nullptr;
    context_ = nullptr;
    loop_ = nullptr;
    playing_ = draining_ = closing_ = false;
    corked_ = underflowed_ = true;
}

// ---- locked helpers ----

void PulseOutput::cork(bool on, bool wait) {
    corked_ = on;
    finish(loop_, pa_stream_cork(stream_, on, &PulseOutput::onDone, this), wait);
}

void PulseOutput::retryIn(unsigned long us) {
    if (!retry_) return;
    pa_context_rttime_restart(context_, retry_,
                              us == PA_USEC_INVALID ? PA_USEC_INVALID : pa_rtclock_now() + us);
}

bool PulseOutput::waitReady(bool stream) {
    for (;;) {
        if (stream) {
            const pa_stream_state_t s = pa_stream_get_state(stream_);
            if (s == PA_STREAM_READY) return true;
            if (!PA_STREAM_IS_GOOD(s)) return false;
        } else {
            const pa_context_state_t s = pa_context_get_state(context_);
            if (s == PA_CONTEXT_READY) return true;
            if (!PA_CONTEXT_IS_GOOD(s)) return false;
        }
        pa_threaded_mainloop_wait(loop_);
    }
}

// ---- mainloop thread (libpulse holds the lock around every callback) ----

// Writes as much as the server has room for and render() has sound for; tries again a little
// later if render() had less.
void PulseOutput::fill() {
    if (!playing_ || !stream_) return;
    std::size_t room = pa_stream_writable_size(stream_);
    if (room == std::size_t(-1)) return;  // the stream failed
    while (room >= kFrameBytes) {
        void* data = nullptr;
        std::size_t bytes = room;
        if (pa_stream_begin_write(stream_, &data, &bytes) < 0 || !data) return;
        const std::size_t frames = bytes / kFrameBytes;
        const std::size_t got = frames ? render_(static_cast<float*>(data), frames) : 0;
        if (got == 0) {
            pa_stream_cancel_write(stream_);
            retryIn(kRetryUs);
            return;
        }
        pa_stream_write(stream_, data, got * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        underflowed_ = false;
        if (got < frames) {
            retryIn(kRetryUs);
            return;
        }
        room -= got * kFrameBytes;
    }
}

void PulseOutput::onContextState(pa_context* c, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    pa_threaded_mainloop_signal(out->loop_, 0);
    if (out->retry_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) out->lost();
}

void PulseOutput::onStreamState(pa_stream* s, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    pa_threaded_mainloop_signal(out->loop_, 0);
    if (out->retry_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(s))) out->lost();
}

// Once open, a failed or terminated connection that close() did not ask for.
void PulseOutput::lost() {
    if (closing_ || silent_) return;
    std::fprintf(stderr, "sorvinta: the sound server went away; playing silently\n");
    retryIn(PA_USEC_INVALID);
    silent_ = makeNullOutput();
    silent_->open(render_);
    lost_ = true;
    if (playing_) silent_->play();
}

void PulseOutput::onDone(pa_stream*, int, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
}

void PulseOutput::onWritable(pa_stream*, std::size_t, void* self) {
    static_cast<PulseOutput*>(self)->fill();
}

void PulseOutput::onRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    static_cast<PulseOutput*>(self)->fill();
}

// The server ran out: at the end of a drain, the stream is corked so it costs nothing.
void PulseOutput::onUnderflow(pa_stream*, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    out->underflowed_ = true;
    if (out->draining_ && !out->playing_) {
        out->draining_ = false;
        out->cork(true, false);
    }
}

std::unique_ptr<AudioOutput> makePulseOutput() {
    return std::make_unique<PulseOutput>();
}

}  // namespace mci
