// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/decoders/midi/midi_synth.h"

#include <fluidsynth.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "sound/pcm_format.h"

namespace sound {

namespace {

using Clock = std::chrono::steady_clock;

// Rendering goes in blocks this long, so that the end of the file and the quiet end of its
// tail are found within about 12 ms.
constexpr std::size_t kBlockFrames = 512;
// A tail is over when the sound has stayed below this peak (-80 dBFS) for kQuietFrames. One
// quiet block is not enough: right after a reset the reverb falls silent for some 50 ms, then
// gives back what was still in its delay lines.
constexpr float kQuietPeak = 1e-4f;
constexpr std::size_t kQuietFrames = framesFromMs(100);
// Longest release and reverb tail rendered after the end of a file, or rendered away before a
// new file starts.
constexpr std::size_t kTailCapFrames = framesFromMs(2000);
// A tail still sounding at the cap fades out over its last frames instead of stopping dead.
constexpr std::size_t kFadeFrames = framesFromMs(50);
// FluidSynth's player wakes every 64 frames and counts time in whole milliseconds, so it sends
// an event up to some 2.5 ms after its time; the content ends this long after the last event,
// once the player has sent it.
constexpr std::size_t kEventLatencyFrames = 256;
// The player's events that each 64-frame block of FluidSynth takes (onPlayerEvent).
constexpr std::size_t kSynthBlockFrames = 64;
constexpr int kEventsPerSynthBlock = 128;
constexpr int kSysExBurst = 64;
constexpr std::size_t kMaxHeldEvents = 1 << 16;
constexpr int kNoteOff = 0x80, kNoteOn = 0x90, kKeyPressure = 0xa0, kControlChange = 0xb0,
              kProgramChange = 0xc0, kChannelPressure = 0xd0, kPitchBend = 0xe0, kSysEx = 0xf0;
constexpr int kSustainPedal = 64;
constexpr int kSostenutoPedal = 66;
// A stream that has not read for this long is no longer reading (paused or stopped).
constexpr auto kIdle = std::chrono::milliseconds(500);

std::atomic<int> soundFontLoads{0};

// Times FluidSynth's queue of voice events has overrun (it warns "Ringbuffer full"), in this
// process. The events lost then can leave a voice counted as sounding for good.
std::atomic<int> voiceQueueOverruns{0};

// FluidSynth's errors on the thread that loads a SoundFont end up in the open error text;
// everything else it logs is dropped, so normal operation writes nothing on stderr.
thread_local std::string* fluidErrors = nullptr;

void collectFluidLog(int level, const char* message, void*) {
    if (message == nullptr) return;
    if (level == FLUID_WARN && std::strstr(message, "Ringbuffer full") != nullptr)
        ++voiceQueueOverruns;
    if ((level != FLUID_PANIC && level != FLUID_ERR) || fluidErrors == nullptr) return;
    if (!fluidErrors->empty()) *fluidErrors += "; ";
    *fluidErrors += message;
}

void quietFluidLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, collectFluidLog, nullptr);
    });
}

float peakOf(const float* samples, std::size_t frames) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < frames * kChannels; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// Scales `frames` frames down along a line that reaches 0 `left` frames from the block's start.
void fadeOut(float* samples, std::size_t frames, std::size_t left) {
    for (std::size_t i = 0; i < frames; ++i) {
        const float gain = i < left ? float(left - i) / float(kFadeFrames + 1) : 0.0f;
        samples[i * kChannels] *= std::min(gain, 1.0f);
        samples[i * kChannels + 1] *= std::min(gain, 1.0f);
    }
}

}  // namespace

MidiSynth::MidiSynth(std::string soundfontPath)
    : soundFontPath_(std::move(soundfontPath)), scratch_(kBlockFrames * kChannels) {}

std::shared_ptr<MidiSynth> MidiSynth::create(const std::string& soundfontPath) {
    quietFluidLog();
    std::shared_ptr<MidiSynth> made(new MidiSynth(soundfontPath));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(soundfontPath, ec)) {
        made->error_ = "SoundFont not found: " + soundfontPath;
        return made;
    }

    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) {
        made->error_ = "cannot start the MIDI synthesizer";
        return made;
    }
    made->settings_ = settings;
    fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
    fluid_settings_setint(settings, "synth.audio-channels", 1);  // one stereo pair
    fluid_settings_setint(settings, "synth.audio-groups", 1);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);    // no mixer threads of its own
    fluid_settings_setint(settings, "synth.lock-memory", 0);  // a big SoundFont must not mlock
    fluid_settings_setnum(settings, "synth.gain", kGain);
    // The player must advance with the frames we render, not with a timer thread of its own.
    fluid_settings_setstr(settings, "player.timing-source", "sample");

    made->ok_ = made->makeSynth(made->error_);
    return made;
}

std::string MidiSynth::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Makes the synthesizer from settings_ and loads the SoundFont into it; false with the reason
// in `why` (and no synthesizer) if it could not. Caller thread at create(), decoder thread
// under the mutex when a synthesizer is made anew.
bool MidiSynth::makeSynth(std::string& why) {
    synth_ = new_fluid_synth(settings_);
    if (synth_ == nullptr) {
        why = "cannot start the MIDI synthesizer";
        return false;
    }
    // Debian's FluidSynth loads sample data with OpenMP tasks. Its worker threads (one per core)
    // spin for a while after the load, burning far more CPU than the load itself; with one
    // thread for this thread's parallel regions no workers start at all.
    omp_set_num_threads(1);
    std::string errors;
    fluidErrors = &errors;
    const int font = fluid_synth_sfload(synth_, soundFontPath_.c_str(), 1);
    fluidErrors = nullptr;
    if (font == FLUID_FAILED) {
        why = "cannot load SoundFont " + soundFontPath_ + (errors.empty() ? "" : ": " + errors);
        delete_fluid_synth(synth_);
        synth_ = nullptr;
        return false;
    }
    ++soundFontLoads;
    return true;
}

MidiSynth::~MidiSynth() {
    if (player_ != nullptr) delete_fluid_player(player_);
    if (synth_ != nullptr) delete_fluid_synth(synth_);
    if (settings_ != nullptr) delete_fluid_settings(settings_);
}

int MidiSynth::soundfontLoads() {
    return soundFontLoads.load();
}

std::size_t MidiSynth::read(MidiPlayState& state, float* out, std::size_t frames) {
    std::lock_guard lock(mutex_);
    if (synth_ == nullptr || state.ended) return 0;

    const Clock::time_point now = Clock::now();
    const bool wasReading = state.lastRead != Clock::time_point{} && now - state.lastRead < kIdle;
    state.lastRead = now;
    if (owner_ != &state || state.restart) {
        // An owner at the end of its sound no longer needs the synthesizer.
        const bool ownerReading = owner_ != nullptr && owner_ != &state && !owner_->ended &&
                                  now - owner_->lastRead < kIdle;
        if (state.displaced && wasReading && ownerReading) {
            std::fill_n(out, frames * kChannels, 0.0f);  // the newer reader has the synthesizer
            return frames;
        }
        takeOver(state);
        if (state.ended) return 0;
    }

    // Blocks are counted from the stream's start (and from the start of its tail), not from
    // this call, so the sound and where it ends do not depend on how the reads fall.
    const std::uint64_t length = state.timeline.lengthFrames + kEventLatencyFrames;
    std::size_t done = 0;
    while (done < frames) {
        std::size_t n = frames - done;
        if (!state.contentDone) {
            if (state.position >= length) {
                endContent();
                state.contentDone = true;
                continue;
            }
            n = std::size_t(std::min<std::uint64_t>(
                {n, kBlockFrames - state.position % kBlockFrames, length - state.position}));
        } else {
            n = std::min({n, kBlockFrames - state.tailFrames % kBlockFrames,
                          kTailCapFrames - state.tailFrames});
        }
        float* block = out + done * kChannels;
        render(block, n);
        done += n;
        if (!state.contentDone) {
            state.position += n;
            if (state.position % kBlockFrames == 0 && playerSentLastEvent(state)) {
                endContent();
                state.contentDone = true;
            }
            continue;
        }
        state.tailFrames += n;
        if (state.tailFrames + kFadeFrames >= kTailCapFrames)
            fadeOut(block, n, kTailCapFrames - (state.tailFrames - n));
        state.tailPeak = std::max(state.tailPeak, peakOf(block, n));
        if (state.tailFrames % kBlockFrames == 0) {
            state.quietFrames = state.tailPeak < kQuietPeak ? state.quietFrames + kBlockFrames : 0;
            state.tailPeak = 0.0f;
        }
        if (state.quietFrames >= kQuietFrames || state.tailFrames >= kTailCapFrames) {
            state.ended = true;
            break;
        }
    }
    return done;
}

void MidiSynth::rewind(MidiPlayState& state) {
    std::lock_guard lock(mutex_);
    state.position = 0;
    state.contentDone = false;
    state.tailFrames = 0;
    state.quietFrames = 0;
    state.tailPeak = 0.0f;
    state.ended = false;
    state.displaced = false;
    state.restart = owner_ == &state;
}

void MidiSynth::release(MidiPlayState& state) {
    std::lock_guard lock(mutex_);
    if (owner_ != &state || synth_ == nullptr) return;
    dropPlayer();
    owner_ = nullptr;  // the next owner renders the tail away before it starts
}

// Under the mutex.
void MidiSynth::takeOver(MidiPlayState& state) {
    if (owner_ != nullptr && owner_ != &state) owner_->displaced = true;
    dropPlayer();
    renderAwayTail();
    const int overruns = voiceQueueOverruns.load();
    if (overruns != overrunsSeen_ && fluid_synth_get_active_voice_count(synth_) > 0) {
        // The queue of voice events overran since the last take-over, and a voice still counts
        // as sounding: perhaps one FluidSynth lost track of, which would stay for good (taking
        // a voice and keeping its player from ever finishing), so the synthesizer is made anew.
        // (Voices merely fading out are counted too, for a few seconds after a reset.)
        delete_fluid_synth(synth_);
        std::string why;
        if (!makeSynth(why)) {
            error_ = why;
            ok_ = false;
            owner_ = nullptr;
            state.ended = true;
            return;
        }
        renderAwayTail();  // brings its effects to where a first owner finds them
    }
    overrunsSeen_ = overruns;
    owner_ = &state;
    state.displaced = false;
    state.restart = false;
    if (state.contentDone) {  // displaced in its tail, which is now gone
        state.ended = true;
        return;
    }
    // The player counts ticks in an int; a place beyond that cannot be sought, and renders as
    // the silence it most likely is.
    const std::uint64_t tick = state.timeline.tickAtFrame(state.position);
    if (tick > std::uint64_t(std::numeric_limits<int>::max())) return;
    player_ = new_fluid_player(synth_);
    sysexBudget_ = kSysExBurst;
    seeking_ = tick > 0;
    if (player_ == nullptr ||
        fluid_player_set_playback_callback(player_, onPlayerEvent, this) != FLUID_OK ||
        fluid_player_add_mem(player_, state.smf.data(), state.smf.size()) != FLUID_OK ||
        (tick > 0 && fluid_player_seek(player_, int(tick)) != FLUID_OK) ||
        fluid_player_play(player_) != FLUID_OK) {
        state.ended = true;  // nothing more to play; the synthesizer stays clean
        return;
    }
}

// Under the mutex. Whether the player has sent the file's last event, by its own clock. That
// clock runs ahead of the file's when the file changes tempo often (FluidSynth takes a tempo
// event as due up to half a tick early, and goes on from there: some 3.7 s over 2000 changes at
// 96 ticks per quarter note), so the content ends here when it does. It can also stop (after a
// tempo it cannot handle, or past its int range): the file's own length bounds the content then.
bool MidiSynth::playerSentLastEvent(const MidiPlayState& state) const {
    return player_ != nullptr && held_.empty() &&
           std::int64_t(fluid_player_get_current_tick(player_)) >=
               std::int64_t(state.timeline.lastTick);
}

// Under the mutex. The file's last event has been played: its player is deleted, so it sends
// nothing more, and every note still held is released (pedals up first, or they would hold
// them), so that the tail is a release, not a cut.
void MidiSynth::endContent() {
    held_.clear();
    if (player_ != nullptr) {
        delete_fluid_player(player_);
        player_ = nullptr;
    }
    for (int channel = 0; channel < fluid_synth_count_midi_channels(synth_); ++channel) {
        fluid_synth_cc(synth_, channel, kSustainPedal, 0);
        fluid_synth_cc(synth_, channel, kSostenutoPedal, 0);
    }
    fluid_synth_all_notes_off(synth_, -1);
}

// Under the mutex. Stops the current player and silences every voice and controller.
void MidiSynth::dropPlayer() {
    held_.clear();
    if (player_ != nullptr) {
        fluid_player_stop(player_);
        render(scratch_.data(), kBlockFrames);  // the stop reaches the synthesizer here
        delete_fluid_player(player_);
        player_ = nullptr;
    }
    fluid_synth_system_reset(synth_);
}

// Under the mutex. Renders and throws away what still sounds (releases, reverb, chorus), so
// that the next file starts from silence.
void MidiSynth::renderAwayTail() {
    std::size_t quiet = 0;
    for (std::size_t frames = 0; frames < kTailCapFrames && quiet < kQuietFrames;
         frames += kBlockFrames) {
        render(scratch_.data(), kBlockFrames);
        quiet = peakOf(scratch_.data(), kBlockFrames) < kQuietPeak ? quiet + kBlockFrames : 0;
    }
}

// Under the mutex. While the player's events are held back (onPlayerEvent), rendering goes in
// FluidSynth's own blocks of 64 frames, each with its budget of events; otherwise in one go,
// whose budget is that of one such block.
void MidiSynth::render(float* out, std::size_t frames) {
    while (frames > 0) {
        const std::size_t n = held_.empty() ? frames : std::min(kSynthBlockFrames, frames);
        if (player_ != nullptr) {
            eventBudget_ = kEventsPerSynthBlock;
            sysexBudget_ =
                std::min(sysexBudget_ + int(std::max<std::size_t>(1, n / 64)), kSysExBurst);
            sendHeldEvents();
        }
        fluid_synth_write_float(synth_, int(n), out, 0, kChannels, out, 1, kChannels);
        seeking_ = false;
        out += n * kChannels;
        frames -= n;
    }
}

// The player's playback callback, on the decoder thread inside render() (under the mutex).
// FluidSynth puts what each event does to its voices in a queue of a few hundred entries per
// 64-frame block; a flood of events at one instant overruns it, losing voice events for good,
// and makes one read() cost seconds. So each block takes at most kEventsPerSynthBlock channel
// events; later ones wait, in order, for the next blocks (at most kMaxHeldEvents of them, the
// rest are dropped), which no ordinary file notices. SysEx messages, which cannot be held
// (FluidSynth gives no access to their bytes), pass at once, ahead of held events, in a burst
// of up to kSysExBurst and then one per block; the others are dropped. The first block after a
// seek takes every channel event: the player then sends the controller and program state of
// everything before the place (no notes), which sounds no voice and must not lag.
int MidiSynth::onPlayerEvent(void* data, fluid_midi_event_t* event) {
    auto* self = static_cast<MidiSynth*>(data);
    const int type = fluid_midi_event_get_type(event);
    if (type == kSysEx) {
        if (self->sysexBudget_ == 0) return FLUID_OK;
        --self->sysexBudget_;
        return fluid_synth_handle_midi_event(self->synth_, event);
    }
    HeldEvent held{type, fluid_midi_event_get_channel(event), 0, 0};
    switch (type) {
        case kNoteOff:
        case kNoteOn:
            held.param1 = fluid_midi_event_get_key(event);
            held.param2 = fluid_midi_event_get_velocity(event);
            break;
        case kKeyPressure:
            held.param1 = fluid_midi_event_get_key(event);
            held.param2 = fluid_midi_event_get_value(event);
            break;
        case kControlChange:
            held.param1 = fluid_midi_event_get_control(event);
            held.param2 = fluid_midi_event_get_value(event);
            break;
        case kProgramChange:
        case kChannelPressure:
            held.param1 = fluid_midi_event_get_program(event);
            break;
        case kPitchBend:
            held.param1 = fluid_midi_event_get_pitch(event);
            break;
        default:  // nothing the synthesizer acts on
            return fluid_synth_handle_midi_event(self->synth_, event);
    }
    if (self->seeking_ || (self->held_.empty() && self->eventBudget_ > 0)) {
        --self->eventBudget_;
        return fluid_synth_handle_midi_event(self->synth_, event);
    }
    if (self->held_.size() < kMaxHeldEvents) self->held_.push_back(held);
    return FLUID_OK;
}

// Under the mutex. Sends held events, oldest first, within this block's budget.
void MidiSynth::sendHeldEvents() {
    for (; !held_.empty() && eventBudget_ > 0; --eventBudget_) {
        const HeldEvent& e = held_.front();
        switch (e.type) {
            case kNoteOff:
                fluid_synth_noteoff(synth_, e.channel, e.param1);
                break;
            case kNoteOn:
                fluid_synth_noteon(synth_, e.channel, e.param1, e.param2);
                break;
            case kKeyPressure:
                fluid_synth_key_pressure(synth_, e.channel, e.param1, e.param2);
                break;
            case kControlChange:
                fluid_synth_cc(synth_, e.channel, e.param1, e.param2);
                break;
            case kProgramChange:
                fluid_synth_program_change(synth_, e.channel, e.param1);
                break;
            case kChannelPressure:
                fluid_synth_channel_pressure(synth_, e.channel, e.param1);
                break;
            case kPitchBend:
                fluid_synth_pitch_bend(synth_, e.channel, e.param1);
                break;
        }
        held_.pop_front();
    }
}

}  // namespace sound
