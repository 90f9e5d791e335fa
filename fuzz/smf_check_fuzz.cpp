// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// libFuzzer target: any bytes as a MIDI file through the content check (findSmf, playableSmf).
// The copy made for the synthesizer must pass the check again, unchanged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "sound/decoders/midi/smf_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    (void)sound::looksLikeMidi(file.first(std::min<std::size_t>(size, 64)));
    std::string error;
    const std::span<const std::uint8_t> smf = sound::findSmf(file, error);
    if (smf.empty()) return 0;
    const std::vector<std::uint8_t> playable = sound::playableSmf(smf, error);
    if (playable.empty()) return 0;
    std::string again_error;
    if (sound::playableSmf(playable, again_error) != playable) std::abort();
    return 0;
}
