// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One open MIDI element: its file's bytes and its place, played on the device's shared
// synthesizer (midi_synth.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "sound/decoder.h"
#include "sound/decoders/midi/midi_synth.h"

namespace sound {

class MidiStream final : public DecoderStream {
  public:
    // Caller thread. `smf` is a checked Standard MIDI File and `timeline` its timing
    // (smf_check.h).
    MidiStream(std::shared_ptr<MidiSynth> synth, std::vector<std::uint8_t> smf,
               SmfTimeline timeline);
    // Any thread. Leaves nothing of this stream sounding on the synthesizer.
    ~MidiStream() override;

    std::size_t read(float* out, std::size_t frames) override;  // decoder thread
    bool rewind() override;                                     // decoder thread
    // Reading takes the shared synthesizer from whichever stream plays on it, so this stream
    // is read only while its element plays.
    bool decodesAheadWhileIdle() const override { return false; }
    // To the file's last event; the release and reverb tail after it is not counted.
    std::uint64_t lengthFrames() const override { return lengthFrames_; }

  private:
    std::shared_ptr<MidiSynth> synth_;
    MidiPlayState state_;
    const std::uint64_t lengthFrames_;
};

}  // namespace sound
