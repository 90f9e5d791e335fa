// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The one FluidSynth synthesizer of a device, shared by all its MIDI streams. The SoundFont is
// loaded once, when the synthesizer is made (the device's first MIDI open), and reused by every
// MIDI element after that.
//
// FluidSynth's file player drives the synthesizer through its sample timer, so only one player
// may exist on it at a time. The synthesizer therefore has one owner: the stream that renders
// now. A stream that reads while another owns the synthesizer (or after it was rewound) takes it
// over: the old player is stopped and deleted, the synthesizer reset and its release and effect
// tails rendered away, and a new player started from the stream's bytes at the stream's place.
// So no note or reverb tail of one track sounds in the next one. A synthesizer that a track
// has left in a state its reset does not undo (a voice still counted as sounding after a flood
// of events overran FluidSynth's internal queue) is made anew, SoundFont and all.
//
// Two streams reading at the same time: the newest reader owns the synthesizer; the one it
// displaced renders silence without moving on while the owner keeps reading, and takes the
// synthesizer back once the owner is closed or has not read for a while.
//
// Threads: every member may be called from any thread; one mutex guards the synthesizer and the
// owner bookkeeping (streams read on the decoder thread and may be closed on the caller thread).

#include <fluidsynth/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sound/decoders/midi/smf_check.h"

namespace sound {

// What the synthesizer keeps for one MIDI stream. The stream owns it; the synthesizer reads and
// writes it under its mutex only.
//
// The stream's place is counted in frames rendered, by the stream itself, across take-overs:
// the file's content ends when the player has sent its last event, and at the latest when the
// file's own timing reaches it (timeline.lengthFrames), whatever the player reports then
// (FluidSynth's tick and DONE status can stay stuck forever, after a tempo it cannot handle or
// when a flood of events has left a voice counted on the synthesizer). Notes still held then
// are released, and the release and reverb tail follows.
struct MidiPlayState {
    std::vector<std::uint8_t> smf;  // the Standard MIDI File, all of it
    SmfTimeline timeline;           // its timing (smf_check.h)
    std::uint64_t position = 0;     // frames of the file's content rendered so far
    bool restart = false;           // rewound while owner: start again on the next read
    bool contentDone = false;       // the file's last event has been played
    std::size_t tailFrames = 0;     // frames rendered since then (release and reverb tail)
    std::size_t quietFrames = 0;    // frames of the tail that have been quiet in a row
    float tailPeak = 0.0f;          // peak of the tail's current block so far
    bool ended = false;             // the sound is over: read gives 0
    bool displaced = false;         // another stream took the synthesizer while this one read
    std::chrono::steady_clock::time_point lastRead{};
};

class MidiSynth {
  public:
    // Loudness: FluidSynth's own 0.2 leaves General MIDI files far quieter than ordinary PCM.
    // 0.5 puts a full band arrangement (drums, bass, pads, melody) at about -16 dBFS RMS with
    // its peaks still 1-2 dB below full scale; 0.6 and up already clip on such a file.
    static constexpr double kGain = 0.5;

    // Caller thread. Makes the synthesizer and loads `soundfontPath`. On failure the object is
    // still made, holds no synthesizer and reports the reason (so a device does not retry a
    // SoundFont that failed on every MIDI open).
    static std::shared_ptr<MidiSynth> create(const std::string& soundfontPath);

    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    // Any thread. False once the synthesizer could not be made (at create(), or when it was
    // made anew), with the reason in error().
    bool ok() const { return ok_.load(); }
    std::string error() const;
    const std::string& soundfontPath() const { return soundFontPath_; }

    // SoundFonts loaded successfully by this process so far.
    static int soundfontLoads();

    // Decoder thread. Renders up to `frames` stereo frames of `state`'s file into `out`
    // (interleaved); 0 at the end of its sound.
    std::size_t read(MidiPlayState& state, float* out, std::size_t frames);

    // Decoder thread. Moves `state` back to its first frame.
    void rewind(MidiPlayState& state);

    // Any thread; the stream calls it when it is destroyed. If `state` owns the synthesizer, its
    // player is stopped and deleted and the synthesizer reset, so nothing of it sounds later.
    void release(MidiPlayState& state);

  private:
    explicit MidiSynth(std::string soundfontPath);

    bool makeSynth(std::string& why);
    void takeOver(MidiPlayState& state);
    bool playerSentLastEvent(const MidiPlayState& state) const;
    void endContent();
    void dropPlayer();
    void renderAwayTail();
    void render(float* out, std::size_t frames);
    static int onPlayerEvent(void* data, fluid_midi_event_t* event);
    void sendHeldEvents();

    // A channel event of the player's, held for a later block.
    struct HeldEvent {
        int type;
        int channel;
        int param1;
        int param2;
    };

    const std::string soundFontPath_;
    std::string error_;  // under the mutex once create() has returned
    std::atomic<bool> ok_{false};
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;

    mutable std::mutex mutex_;
    fluid_player_t* player_ = nullptr;  // the owner's player
    MidiPlayState* owner_ = nullptr;
    std::vector<float> scratch_;  // blocks rendered only to be thrown away
    std::deque<HeldEvent> held_;  // the player's events waiting for a block with budget left
    int eventBudget_ = 0;         // channel events the current block may still take
    int sysexBudget_ = 0;         // SysEx messages that may still pass
    bool seeking_ = false;        // the new player has yet to seek to its place
    int overrunsSeen_ = 0;        // voice queue overruns in the process at the last take-over
};

}  // namespace sound
