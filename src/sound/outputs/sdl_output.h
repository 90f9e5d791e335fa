// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The sound card or sound server through SDL2: float32, 44100 Hz, stereo, 1024-frame periods.
// SDL calls render() on its own audio thread.

#include <SDL2/SDL.h>

#include <memory>

#include "sound/outputs/audio_output.h"

namespace sound {

class SdlOutput final : public AudioOutput {
  public:
    SdlOutput() = default;
    ~SdlOutput() override;

    // False when SDL's audio cannot start or no device opens (no sound server, no card).
    bool open(Render render) override;
    void play() override;
    void pause() override;
    void close() override;
    bool costsWhilePaused() const override { return true; }  // SDL's thread feeds silence

  private:
    static void callback(void* self, Uint8* stream, int len);

    Render render_;
    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
};

std::unique_ptr<AudioOutput> makeSdlOutput();

// Whether any sound device can exist: a sound card, a sound server's socket, or a driver the
// user chose ($SDL_AUDIODRIVER). Without one, SDL's ALSA driver would start, fail to open and
// print a page of errors, so the output table goes straight on to the silent output.
bool sdlDevicePossible();

}  // namespace sound
