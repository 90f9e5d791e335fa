// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/sound_engine.h"

#include <algorithm>
#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sound {

SoundEngine::SoundEngine(std::unique_ptr<AudioOutput> output,
                         std::chrono::milliseconds idleCloseDelay)
    : output_(std::move(output)), idleCloseDelay_(idleCloseDelay) {
    output_->attach(signals_);
    decoderThread_ = std::thread([this] { run(); });
}

SoundEngine::~SoundEngine() {
    removeAll();
    {
        std::lock_guard lock(wakeMutex_);
        quit_ = true;
    }
    wakeCv_.notify_all();
    decoderThread_.join();
}

std::shared_ptr<Element> SoundEngine::find(const std::string& name) const {
    auto it = elements_.find(name);
    return it == elements_.end() ? nullptr : it->second;
}

void SoundEngine::wake() {
    {
        std::lock_guard lock(wakeMutex_);
        wakePending_ = true;
    }
    wakeCv_.notify_one();
}

// Any thread. Hands references to the decoder thread, which drops them: the last reference to
// a closed element destroys its stream, which must happen there.
void SoundEngine::retire(std::vector<std::shared_ptr<Element>> elements) {
    {
        std::lock_guard lock(wakeMutex_);
        for (auto& e : elements) retired_.push_back(std::move(e));
        wakePending_ = true;
    }
    wakeCv_.notify_one();
}

void SoundEngine::add(const std::string& name, std::unique_ptr<DecoderStream> stream) {
    auto element = std::make_shared<Element>(std::move(stream));
    {
        std::lock_guard lock(tableMutex_);
        elements_[name] = std::move(element);
    }
    wake();  // decode ahead at once
}

void SoundEngine::addPending(const std::string& name, std::shared_ptr<PendingOpen> job) {
    auto element = std::make_shared<Element>(std::move(job));
    {
        std::lock_guard lock(tableMutex_);
        elements_[name] = std::move(element);
    }
    wake();  // the job may have finished meanwhile
}

std::optional<SoundEngine::Look> SoundEngine::look(const std::string& name) const {
    auto e = find(name);
    if (!e) return std::nullopt;
    Look look;
    std::lock_guard lock(e->mutex);
    look.mode = e->mode;
    look.stopAsked = e->stopAsked;
    if (e->ready) return look;
    // Not ready yet: the job tells whether it failed (a stream made is taken over soon). Its
    // lock inside the element's, as where the decoder thread takes the stream over.
    std::lock_guard jobLock(e->opening->mutex);
    look.open = e->opening->done && !e->opening->ok ? OpenState::Failed : OpenState::NotReady;
    if (look.open == OpenState::Failed) look.error = e->opening->error;
    return look;
}

void SoundEngine::dropLater(std::shared_ptr<void> reference) {
    {
        std::lock_guard lock(wakeMutex_);
        dropped_.push_back(std::move(reference));
        wakePending_ = true;
    }
    wakeCv_.notify_one();
}

void SoundEngine::remove(const std::string& name) {
    auto it = elements_.find(name);
    if (it == elements_.end()) return;
    std::shared_ptr<Element> element = it->second;
    {
        // One step for the decoder thread: a pass sees the element either in the table or
        // among the retired, never in neither (what the output holds of it is judged at once).
        std::lock_guard wakeLock(wakeMutex_);
        std::lock_guard table(tableMutex_);
        elements_.erase(it);
        {
            std::lock_guard lock(element->mutex);
            element->closed = true;
            element->mode = Mode::Stopped;
        }
        // The stream is destroyed on the decoder thread, which may still be reading from it.
        retired_.push_back(std::move(element));
        wakePending_ = true;
    }
    wakeCv_.notify_one();
}

void SoundEngine::removeAll() {
    while (!elements_.empty()) remove(elements_.begin()->first);
}

std::optional<Mode> SoundEngine::play(const std::string& name) {
    auto e = find(name);
    if (!e) return std::nullopt;
    Mode mode;
    {
        std::lock_guard lock(e->mutex);
        // At the end of the sound (and not rewound), playing ends again at once. One paused
        // while its end was still to be heard goes on to that end.
        if (!(e->fifo.empty() && e->atEnd && e->ended)) e->mode = Mode::Playing;
        e->stopAsked = false;
        mode = e->mode;
    }
    wake();
    return mode;
}

std::optional<Mode> SoundEngine::pause(const std::string& name) {
    auto e = find(name);
    if (!e) return std::nullopt;
    Mode mode;
    {
        std::lock_guard lock(e->mutex);
        if (e->mode == Mode::Playing) e->mode = Mode::Paused;
        mode = e->mode;
    }
    wake();
    return mode;
}

std::optional<Mode> SoundEngine::stop(const std::string& name) {
    auto e = find(name);
    if (!e) return std::nullopt;
    {
        std::lock_guard lock(e->mutex);
        e->mode = Mode::Stopped;  // the FIFO is kept: a later play goes on from here
        // Not ready: stopped all the same (so a player moves on at once); the open goes on,
        // and a later play plays once the sound is there.
        if (!e->ready) e->stopAsked = true;
    }
    wake();
    return Mode::Stopped;
}

std::optional<Mode> SoundEngine::rewind(const std::string& name) {
    auto e = find(name);
    if (!e) return std::nullopt;
    {
        std::lock_guard lock(e->mutex);
        e->mode = Mode::Stopped;
        // Nothing played yet (the player seeks right after every open): the FIFO already
        // starts at the first frame, so it is kept and play starts at once.
        if (e->played == 0) return Mode::Stopped;
        e->discardOutput = e->inOutput;  // what the output holds of it must not play
        e->ended = false;
        e->played = 0;
        e->fifo.clear();
        e->atEnd = false;
        e->rewindPending = true;
        ++e->generation;
    }
    wake();
    return Mode::Stopped;
}

std::optional<Mode> SoundEngine::mode(const std::string& name) const {
    auto e = find(name);
    if (!e) return std::nullopt;
    std::lock_guard lock(e->mutex);
    return e->mode;
}

std::optional<std::uint64_t> SoundEngine::lengthFrames(const std::string& name) const {
    auto e = find(name);
    if (!e) return std::nullopt;
    {
        std::lock_guard lock(e->mutex);
        if (!e->ready) return 0;
    }
    return e->stream->lengthFrames();  // fixed at open; the stream lives while it is in the table
}

std::optional<std::uint64_t> SoundEngine::playedFrames(const std::string& name) const {
    auto e = find(name);
    if (!e) return std::nullopt;
    std::uint64_t played;
    {
        std::lock_guard lock(e->mutex);
        if (!e->inOutput) return e->played;
        played = e->played;
    }
    // What the output holds is the newest sound it was given, so of this element's (the one
    // playing) at most what it mixed; the sound of a track before it that the output still
    // holds counts here too, so a track just begun stays at 0 until its own start is heard.
    // It is read after what was mixed: a render in between makes the position lag for a
    // moment, never run ahead.
    const std::size_t held = signals_->heldNow(kSampleRate);
    return played - std::min<std::uint64_t>(played, held);
}

// ---- decoder thread ----

// At start, and again at a play after the output was closed for being idle. The output opens:
// the device's outputs come from output_table.h, which puts the silent real-time one behind
// each (and onDemand_ is read again in case that one took over).
void SoundEngine::openOutput() {
    onDemand_ = output_->rendersOnDemand();
    auto render = [this](float* out, std::size_t frames) { return this->render(out, frames); };
    outputOpen_ = true;
    idleSince_ = std::chrono::steady_clock::now();
    output_->open(render);
    onDemand_ = output_->rendersOnDemand();
}

// Whether the output is open, paused and costing CPU that way: it is closed at
// idleSince_ + idleCloseDelay_ unless something plays before.
bool SoundEngine::closesWhenIdle() const {
    return outputOpen_ && outputUse_ != OutputUse::Playing && output_->costsWhilePaused();
}

// Closed elements: what the output still holds of them is judged, then their streams end here
// and their memory goes back to the system.
void SoundEngine::destroyRetired(std::vector<std::shared_ptr<Element>>& retired) {
    if (retired.empty()) return;
    noteRetired(retired);
    retired.clear();
#if defined(__GLIBC__)
    // glibc keeps the freed FIFOs and decoder buffers in its arenas (the caller thread's and
    // this one's); without a trim they stay resident for good.
    malloc_trim(0);
#endif
}

void SoundEngine::run() {
    openOutput();
    std::vector<float> buffer(kDecodeChunkFrames * kChannels);
    std::vector<std::shared_ptr<Element>> snapshot;
    std::vector<std::shared_ptr<Element>> retired;
    std::vector<std::shared_ptr<void>> dropped;
    for (;;) {
        bool idleTooLong = false;
        {
            std::unique_lock lock(wakeMutex_);
            auto woken = [this] { return wakePending_ || quit_; };
            // A timed wait only while an idle output waits to be closed; otherwise nothing
            // wakes this thread but the caller and the output.
            if (closesWhenIdle())
                idleTooLong = !wakeCv_.wait_until(lock, idleSince_ + idleCloseDelay_, woken);
            else
                wakeCv_.wait(lock, woken);
            wakePending_ = false;
            retired.swap(retired_);
            dropped.swap(dropped_);
        }
        dropped.clear();
        destroyRetired(retired);
        if (quit_) break;
        if (idleTooLong) {
            output_->close();
            outputOpen_ = false;
            outputUse_ = OutputUse::Paused;
            forgetOutputContents({});
            continue;
        }
        // Passes over every element, one chunk each, until none needs more.
        for (bool worked = true; worked && !quit_;) {
            {
                std::lock_guard wakeLock(wakeMutex_);
                for (auto& e : retired_) retired.push_back(std::move(e));
                retired_.clear();
                std::lock_guard lock(tableMutex_);
                for (auto& [name, e] : elements_) snapshot.push_back(e);
            }
            destroyRetired(retired);
            worked = false;
            for (auto& e : snapshot) worked |= decodeStep(*e, buffer);
            updateOutput(snapshot);
            snapshot.clear();
        }
    }
    if (outputOpen_) output_->close();
}

// One chunk of decoding for one element, or a rewind and a chunk. False if it needed nothing.
bool SoundEngine::decodeStep(Element& e, std::vector<float>& buffer) {
    bool rewind = false;
    std::uint64_t generation;
    std::size_t want;
    {
        std::lock_guard lock(e.mutex);
        if (e.closed) return false;
        if (!e.ready) return takeOverOpen(e);
        // Such a stream is read (and rewound) only while it plays; play() wakes us.
        if (!e.decodesWhileIdle && e.mode != Mode::Playing) return false;
        if (e.rewindPending) {
            rewind = true;
            e.rewindPending = false;
        } else if (e.atEnd || e.fifo.space() < kMinDecodeFrames) {
            return false;
        }
        generation = e.generation;
        want = std::min(e.fifo.space(), kDecodeChunkFrames);
    }
    // I/O and decoding, with no lock held.
    const bool ready = !rewind || e.stream->rewind();
    const std::size_t got = ready ? e.stream->read(buffer.data(), want) : 0;
    {
        std::lock_guard lock(e.mutex);
        if (e.closed || generation != e.generation) return true;  // rewound meanwhile: drop it
        if (got == 0)
            e.atEnd = true;
        else
            e.fifo.push(buffer.data(), got);
    }
    e.dataCv.notify_all();
    return true;
}

// An element not ready (its lock held): takes its job's stream over once the opener has made
// it; from then on the element decodes and plays as its commands so far left it. True if it
// became ready.
bool SoundEngine::takeOverOpen(Element& e) {
    std::lock_guard lock(e.opening->mutex);
    if (!e.opening->done || !e.opening->stream) return false;
    e.stream = std::move(e.opening->stream);
    e.decodesWhileIdle = e.stream->decodesAheadWhileIdle();
    e.ready = true;
    return true;
}

// Closed elements whose sound the output may still hold: the end of a track is left to play
// out; anything cut short is stale and dropped before anything else plays.
void SoundEngine::noteRetired(const std::vector<std::shared_ptr<Element>>& retired) {
    for (const auto& e : retired) {
        std::lock_guard lock(e->mutex);
        if (!e->inOutput) continue;
        if (e->ended)
            tailHeld_ = true;
        else
            discardPending_ = true;
    }
}

// The output holds nothing any more (it discarded, or closed): of the table's elements, nor of
// `also` (a pass's snapshot, which may hold elements closed meanwhile).
void SoundEngine::forgetOutputContents(const std::vector<std::shared_ptr<Element>>& also) {
    auto forget = [](Element& e) {
        std::lock_guard lock(e.mutex);
        e.inOutput = false;
        e.discardOutput = false;
    };
    {
        std::lock_guard table(tableMutex_);
        for (auto& [name, e] : elements_) forget(*e);
    }
    for (auto& e : also) forget(*e);
    tailHeld_ = false;
    discardPending_ = false;
}

// Starts the output while an element plays, and stops it when none does: drained if all it
// holds is the end of a sound (heard in full, then what plays next), paused otherwise (kept
// for a later play). Before an element's sound goes in, the output drops what it holds that
// would play first and is no longer wanted: sound of a closed or rewound element, or of
// another element than the one starting (a paused one's, say).
//
// The choice is made from what the elements are now, read in one go under the table lock (so
// render, which mixes under it, is seen before or after a period, never within), and from what
// the output was last asked: an element that ended while the output was paused (render had
// mixed its last frame before a pause, say) has its tail drained at this pass all the same.
void SoundEngine::updateOutput(const std::vector<std::shared_ptr<Element>>& elements) {
    bool playing = false;
    bool fresh = false;      // an element plays whose sound the output does not hold yet
    bool heldSound = false;  // the output holds sound from before an element's end
    bool heldIdle = false;   // ... of an element that does not play now
    bool heldTail = tailHeld_;
    bool stale = discardPending_;
    {
        std::lock_guard table(tableMutex_);
        for (const auto& e : elements) {
            std::lock_guard lock(e->mutex);
            const bool plays = e->mode == Mode::Playing;
            playing = playing || plays;
            fresh = fresh || (plays && !e->inOutput);
            // Closed since the snapshot was taken and cut short: its retirement is on the way.
            stale = stale || e->discardOutput || (e->closed && e->inOutput && !e->ended);
            if (e->inOutput && e->ended) heldTail = true;
            if (e->inOutput && !e->ended) {
                heldSound = true;
                heldIdle = heldIdle || !plays;
            }
        }
    }
    const bool starting = playing && outputUse_ != OutputUse::Playing;
    if (stale || (playing && heldSound && (fresh || (starting && heldIdle)))) {
        if (outputOpen_) output_->discard();
        forgetOutputContents(elements);
        heldTail = heldSound = false;
    }
    const bool onlyTail = heldTail && !heldSound;
    if (playing) {
        if (outputUse_ == OutputUse::Playing) return;
        if (!outputOpen_) openOutput();  // closed for being idle
        tailHeld_ = false;
        outputUse_ = OutputUse::Playing;
        output_->play();
        return;
    }
    // Nothing plays: from playing, drain or pause; paused with only a tail left, drain it.
    if (outputUse_ == OutputUse::Draining || (outputUse_ == OutputUse::Paused && !onlyTail)) return;
    if (!outputOpen_) return;
    if (onlyTail) {
        outputUse_ = OutputUse::Draining;
        output_->drain();
    } else {
        outputUse_ = OutputUse::Paused;
        output_->pause();
    }
    idleSince_ = std::chrono::steady_clock::now();
}

// ---- output thread ----

std::size_t SoundEngine::render(float* out, std::size_t frames) {
    if (onDemand_) waitForData(frames);
    std::fill(out, out + frames * kChannels, 0.0f);
    bool wakeDecoder = false;
    std::size_t sound = 0;  // frames from the front that hold sound
    // What the output holds before this call's frames (those it plays at once hold none).
    const std::size_t held = signals_->held(kSampleRate);
    constexpr std::size_t kHeardEnd = framesFromMs(kHeardEndMs);
    {
        std::lock_guard table(tableMutex_);
        for (auto& [name, e] : elements_) {
            std::lock_guard lock(e->mutex);
            if (e->mode != Mode::Playing) continue;
            const std::size_t n = e->fifo.popAddInto(out, frames);
            // Sound ran out before the end: a gap, counted once however long it lasts.
            const bool starved = n < frames && !e->atEnd && e->played + n > 0;
            if (starved && !e->starved) dropouts_.fetch_add(1, std::memory_order_relaxed);
            e->starved = starved;
            e->played += n;
            if (n > 0) e->inOutput = true;
            sound = std::max(sound, n);
            if (e->atEnd && e->fifo.empty()) {
                // Its end is given; it stops once it is about to be heard (its mode stays
                // "playing" until then, and nothing more of it is mixed). The decoder then
                // drains the output.
                if (held + n > kHeardEnd) continue;
                e->mode = Mode::Stopped;
                e->ended = true;
                wakeDecoder = true;
            } else if (!e->atEnd && e->fifo.size() < e->fifo.capacity() / 2) {
                wakeDecoder = true;
            }
        }
    }
    if (wakeDecoder) wake();
    return sound;
}

// Only for outputs that render on demand (tests): waits, bounded, until every playing element
// has `frames` frames decoded or has reached its end.
void SoundEngine::waitForData(std::size_t frames) {
    std::vector<std::pair<std::string, std::shared_ptr<Element>>> elements;
    {
        std::lock_guard table(tableMutex_);
        for (auto& [name, e] : elements_) elements.emplace_back(name, e);
    }
    for (auto& [name, e] : elements) {
        std::unique_lock lock(e->mutex);
        auto ready = [&e = e, frames] {  // clang 14 captures no structured bindings
            return e->mode != Mode::Playing || e->closed || e->atEnd || e->fifo.size() >= frames;
        };
        if (ready()) continue;
        // Locks are taken in the order wake, table, element; so wake() is not called under
        // the element's lock.
        lock.unlock();
        wake();
        lock.lock();
        e->dataCv.wait_for(lock, std::chrono::seconds(5), ready);
    }
    // The caller thread may have closed some of these meanwhile, and our copy may then be the
    // last reference. A copy of an element still in the table is dropped under the table lock
    // (the table keeps it alive); the others go to the decoder thread.
    std::vector<std::shared_ptr<Element>> closed;
    {
        std::lock_guard table(tableMutex_);
        for (auto& [name, e] : elements) {
            auto it = elements_.find(name);
            if (it == elements_.end() || it->second != e) closed.push_back(std::move(e));
        }
        elements.clear();
    }
    if (!closed.empty()) retire(std::move(closed));
}

}  // namespace sound
