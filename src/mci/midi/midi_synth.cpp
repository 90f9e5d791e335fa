#include "midi_synth.h"

#include <fluidsynth.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "pcm_format.h"

namespace mci {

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
// A stream that has not read for this long is no longer reading (paused or stopped).
constexpr auto kIdle = std::chrono::milliseconds(500);

std::atomic<int> g_soundfont_loads{0};

// FluidSynth's errors on the thread that loads a SoundFont end up in the open error text;
// everything else it logs is dropped, so normal operation writes nothing on stderr.
thread_local std::string* t_fluid_errors = nullptr;

void collectFluidLog(int level, const char* message, void*) {
    if ((level != FLUID_PANIC && level != FLUID_ERR) || t_fluid_errors == nullptr || !message)
        return;
    if (!t_fluid_errors->empty()) *t_fluid_errors += "; ";
    *t_fluid_errors += message;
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

}  // namespace

MidiSynth::MidiSynth(std::string soundfont_path)
    : soundfont_path_(std::move(soundfont_path)), scratch_(kBlockFrames * kChannels) {}

std::shared_ptr<MidiSynth> MidiSynth::create(const std::string& soundfont_path) {
    quietFluidLog();
    std::shared_ptr<MidiSynth> made(new MidiSynth(soundfont_path));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(soundfont_path, ec)) {
        made->error_ = "SoundFont not found: " + soundfont_path;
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

    made->synth_ = new_fluid_synth(settings);
    if (made->synth_ == nullptr) {
        made->error_ = "cannot start the MIDI synthesizer";
        return made;
    }

    // Debian's FluidSynth loads sample data with OpenMP tasks. Its worker threads (one per core)
    // spin for a while after the load, burning far more CPU than the load itself; with one
    // thread for this thread's parallel regions no workers start at all.
    omp_set_num_threads(1);
    std::string why;
    t_fluid_errors = &why;
    const int font = fluid_synth_sfload(made->synth_, soundfont_path.c_str(), 1);
    t_fluid_errors = nullptr;
    if (font == FLUID_FAILED) {
        made->error_ = "cannot load SoundFont " + soundfont_path + (why.empty() ? "" : ": " + why);
        delete_fluid_synth(made->synth_);
        made->synth_ = nullptr;
        return made;
    }
    ++g_soundfont_loads;
    return made;
}

MidiSynth::~MidiSynth() {
    if (player_ != nullptr) delete_fluid_player(player_);
    if (synth_ != nullptr) delete_fluid_synth(synth_);
    if (settings_ != nullptr) delete_fluid_settings(settings_);
}

int MidiSynth::soundfontLoads() {
    return g_soundfont_loads.load();
}

std::size_t MidiSynth::read(MidiPlayState& state, float* out, std::size_t frames) {
    std::lock_guard lock(mutex_);
    if (synth_ == nullptr || state.ended) return 0;

    const Clock::time_point now = Clock::now();
    const bool was_reading =
        state.last_read != Clock::time_point{} && now - state.last_read < kIdle;
    state.last_read = now;
    if (owner_ != &state || state.restart) {
        const bool owner_reading =
            owner_ != nullptr && owner_ != &state && now - owner_->last_read < kIdle;
        if (state.displaced && was_reading && owner_reading) {
            std::fill_n(out, frames * kChannels, 0.0f);  // the newer reader has the synthesizer
            return frames;
        }
        takeOver(state);
        if (state.ended) return 0;
    }

    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = std::min(kBlockFrames, frames - done);
        float* block = out + done * kChannels;
        render(block, n);
        done += n;
        if (!state.content_done) {
            state.content_done = playerPastLastEvent();
            continue;
        }
        state.tail_frames += n;
        state.quiet_frames = peakOf(block, n) < kQuietPeak ? state.quiet_frames + n : 0;
        if (state.quiet_frames >= kQuietFrames || state.tail_frames >= kTailCapFrames) {
            state.ended = true;
            break;
        }
    }
    return done;
}

void MidiSynth::rewind(MidiPlayState& state) {
    std::lock_guard lock(mutex_);
    state.resume_tick = 0;
    state.content_done = false;
    state.tail_frames = 0;
    state.quiet_frames = 0;
    state.ended = false;
    state.displaced = false;
    state.restart = owner_ == &state;
}

void MidiSynth::release(MidiPlayState& state) {
    std::lock_guard lock(mutex_);
    if (owner_ != &state) return;
    dropPlayer();
    owner_ = nullptr;  // the next owner renders the tail away before it starts
}

// Under the mutex.
void MidiSynth::takeOver(MidiPlayState& state) {
    if (owner_ != nullptr && owner_ != &state) {
        owner_->displaced = true;
        if (player_ != nullptr && !owner_->content_done)
            owner_->resume_tick = fluid_player_get_current_tick(player_);
    }
    dropPlayer();
    renderAwayTail();
    owner_ = &state;
    state.displaced = false;
    state.restart = false;
    if (state.content_done) {  // displaced in its tail, which is now gone
        state.ended = true;
        return;
    }
    player_ = new_fluid_player(synth_);
    if (player_ == nullptr ||
        fluid_player_add_mem(player_, state.smf.data(), state.smf.size()) != FLUID_OK ||
        (state.resume_tick > 0 && fluid_player_seek(player_, state.resume_tick) != FLUID_OK) ||
        fluid_player_play(player_) != FLUID_OK) {
        state.ended = true;  // nothing more to play; the synthesizer stays clean
        return;
    }
}

// Under the mutex. True once the player has sent the file's last event. FluidSynth's player
// itself reports DONE only some 3 s of silence later; the tail is ours to render.
bool MidiSynth::playerPastLastEvent() {
    const int status = fluid_player_get_status(player_);
    if (status == FLUID_PLAYER_DONE) return true;
    const int total = fluid_player_get_total_ticks(player_);  // known once the file is parsed
    return status == FLUID_PLAYER_PLAYING && total > 0 &&
           fluid_player_get_current_tick(player_) >= total;
}

// Under the mutex. Stops the current player and silences every voice and controller.
void MidiSynth::dropPlayer() {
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

// Under the mutex.
void MidiSynth::render(float* out, std::size_t frames) {
    fluid_synth_write_float(synth_, int(frames), out, 0, kChannels, out, 1, kChannels);
}

}  // namespace mci
