// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// An output pulls PCM (pcm_format.h) from the device through a render function, on a thread of
// its own, while it plays. Paused, it calls nothing (and, unless costsWhilePaused(), costs no
// CPU).
//
// An output may hold sound it was given but has not played yet (a sound server's buffer, up to
// a second). pause() keeps it, so play() goes on exactly where the listener stopped hearing;
// drain() lets it play out (the end of a track, followed by the next one); discard() drops it
// when it has become stale (the element was closed, rewound or replaced).
//
// An output tells what happens to it (a sound server gone or back, its cork requests) and what
// it holds through the OutputSignals it is attached to; it never calls the player.
//
// Threads: the device calls attach() once before the first open(), and open(), play(), pause(),
// drain(), discard() and close() from its decoder thread only, never while holding a lock that
// render() takes.

#include <cstddef>
#include <functional>
#include <memory>

#include "sound/outputs/output_signals.h"

namespace sound {

class AudioOutput {
  public:
    // Called on the output's own thread while playing: fills `frames` frames of `out` and
    // returns how many of them, from the front, hold sound; the rest is silence because nothing
    // plays there (the end of a track). An output with a buffer of its own queues only those;
    // one that keeps a clock plays all `frames`.
    using Render = std::function<std::size_t(float* out, std::size_t frames)>;

    virtual ~AudioOutput() = default;

    // Where the output posts its events and publishes what it holds. The default posts nothing
    // (an output without a buffer of its own, or a test's clock).
    virtual void attach(std::shared_ptr<OutputSignals> outputSignals) { (void)outputSignals; }
    // Opens the device. False if there is none; the output is then unusable.
    virtual bool open(Render render) = 0;
    // Starts (or resumes) pulling render(). Returns at once.
    virtual void play() = 0;
    // Stops pulling render(); when it returns, render() is not running and will not run. What
    // the output holds is kept, silent, until play() or discard().
    virtual void pause() = 0;
    // Like pause(), but what the output holds plays out first (nothing plays any more because
    // the sound ended: its tail is heard in full, and what plays next follows it).
    virtual void drain() { pause(); }
    // Drops what the output holds and has not played yet. Called while open, paused or playing.
    virtual void discard() {}
    // Releases the device. Implies pause(). open() may be called again afterwards.
    virtual void close() = 0;

    // True if a paused output still keeps a thread of its own busy (SDL feeds the device
    // silence every period): the device then closes it after a while of silence and opens it
    // again at the next play.
    virtual bool costsWhilePaused() const { return false; }

    // True for a clock that is not a sound card (tests): render() may then wait, bounded, for
    // the decoder to catch up rather than play silence, so what is mixed does not depend on
    // thread timing. A real-time output never waits.
    virtual bool rendersOnDemand() const { return false; }
};

// Makes the output a device starts with.
using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

}  // namespace sound
