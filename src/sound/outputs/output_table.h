// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The outputs a device can play into, in the order they are tried, and the one place that
// chooses among them:
//
//   pulse  a PulseAudio-protocol server (PulseAudio, or PipeWire's pipewire-pulse)
//   sdl    SDL2's own choice of driver (ALSA on a bare sound card, or SDL_AUDIODRIVER's)
//   null   silence that keeps real time (no device at all, as in CI)
//
// SORVINTA_OUTPUT=<name> takes that one (the silent one still stands behind it if it cannot
// open); otherwise each output whose probe passes is opened in turn until one opens.

#include <memory>
#include <span>
#include <string_view>

#include "sound/outputs/audio_output.h"

namespace sound {

struct OutputKind {
    std::string_view name;  // as SORVINTA_OUTPUT names it
    bool (*probe)();        // cheap and silent: could this output open here? (no connecting)
    std::unique_ptr<AudioOutput> (*make)();
};

std::span<const OutputKind> outputKinds();

// The output a device plays into when the caller gives none. Its open() opens the first of
// the chosen outputs that opens, each time it is called (after an idle close a sound server
// that has come back is used again).
std::unique_ptr<AudioOutput> makeChosenOutput();

// `output` (a caller's own, e.g. a test's clock) with the silent one behind it: should `output`
// not open, the silent one opens in its place, then and at every later open.
std::unique_ptr<AudioOutput> withSilentFallback(std::unique_ptr<AudioOutput> output);

// Either output above always opens: whatever a device plays into comes from here.

}  // namespace sound
