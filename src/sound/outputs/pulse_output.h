// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A stream on a PulseAudio server (or PipeWire's pipewire-pulse) through libpulse: float32,
// 44100 Hz, stereo. The server holds about a second of sound and asks for a quarter of a second
// at a time, so the server and this process wake a few times a second while playing. pause()
// corks the stream (the server goes quiet at once and keeps what it holds, so play() goes on
// exactly where it stopped), drain() lets what it holds play out and then corks, discard()
// flushes it. A corked stream costs neither side anything, so the device keeps it open while
// idle. What the server still holds (the stream's latency; before the server's first account,
// all that was written) is published through the attached OutputSignals, so positions and ends
// follow what is heard.
//
// render() runs on libpulse's mainloop thread, under its lock (or, while the silent output stands
// in, on that one's thread, under no lock of ours); the device's calls take that lock, and so
// does the signals' refresh that a position asks for on the caller thread.
// The stream says what it is: application "Sorvinta", icon "sorvinta", role "music".
//
// Should the connection or the stream fail while open (the server stopped or restarted, the
// stream was killed), the silent real-time output stands in at once, so tracks still progress
// and end, and the output connects again: at once, then every quarter of a second until the
// server answers. What the lost server held unheard is played first (unheard_sound.h), then the
// new stream takes over from the silent one where it had got to (what played meanwhile is not
// heard again). With no server at open in a session that is to have one (pulseServerExpected),
// the output opens on the silent one and connects the same way. The server's going and coming
// back are posted as events ("no device" and "back" for a server that was not there yet), and so
// are its requests to cork the stream (the player pauses for them; the output itself does not
// cork on its own).

#include <atomic>
#include <memory>

#include "sound/outputs/audio_output.h"
#include "sound/outputs/unheard_sound.h"

struct pa_mainloop_api;
struct pa_threaded_mainloop;
struct pa_context;
struct pa_proplist;
struct pa_stream;
struct pa_time_event;
struct timeval;

namespace sound {

class PulseOutput final : public AudioOutput {
  public:
    static constexpr std::size_t kBufferFrames = 44100;     // what the server holds (tlength)
    static constexpr std::size_t kRequestFrames = 11025;    // what it asks for at once (minreq)
    static constexpr unsigned long kReconnectUs = 250'000;  // between tries while it is away
    // Between accounts asked of the server while the last one says the stream has not started
    // playing yet (libpulse's own come 10, 20, 40 ... ms apart, at last 1.5 s apart).
    static constexpr unsigned long kStartingAccountUs = 20'000;
    // Of the last sound written, what is kept to be played again should the server go away
    // holding it: more than it holds at most (its buffer and the sink's own latency).
    static constexpr std::size_t kKeptFrames = 4 * 44100;

    PulseOutput() = default;
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    void attach(std::shared_ptr<OutputSignals> outputSignals) override {
        signals_ = std::move(outputSignals);
    }
    // False when no server answers (no socket, refused) or the stream cannot be made.
    bool open(Render render) override;
    void play() override;
    void pause() override;
    void drain() override;
    void discard() override;
    void close() override;

  private:
    static void onContextState(pa_context* c, void* self);
    static void onStreamState(pa_stream* s, void* self);
    static void onWritable(pa_stream* s, std::size_t bytes, void* self);
    static void onUnderflow(pa_stream* s, void* self);
    static void onLatency(pa_stream* s, void* self);
    static void onEvent(pa_stream* s, const char* name, pa_proplist* props, void* self);
    static void onRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* self);
    static void onReconnect(pa_mainloop_api*, pa_time_event*, const timeval*, void* self);
    static void onAskAccount(pa_mainloop_api*, pa_time_event*, const timeval*, void* self);
    static void onDone(pa_stream* s, int success, void* self);

    // Locked (the mainloop lock, or the mainloop not running).
    bool connectContext();           // a new context, connecting
    bool makeStream();               // a new stream on the ready context, connecting corked
    void dropConnection();           // the stream and the context go, without callbacks
    void fill();                     // mainloop thread: writes what render() gives
    void retryIn(unsigned long us);  // fill() again after `us` microseconds
    void reconnectIn(unsigned long us);
    void cork(bool on, bool wait);
    bool waitReady(bool stream);
    void publishHeld();            // what the server holds now, to the signals
    void askAgainWhileStarting();  // mainloop thread, at each account
    void lost();                   // mainloop thread: the connection or the stream failed
    void standInSilently();
    void recovered();  // mainloop thread: a new stream is ready
    std::size_t silentRender(float* out, std::size_t frames);  // the silent output's thread

    Render render_;
    std::shared_ptr<OutputSignals> signals_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* retry_ = nullptr;
    pa_time_event* reconnect_ = nullptr;
    pa_time_event* askAccount_ = nullptr;
    // Under the mainloop lock.
    bool opened_ = false;      // open() succeeded: a failure from now on is a loss
    bool playing_ = false;     // render() is pulled
    bool corked_ = true;       // the stream is corked (as it starts)
    bool draining_ = false;    // cork once what the server holds has played
    bool underflowed_ = true;  // the server holds nothing (nothing written since it ran dry)
    bool closing_ = false;     // close() is tearing down: a failing state is no loss
    bool recovering_ = false;  // lost: silent_ plays, a new connection is being made
    bool serverGone_ = false;  // ... because the server went away (posted as such)
    std::unique_ptr<AudioOutput> silent_;   // stands in while recovering_
    std::atomic<bool> silentPulls_{false};  // playing_, for silentRender()
    UnheardSound unheard_{kKeptFrames};     // its own lock
};

std::unique_ptr<AudioOutput> makePulseOutput();

// Whether a PulseAudio-protocol server may be there to connect to ($PULSE_SERVER, or a socket
// under $XDG_RUNTIME_DIR/pulse), without connecting.
bool pulseServerPossible();
// Whether one is to be expected although it may not be there yet: a session (XDG_RUNTIME_DIR)
// on a system with PulseAudio or pipewire-pulse installed, or $PULSE_SERVER. The output then
// opens without a server, plays silently and connects once the server takes connections.
bool pulseServerExpected();

}  // namespace sound
