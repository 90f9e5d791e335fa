// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A stream on a PulseAudio server (or PipeWire's pipewire-pulse) through libpulse: float32,
// 44100 Hz, stereo. The server holds about a second of sound and asks for a quarter of a second
// at a time, so the server and this process wake a few times a second while playing. pause()
// corks the stream (the server goes quiet at once and keeps what it holds, so play() goes on
// exactly where it stopped), drain() lets what it holds play out and then corks, discard()
// flushes it. A corked stream costs neither side anything, so the device keeps it open while
// idle.
//
// render() runs on libpulse's mainloop thread, under its lock; the device's calls take that lock.
// The stream says what it is: application "Sorvinta", icon "sorvinta", role "music".
//
// Should the server go away while open (it stopped, or restarted), the output goes on as the
// silent real-time output, so tracks still progress and end; that one is let go when idle like
// any output that costs while paused, and the device's next open tries the server again.

#include <atomic>
#include <memory>

#include "mci/outputs/audio_output.h"

struct pa_mainloop_api;
struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct timeval;

namespace mci {

class PulseOutput final : public AudioOutput {
  public:
    static constexpr std::size_t kBufferFrames = 44100;   // what the server holds (tlength)
    static constexpr std::size_t kRequestFrames = 11025;  // what it asks for at once (minreq)

    PulseOutput() = default;
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    // False when no server answers (no socket, refused) or the stream cannot be made.
    bool open(Render render) override;
    void play() override;
    void pause() override;
    void drain() override;
    void discard() override;
    void close() override;
    bool costsWhilePaused() const override { return lost_; }

  private:
    static void onContextState(pa_context* c, void* self);
    static void onStreamState(pa_stream* s, void* self);
    static void onWritable(pa_stream* s, std::size_t bytes, void* self);
    static void onUnderflow(pa_stream* s, void* self);
    static void onRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* self);
    static void onDone(pa_stream* s, int success, void* self);

    void fill();                     // mainloop thread, locked: writes what render() gives
    void retryIn(unsigned long us);  // locked: fill() again after `us` microseconds
    void cork(bool on, bool wait);   // locked
    bool waitReady(bool stream);     // locked
    void lost();                     // mainloop thread: the server went away

    Render render_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* retry_ = nullptr;
    // Under the mainloop lock.
    bool playing_ = false;     // render() is pulled
    bool corked_ = true;       // the stream is corked (as it starts)
    bool draining_ = false;    // cork once what the server holds has played
    bool underflowed_ = true;  // the server holds nothing (nothing written since it ran dry)
    bool closing_ = false;     // close() is tearing down: a failing state is no loss
    std::unique_ptr<AudioOutput> silent_;  // stands in once the server is lost
    std::atomic<bool> lost_{false};        // silent_ is there (for any thread)
};

std::unique_ptr<AudioOutput> makePulseOutput();

// Whether a PulseAudio-protocol server may be there to connect to ($PULSE_SERVER, or a socket
// under $XDG_RUNTIME_DIR/pulse), without connecting.
bool pulseServerPossible();

}  // namespace mci
