// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/decoders/midi/midi_stream.h"

#include <utility>

namespace sound {

MidiStream::MidiStream(std::shared_ptr<MidiSynth> synth, std::vector<std::uint8_t> smf,
                       SmfTimeline timeline)
    : synth_(std::move(synth)), lengthFrames_(timeline.lengthFrames) {
    state_.smf = std::move(smf);
    state_.timeline = std::move(timeline);
}

MidiStream::~MidiStream() {
    synth_->release(state_);
}

std::size_t MidiStream::read(float* out, std::size_t frames) {
    return synth_->read(state_, out, frames);
}

bool MidiStream::rewind() {
    synth_->rewind(state_);
    return true;
}

}  // namespace sound
