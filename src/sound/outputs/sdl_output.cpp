// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/outputs/sdl_output.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sound/pcm_format.h"

namespace sound {

bool sdlDevicePossible() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
    if (fs::exists("/dev/snd", ec)) return true;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
        const fs::path dir = run;
        if (fs::exists(dir / "pulse" / "native", ec) || fs::exists(dir / "pipewire-0", ec))
            return true;
    }
    return false;
}

SdlOutput::~SdlOutput() {
    close();
}

bool SdlOutput::open(Render render) {
    render_ = std::move(render);
    // SDL would otherwise take SIGINT and SIGTERM for an SDL_QUIT event that nobody reads; the
    // program's own handlers end it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Sorvinta");  // the stream says what it is
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Music");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = 1024;
    want.callback = &SdlOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if it must
    if (device_ == 0) {
        close();
        return false;
    }
    return true;
}

void SdlOutput::play() {
    if (device_) SDL_PauseAudioDevice(device_, 0);
}

// SDL runs the callback under the device lock, which pausing takes: when this returns, no
// callback runs or will run until play().
void SdlOutput::pause() {
    if (device_) SDL_PauseAudioDevice(device_, 1);
}

void SdlOutput::close() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();  // SDL's own state, if none uses it
        subsystem_ = false;
    }
}

// SDL's audio thread.
void SdlOutput::callback(void* self, Uint8* stream, int len) {
    auto* out = static_cast<SdlOutput*>(self);
    out->render_(reinterpret_cast<float*>(stream), std::size_t(len) / (sizeof(float) * kChannels));
}

std::unique_ptr<AudioOutput> makeSdlOutput() {
    return std::make_unique<SdlOutput>();
}

}  // namespace sound
