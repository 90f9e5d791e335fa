// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The one PCM format inside the sound layer: every decoder delivers it, every output takes it.
// Interleaved 32-bit float, two channels, 44100 frames a second.

#include <cstddef>

namespace sound {

inline constexpr int kSampleRate = 44100;
inline constexpr int kChannels = 2;

// Frames <-> milliseconds, rounded down.
inline constexpr std::size_t framesFromMs(std::size_t ms) {
    return ms * kSampleRate / 1000;
}

}  // namespace sound
