// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One open device element: its decoder stream and the PCM decoded ahead of playback. An element
// whose open goes on in the background (opener.h) is "not ready": it takes commands as any
// other, and its stream comes from `opening` once the opener has made it.
//
// The element's life. Every change is made under the element's mutex; what the opener does
// (its job done, with or without a stream) is read under the job's mutex taken inside the
// element's, so that one look (SoundEngine::look) sees both at one moment.
//
//   life         what it is                           "status ... mode"
//   opening      the open runs in the background      "not ready"; "stopped" after a "stop"
//   failed       the open ended without a stream      every command: CannotOpen, and closed
//   stopped      ready, not mixed                     "stopped"
//   playing      ready, mixed by the output           "playing"
//   paused       ready, held where it is              "paused"
//   ended        stopped at the end, as heard         "stopped"
//   closed       out of the table                     every command: NotOpen
//
//   command      opening                 stopped / ended          playing      paused
//   play         plays once ready        playing / stays ended    -            playing
//   pause        playing -> paused       -                        paused       -
//   stop         stopped (answers        -                        stopped      stopped
//                "stopped" at once)
//   seek...start stopped, at the start   stopped at the start     stopped at the start
//   close        closed at once: the open's result is dropped when it comes (its file closed
//                then, on the decoder thread); a later open of the file queues behind it
//   open         AlreadyOpen in every life but failed (which is closed and opened afresh)
//   (a "-" changes nothing; "stopped" keeps the position, and a later "play" goes on from it)
//
// Who changes what, besides the caller thread's commands:
//   opener thread   only its job (PendingOpen): done, ok, stream, error.
//   decoder thread  opening -> stopped/playing/paused as the commands left it (takes the job's
//                   stream over: `stream`, `ready`), the FIFO, `atEnd`, a rewind it was asked
//                   for; judges what the output holds of closed elements.
//   output thread   (render) playing -> ended: the FIFO empty, `atEnd`, and what the output
//                   still holds of it down to the engine's heard-end bound; `played`,
//                   `inOutput`, `ended`, `starved`.
// The decoder thread chooses what the output does (play, drain, pause, discard) from the
// elements' state as it finds it at each pass, under the table lock, never from a change it
// may have missed: an end that comes while the output is paused is drained all the same.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sound/decoder.h"
#include "sound/opener.h"
#include "sound/pcm_fifo.h"

namespace sound {

enum class Mode { Stopped, Playing, Paused };

struct Element {
    static constexpr std::size_t kFifoFrames = framesFromMs(400);

    explicit Element(std::unique_ptr<DecoderStream> s)
        : stream(std::move(s)),
          decodesWhileIdle(stream->decodesAheadWhileIdle()),
          ready(true),
          fifo(kFifoFrames) {}
    explicit Element(std::shared_ptr<PendingOpen> job)
        : opening(std::move(job)), fifo(kFifoFrames) {}

    // Decoder thread only (and whichever thread drops the last reference, which the device
    // arranges to be the decoder thread). Null until the element is ready.
    std::unique_ptr<DecoderStream> stream;
    // The open in the background, set at construction and kept (any thread may look at it
    // under its own mutex); null for an element that opened at once.
    const std::shared_ptr<PendingOpen> opening;

    // Guards everything below. Held only for flags and memcpy-sized work, never across I/O or
    // decoding, so the caller thread and the output's render never wait on the decoder.
    std::mutex mutex;
    std::condition_variable dataCv;  // the decoder added data or reached the end
    bool decodesWhileIdle = true;    // stream->decodesAheadWhileIdle(), for any thread
    bool ready = false;              // the stream is there (set once, by the decoder thread)
    bool stopAsked = false;          // not ready: a "stop" came, and no "play" since
    PcmFifo fifo;
    Mode mode = Mode::Stopped;
    bool atEnd = false;          // the decoder has delivered the last frame (this generation)
    bool rewindPending = false;  // the decoder thread must rewind the stream
    bool closed = false;
    std::uint64_t generation = 0;  // bumped by each rewind; older decoded data is dropped
    std::uint64_t played = 0;      // frames mixed since open or the last rewind
    // What the output may still hold of this element (set by render, cleared when the output
    // discards): some of its sound, and whether that sound ran to the element's end.
    bool inOutput = false;
    bool ended = false;          // render reached the end of the sound (this generation)
    bool discardOutput = false;  // rewound while the output held its sound: drop that
    bool starved = false;        // render's last mix ran out of its sound before the end
};

}  // namespace sound
