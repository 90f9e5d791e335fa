// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/outputs/pulse_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "sound/outputs/null_output.h"
#include "sound/pcm_format.h"

namespace sound {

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

// Waits for an operation, then drops it. Locked; the mainloop thread signals on completion (and
// on every state change, so an operation that a failing connection cancels ends the wait too).
void finish(pa_threaded_mainloop* loop, pa_operation* op, bool wait) {
    if (!op) return;
    while (wait && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop);
    pa_operation_unref(op);
}

// What the stream says it is: the same for every stream this output makes.
pa_proplist* streamProperties() {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Sorvinta");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "sorvinta");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "sorvinta");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    return props;
}

// What the server holds by its last timing report, as of now: what was written less what it had
// read when it made the report, plus what its sink held then (read, not yet heard), less what
// has played since the report's time stamp while the report said the stream plays (never less
// than nothing: the server may have run dry). None while there is no report to go by (none
// yet, or one that a cork or a flush made stale). libpulse's own interpolation
// (pa_stream_get_latency with PA_STREAM_INTERPOLATE_TIMING) is not used: its smoothing, which
// never goes back, can run a quarter of a second ahead of the server's own reports at a
// stream's start on a loaded machine, and so would the positions.
std::optional<UnheardSound::Account> accountOf(const pa_timing_info* t, bool corked) {
    if (!t || t->read_index_corrupt || t->write_index_corrupt) return std::nullopt;
    constexpr std::int64_t kBytesPerSecond = std::int64_t(kFrameBytes) * kSampleRate;
    std::int64_t heldUs =
        (t->write_index - t->read_index) * 1'000'000 / kBytesPerSecond + std::int64_t(t->sink_usec);
    if (t->playing && !corked) {
        timeval now{};
        pa_gettimeofday(&now);
        if (pa_timeval_cmp(&now, &t->timestamp) > 0)
            heldUs -= std::int64_t(pa_timeval_diff(&now, &t->timestamp));
    }
    return UnheardSound::Account{heldUs};
}

// Arms `event` `us` microseconds from now (PA_USEC_INVALID: disarms it). Locked.
void arm(pa_threaded_mainloop* loop, pa_time_event* event, unsigned long us) {
    if (!event) return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    if (us == PA_USEC_INVALID) {
        api->time_restart(event, nullptr);
        return;
    }
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, us);
    api->time_restart(event, &when);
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

namespace {

bool onPath(std::string_view program) {
    namespace fs = std::filesystem;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        std::error_code ec;
        if (!dir.empty() && fs::exists(fs::path(dir) / program, ec)) return true;
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return false;
}

}  // namespace

bool pulseServerExpected() {
    if (std::getenv("PULSE_SERVER")) return true;
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    return run && *run && (onPath("pipewire-pulse") || onPath("pulseaudio"));
}

PulseOutput::~PulseOutput() {
    close();
}

bool PulseOutput::open(Render render) {
    if (loop_) return true;
    render_ = std::move(render);
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    retry_ = api->time_new(api, nullptr, &PulseOutput::onRetry, this);
    reconnect_ = api->time_new(api, nullptr, &PulseOutput::onReconnect, this);
    askAccount_ = api->time_new(api, nullptr, &PulseOutput::onAskAccount, this);
    bool ok = retry_ && reconnect_ && askAccount_ && pa_threaded_mainloop_start(loop_) >= 0;

    pa_threaded_mainloop_lock(loop_);
    const bool started = ok;
    ok = ok && connectContext() && waitReady(false) && makeStream() && waitReady(true);
    corked_ = true;
    underflowed_ = true;
    if (!ok && started && pulseServerExpected()) {
        // A session whose server is not there yet (the player started first, or the server is
        // being restarted): it is waited for as after a loss.
        std::fprintf(stderr, "sorvinta: no sound server yet; playing silently until it is there\n");
        if (signals_) signals_->post(output_event::kNoDevice);
        dropConnection();
        serverGone_ = true;
        standInSilently();
        ok = true;
    }
    opened_ = ok;
    pa_threaded_mainloop_unlock(loop_);
    if (!ok) {
        close();
        return false;
    }
    // Positions are asked for between the stream's own updates: the server's last timing report,
    // carried on to that moment (accountOf).
    if (signals_)
        signals_->setRefresh([this] {
            pa_threaded_mainloop_lock(loop_);
            publishHeld();
            pa_threaded_mainloop_unlock(loop_);
        });
    return true;
}

void PulseOutput::play() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    playing_ = true;
    silentPulls_ = true;
    draining_ = false;
    if (recovering_) {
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
    silentPulls_ = false;
    draining_ = false;
    retryIn(PA_USEC_INVALID);
    if (recovering_)
        silent_->pause();  // its render takes no lock of ours
    else if (!corked_)
        cork(true, true);
    pa_threaded_mainloop_unlock(loop_);
}

void PulseOutput::drain() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    playing_ = false;
    silentPulls_ = false;
    retryIn(PA_USEC_INVALID);
    if (recovering_) {
        // The silent output plays out what the lost server held unheard, then only silence.
        draining_ = unheard_.pendingFrames() > 0;
        if (!draining_) silent_->pause();
    } else if (!corked_) {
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
    unheard_.dropPending();
    if (recovering_) {  // the stream that held the rest is gone
        publishHeld();
        pa_threaded_mainloop_unlock(loop_);
        return;
    }
    finish(loop_, pa_stream_flush(stream_, &PulseOutput::onDone, this), true);
    unheard_.forget();
    underflowed_ = true;
    if (draining_) {
        draining_ = false;
        cork(true, false);
    }
    publishHeld();
    if (playing_) retryIn(0);
    pa_threaded_mainloop_unlock(loop_);
}

void PulseOutput::close() {
    if (!loop_) return;
    if (signals_) signals_->setRefresh(nullptr);  // waits for a refresh under way
    pa_threaded_mainloop_lock(loop_);
    closing_ = true;  // disconnecting reports a terminated state
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    if (silent_) silent_->close();
    silent_.reset();
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    if (retry_) api->time_free(retry_);
    if (reconnect_) api->time_free(reconnect_);
    if (askAccount_) api->time_free(askAccount_);
    dropConnection();
    pa_threaded_mainloop_free(loop_);
    retry_ = reconnect_ = askAccount_ = nullptr;
    loop_ = nullptr;
    opened_ = playing_ = draining_ = closing_ = recovering_ = serverGone_ = false;
    silentPulls_ = false;
    corked_ = underflowed_ = true;
    unheard_.forget();
    unheard_.dropPending();
    if (signals_) signals_->setHeld(0, false);
}

// ---- locked helpers ----

bool PulseOutput::connectContext() {
    pa_proplist* props = streamProperties();
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Sorvinta", props);
    pa_proplist_free(props);
    if (!context_) return false;
    pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
    return pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

bool PulseOutput::makeStream() {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, std::uint32_t(kSampleRate),
                                std::uint8_t(kChannels)};
    pa_proplist* props = streamProperties();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Music");
    stream_ = pa_stream_new_with_proplist(context_, "Music", &format, nullptr, props);
    pa_proplist_free(props);
    if (!stream_) return false;
    pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::onWritable, this);
    pa_stream_set_underflow_callback(stream_, &PulseOutput::onUnderflow, this);
    pa_stream_set_latency_update_callback(stream_, &PulseOutput::onLatency, this);
    pa_stream_set_event_callback(stream_, &PulseOutput::onEvent, this);
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = bytesOf(kBufferFrames);
    attr.prebuf = bytesOf(kPrebufFrames);
    attr.minreq = bytesOf(kRequestFrames);
    attr.fragsize = std::uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_AUTO_TIMING_UPDATE);
    return pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) >= 0;
}

void PulseOutput::dropConnection() {
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
        pa_stream_set_event_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
}

void PulseOutput::cork(bool on, bool wait) {
    corked_ = on;
    finish(loop_, pa_stream_cork(stream_, on, &PulseOutput::onDone, this), wait);
    publishHeld();
}

void PulseOutput::retryIn(unsigned long us) {
    arm(loop_, retry_, us);
}

void PulseOutput::reconnectIn(unsigned long us) {
    arm(loop_, reconnect_, us);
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

// What the server holds and has not played: sound written but not yet heard (accountOf). Until
// the server has given an account (none at a stream's start, after a flush and after a cork),
// UnheardSound bounds it from what was written. It plays out in real time only while the server
// says the stream plays (it waits for its prebuffer first). While the server is away, what it
// held unheard is pending on the silent output.
void PulseOutput::publishHeld() {
    if (!signals_) return;
    if (recovering_) {
        signals_->setHeld(unheard_.pendingFrames(), false);
        return;
    }
    if (!stream_) {
        signals_->setHeld(0, false);
        return;
    }
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    const std::optional<UnheardSound::Account> account = accountOf(timing, corked_);
    signals_->setHeld(unheard_.held(account), !corked_ && account && timing->playing);
}

// ---- mainloop thread (libpulse holds the lock around every callback) ----

// Writes as much as the server has room for: first what a lost server held unheard, then what
// render() has sound for (only while playing; a drain writes only the former). Tries again a
// little later if render() had less.
void PulseOutput::fill() {
    if (!stream_ || recovering_ || !(playing_ || draining_)) return;
    publishHeld();  // render() judges the end of a sound by what is held right now
    std::size_t room = pa_stream_writable_size(stream_);
    if (room == std::size_t(-1)) return;  // the stream failed
    bool wrote = false;
    while (room >= kFrameBytes) {
        void* data = nullptr;
        std::size_t bytes = room;
        if (pa_stream_begin_write(stream_, &data, &bytes) < 0 || !data) return;
        auto* pcm = static_cast<float*>(data);
        const std::size_t frames = bytes / kFrameBytes;
        std::size_t got = unheard_.takePending(pcm, frames);
        if (got < frames && playing_) got += render_(pcm + got * kChannels, frames - got);
        if (got == 0) {
            pa_stream_cancel_write(stream_);
            break;
        }
        pa_stream_write(stream_, data, got * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        unheard_.wrote(pcm, got);
        wrote = true;
        underflowed_ = false;
        publishHeld();
        if (got < frames) break;
        room -= got * kFrameBytes;
    }
    if (playing_ && room >= kFrameBytes) retryIn(kRetryUs);
    // Plays what a drain left even if less than the server waits for before starting.
    if (!playing_ && draining_ && wrote)
        finish(loop_, pa_stream_trigger(stream_, nullptr, nullptr), false);
}

void PulseOutput::onContextState(pa_context* c, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    pa_threaded_mainloop_signal(out->loop_, 0);
    const pa_context_state_t state = pa_context_get_state(c);
    if (!out->recovering_) {
        if (out->opened_ && !PA_CONTEXT_IS_GOOD(state)) out->lost();
    } else if (state == PA_CONTEXT_READY) {
        if (!out->makeStream()) out->reconnectIn(kReconnectUs);
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        out->reconnectIn(kReconnectUs);  // not there yet: the timer drops this one and tries again
    }
}

void PulseOutput::onStreamState(pa_stream* s, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    pa_threaded_mainloop_signal(out->loop_, 0);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (!out->recovering_) {
        if (out->opened_ && !PA_STREAM_IS_GOOD(state)) out->lost();
    } else if (state == PA_STREAM_READY) {
        out->recovered();
    } else if (!PA_STREAM_IS_GOOD(state)) {
        out->reconnectIn(kReconnectUs);
    }
}

// Once open, a failed or terminated connection or stream that close() did not ask for: the
// silent output takes over at once, and the first try to connect again follows at once. What
// the server held unheard (as far as it was known and is kept) is played first, where the
// stream had got to.
void PulseOutput::lost() {
    if (closing_ || recovering_) return;
    serverGone_ = !context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
    std::fprintf(stderr, serverGone_
                             ? "sorvinta: the sound server went away; playing silently\n"
                             : "sorvinta: the sound server dropped the stream; making a new one\n");
    if (signals_ && serverGone_) signals_->post(output_event::kServerGone);
    retryIn(PA_USEC_INVALID);
    unheard_.keepUnheard(signals_ ? signals_->held(kSampleRate) : 0);
    standInSilently();
}

// The silent output plays (while the device plays, or while what the server held unheard plays
// out in a drain) and a new connection is tried at once. Locked.
void PulseOutput::standInSilently() {
    recovering_ = true;
    if (draining_ && unheard_.pendingFrames() == 0) draining_ = false;
    publishHeld();
    silent_ = makeNullOutput();
    silent_->open([this](float* out, std::size_t frames) { return silentRender(out, frames); });
    silentPulls_ = playing_;
    if (playing_ || draining_) silent_->play();
    reconnectIn(0);
}

// The silent output's thread: what the lost server held unheard, then (while the device plays)
// what render() gives. Takes no lock of ours.
std::size_t PulseOutput::silentRender(float* out, std::size_t frames) {
    const std::size_t pending = unheard_.takePending(out, frames);
    if (pending > 0 && signals_) signals_->setHeld(unheard_.pendingFrames(), false);
    if (pending == frames) return pending;
    if (silentPulls_) return pending + render_(out + pending * kChannels, frames - pending);
    std::fill(out + pending * kChannels, out + frames * kChannels, 0.0f);
    return pending;
}

// A new stream on the server: it takes over from the silent output, corked until something
// plays, at the position the silent one reached.
void PulseOutput::recovered() {
    silent_->pause();  // its render takes no lock of ours
    silent_->close();
    silent_.reset();
    recovering_ = false;
    corked_ = true;
    underflowed_ = true;
    unheard_.forget();  // a new stream holds nothing yet
    if (serverGone_) {
        std::fprintf(stderr, "sorvinta: the sound server is back\n");
        if (signals_) signals_->post(output_event::kServerBack);
    }
    serverGone_ = false;
    if (draining_ && unheard_.pendingFrames() == 0) draining_ = false;
    publishHeld();
    if (playing_ || draining_) {
        cork(false, false);
        retryIn(0);
    }
}

void PulseOutput::onReconnect(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    if (!out->recovering_ || out->closing_) return;
    out->reconnectIn(PA_USEC_INVALID);
    out->dropConnection();
    if (!out->connectContext()) out->reconnectIn(kReconnectUs);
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

void PulseOutput::onLatency(pa_stream*, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    out->publishHeld();
    out->askAgainWhileStarting();
}

// Positions go by the last account until the next. One that says the stream has not started
// (nothing read of it yet) is followed by libpulse's next own update only a few hundred ms later
// at a stream's start; the server's "started" brings one sooner, but an account answered while
// the server was still starting the stream says "not playing" and stands, with the sound heard
// meanwhile: a position 300 ms after a play once read 0 with 240 ms heard, on a loaded machine.
// So while the stream is to play and the last account says it does not (or there is none), the
// server is asked again every 20 ms.
void PulseOutput::askAgainWhileStarting() {
    if (!stream_ || recovering_ || corked_ || !(playing_ || draining_)) return;
    const pa_timing_info* t = pa_stream_get_timing_info(stream_);
    if (!t || t->read_index_corrupt || !t->playing) arm(loop_, askAccount_, kStartingAccountUs);
}

void PulseOutput::onAskAccount(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    if (!out->stream_ || out->recovering_ || out->corked_) return;
    if (pa_stream_get_state(out->stream_) != PA_STREAM_READY) return;
    // The answer comes to onLatency, which asks again if need be.
    if (pa_operation* op = pa_stream_update_timing_info(out->stream_, nullptr, nullptr))
        pa_operation_unref(op);
}

// The server asks the stream to cork (another stream has priority, as a call on a "phone"
// stream with module-role-cork) or to go on: posted for the player, which pauses and resumes.
void PulseOutput::onEvent(pa_stream*, const char* name, pa_proplist*, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    if (!out->signals_ || !name) return;
    if (std::strcmp(name, PA_STREAM_EVENT_REQUEST_CORK) == 0) out->signals_->setCorkRequested(true);
    if (std::strcmp(name, PA_STREAM_EVENT_REQUEST_UNCORK) == 0)
        out->signals_->setCorkRequested(false);
}

// The server ran out: at the end of a drain, the stream is corked so it costs nothing.
void PulseOutput::onUnderflow(pa_stream*, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    out->underflowed_ = true;
    out->publishHeld();
    if (out->draining_ && !out->playing_) {
        out->draining_ = false;
        out->cork(true, false);
    }
}

std::unique_ptr<AudioOutput> makePulseOutput() {
    return std::make_unique<PulseOutput>();
}

}  // namespace sound
