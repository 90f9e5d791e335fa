// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The element table, the decoder thread and the mix.
//
// One decoder thread per device decodes ahead into each element's FIFO (~0.4 s), also right
// after open so that "play" starts at once, and sleeps on a condition variable when every FIFO
// is full or at its end. A stream that must not be read while idle (MIDI, on the shared
// synthesizer) is decoded only while its element plays. The output's render mixes the FIFOs of
// playing elements (short locks, memcpy only: no I/O, no decoding) and marks an element stopped
// when its decoder has reached the end, its FIFO is empty and what the output still holds of it
// (a sound server's buffer) is down to kHeardEndMs: so an element stops about when its end is
// heard, early enough that the next one opened then still follows it without a gap. The decoder
// thread opens the output, starts it while something plays and pauses it when nothing does (drains
// it at the end of a sound, and first drops what it holds once that is stale). An output that costs
// CPU even paused (SDL) is closed once nothing has played for a while and opened again, on the
// decoder thread, at the next play.
//
// Threads: the public functions are for the caller thread (one at a time); they never wait for
// the decoder or the output. render() runs on the output's thread. What each thread may change
// of an element, and every command's effect in each of its lives: element.h.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sound/element.h"
#include "sound/outputs/audio_output.h"

namespace sound {

class SoundEngine {
  public:
    // `output` always opens (output_table.h puts the silent one behind it).
    // `idleCloseDelay`: how long an output that costs CPU while paused stays open with
    // nothing playing (DeviceOptions::idleOutputCloseDelay).
    SoundEngine(std::unique_ptr<AudioOutput> output, std::chrono::milliseconds idleCloseDelay);
    ~SoundEngine();
    SoundEngine(const SoundEngine&) = delete;
    SoundEngine& operator=(const SoundEngine&) = delete;

    bool contains(const std::string& name) const { return elements_.count(name) != 0; }
    void add(const std::string& name, std::unique_ptr<DecoderStream> stream);
    // An element whose open goes on in the background: "not ready" until the decoder thread
    // takes the job's stream over (it plays from then on, as its commands so far left it), or
    // failed when the job made none.
    void addPending(const std::string& name, std::shared_ptr<PendingOpen> job);
    enum class OpenState { Ready, NotReady, Failed };
    // An element's life and mode at one moment (element.h): what a command's answer is made of.
    struct Look {
        OpenState open = OpenState::Ready;
        Mode mode = Mode::Stopped;
        bool stopAsked = false;  // not ready, and a "stop" came since the last "play"
        std::string error;       // a failure's reason
    };
    // Nothing when the element is not open.
    std::optional<Look> look(const std::string& name) const;
    // Any thread: drops `reference` on the decoder thread, where streams end (the opener's
    // reference to a job, which may hold a stream nobody took).
    void dropLater(std::shared_ptr<void> reference);
    void remove(const std::string& name);
    void removeAll();

    // Each returns the element's mode afterwards, or nothing when it is not open.
    std::optional<Mode> play(const std::string& name);
    std::optional<Mode> pause(const std::string& name);
    std::optional<Mode> stop(const std::string& name);
    std::optional<Mode> rewind(const std::string& name);  // to the start, stopped
    std::optional<Mode> mode(const std::string& name) const;
    // The stream's stated length (0: unknown), and the frames heard since open or the last
    // rewind (mixed, less what the output still holds of them); nothing when the element is
    // not open.
    std::optional<std::uint64_t> lengthFrames(const std::string& name) const;
    std::optional<std::uint64_t> playedFrames(const std::string& name) const;
    // The output's events since the last call (output_signals.h's bits). Any thread.
    unsigned takeOutputEvents() { return signals_->take(); }
    // How many gaps there were in what is heard: times the output found a playing element's
    // FIFO run out after its sound had begun and before its end (tests, benchmarks). Any thread.
    std::uint64_t dropouts() const { return dropouts_.load(std::memory_order_relaxed); }

    // An element that has given its last frame stops once the output holds no more than this
    // of it: one tick of the player's monitor and an open, so the next track is in before the
    // end is heard.
    static constexpr std::size_t kHeardEndMs = 200;

  private:
    static constexpr std::size_t kDecodeChunkFrames = 4096;
    static constexpr std::size_t kMinDecodeFrames = 1024;

    std::shared_ptr<Element> find(const std::string& name) const;
    void wake();
    void retire(std::vector<std::shared_ptr<Element>> elements);
    void run();
    void destroyRetired(std::vector<std::shared_ptr<Element>>& retired);
    void openOutput();
    bool closesWhenIdle() const;
    bool decodeStep(Element& e, std::vector<float>& buffer);
    bool takeOverOpen(Element& e);
    void noteRetired(const std::vector<std::shared_ptr<Element>>& retired);
    void forgetOutputContents(const std::vector<std::shared_ptr<Element>>& also);
    void updateOutput(const std::vector<std::shared_ptr<Element>>& elements);
    std::size_t render(float* out, std::size_t frames);
    void waitForData(std::size_t frames);

    // Written by the caller thread under tableMutex_; read by it without the lock, and by the
    // decoder thread and render under it.
    std::map<std::string, std::shared_ptr<Element>> elements_;
    mutable std::mutex tableMutex_;

    std::mutex wakeMutex_;  // taken before tableMutex_ where both are held
    std::condition_variable wakeCv_;
    bool wakePending_ = false;                       // under wakeMutex_
    std::vector<std::shared_ptr<Element>> retired_;  // references for the decoder thread to drop
    std::vector<std::shared_ptr<void>> dropped_;     // ... that need no judging (dropLater)
    std::atomic<bool> quit_{false};
    std::atomic<std::uint64_t> dropouts_{0};  // counted by render

    // What the output holds and the events it posts (any thread; set up before it starts).
    const std::shared_ptr<OutputSignals> signals_ = std::make_shared<OutputSignals>();

    // Decoder thread only (set up before it starts).
    std::unique_ptr<AudioOutput> output_;
    const std::chrono::milliseconds idleCloseDelay_;
    bool outputOpen_ = false;
    // What the output was last asked: to play, to pause, or to drain (play out what it holds,
    // the end of a sound, and then stand still).
    enum class OutputUse { Paused, Playing, Draining };
    OutputUse outputUse_ = OutputUse::Paused;
    bool tailHeld_ = false;        // the output holds the end of a closed element's sound
    bool discardPending_ = false;  // ... or sound of one closed before its end: drop it
    std::chrono::steady_clock::time_point idleSince_;  // when the output last paused or opened
    std::atomic<bool> onDemand_{false};                // output_->rendersOnDemand(), for render()

    std::thread decoderThread_;
};

}  // namespace sound
