// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The sound a stream on a sound server has been given and may not have played yet, for an
// output with a server's buffer (pulse_output.h):
//
// - What it holds: the server's own account (its latency) when it has given one. Before the
//   first account of a stream, or of what followed a flush, nothing written counts as heard.
//   While an account is stale (the server is asked again after a cork), what it said then plus
//   all written since counts as held: positions may lag for a moment, never run ahead.
// - The last seconds written, kept, so that what a server that went away held and never played
//   is still heard: at the loss, what it held becomes "pending", which is played first, on the
//   silent output standing in and then on the next stream.
//
// Threads: one lock of its own, held for a copy of at most what one call asks and never around
// anything else; the output's threads (libpulse's mainloop, the silent output's, the decoder's
// calls) share it.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace sound {

class UnheardSound {
  public:
    // A server's account of a stream: what it holds in microseconds, negative when it has run
    // dry (the write position is behind the read position).
    struct Account {
        std::int64_t heldUs = 0;
    };

    // Keeps up to `keptFrames` of the last sound written.
    explicit UnheardSound(std::size_t keptFrames);

    // `frames` interleaved frames went to the server.
    void wrote(const float* pcm, std::size_t frames);
    // The server holds nothing of what was written before (a flush, or a new stream). Pending
    // sound stays.
    void forget();
    // What the server holds now, in frames: `account` when it gave one (it is noted), else the
    // bound above.
    std::size_t held(std::optional<Account> account);

    // The server went away holding `frames` frames unheard: the last `frames` written (as far
    // as they are kept) become pending, ahead of anything pending already; nothing is held any
    // more.
    void keepUnheard(std::size_t frames);
    std::size_t pendingFrames() const;
    // Copies up to `frames` pending frames to `out` and drops them there; returns how many.
    std::size_t takePending(float* out, std::size_t frames);
    // Pending sound is stale (the element was closed, rewound or replaced).
    void dropPending();

  private:
    mutable std::mutex mutex_;
    // The last sound written: a ring of keptFrames_ frames, the newest ending at keptEnd_.
    const std::size_t keptFrames_;
    std::vector<float> kept_;
    std::size_t keptEnd_ = 0;
    std::size_t keptSize_ = 0;
    // Since the last forget(): frames written; whether the server gave an account, what it said
    // then, and frames written since.
    std::uint64_t written_ = 0;
    bool accounted_ = false;
    std::size_t lastHeld_ = 0;
    std::uint64_t writtenSinceAccount_ = 0;
    std::vector<float> pending_;    // interleaved, oldest first
    std::size_t pendingFront_ = 0;  // frames of pending_ already taken
};

}  // namespace sound
