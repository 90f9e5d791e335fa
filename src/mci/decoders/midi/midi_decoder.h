#pragma once
// Decoder plugin for Standard MIDI Files, rendered by FluidSynth with a General MIDI SoundFont.

#include "decoder.h"

namespace mci {

extern const DecoderPlugin kMidiDecoderPlugin;

}  // namespace mci
