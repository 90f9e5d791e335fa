// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Decoder plugin for Standard MIDI Files, rendered by FluidSynth with a General MIDI SoundFont.

#include <memory>

#include "sound/decoder.h"

namespace sound {

class MidiSynth;

extern const DecoderPlugin kMidiDecoderPlugin;

// DecoderContext::options: the path of the General MIDI SoundFont the synthesizer loads.
inline constexpr std::string_view kSoundFontOption = "soundfont";

// The synthesizer every MIDI stream of the context's device shares, made at the first MIDI file
// that opens (and made again when the SoundFont option has changed); null before.
std::shared_ptr<MidiSynth> midiSynthOf(const DecoderContext& context);

}  // namespace sound
