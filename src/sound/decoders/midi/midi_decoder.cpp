// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/decoders/midi/midi_decoder.h"

#include <utility>
#include <vector>

#include "sound/decoders/midi/midi_stream.h"
#include "sound/decoders/midi/midi_synth.h"
#include "sound/decoders/midi/smf_check.h"

namespace sound {

namespace {

constexpr char kName[] = "midi";

// MIDI files are small; anything bigger than this is not one we play.
constexpr std::size_t kMaxFileBytes = 16u << 20;

// Reads the whole file through its descriptor. The size is what fstat said at open; a file that
// has changed since is read as far as it now goes, and never beyond the cap.
bool readWholeFile(const SourceFile& file, std::vector<std::uint8_t>& bytes, std::string& error) {
    if (std::uint64_t(file.size()) > kMaxFileBytes) {
        error = "MIDI file is larger than 16 MiB";
        return false;
    }
    bytes.resize(std::size_t(file.size()));
    const long n = file.readAt(0, bytes.data(), bytes.size());
    if (n <= 0) {
        error = "cannot read the file";
        return false;
    }
    bytes.resize(std::size_t(n));
    return true;
}

bool claims(std::span<const std::uint8_t> head) {
    return looksLikeMidi(head);
}

// Caller thread. The file is read and checked before the synthesizer is touched, so a bad file
// costs no SoundFont load; the first good one makes the device's synthesizer.
std::unique_ptr<DecoderStream> open(SourceFile& file, std::span<const std::uint8_t>,
                                    DecoderContext& context, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(file, bytes, error)) return nullptr;
    const std::span<const std::uint8_t> smf = findSmf(bytes, error);
    if (smf.empty()) return nullptr;
    SmfTimeline timeline;
    std::vector<std::uint8_t> playable = playableSmf(smf, error, &timeline);
    if (playable.empty()) return nullptr;

    const std::string soundfont = context.option(kSoundFontOption);
    std::shared_ptr<MidiSynth> synth = midiSynthOf(context);
    if (!synth || synth->soundfontPath() != soundfont) {
        synth = MidiSynth::create(soundfont);
        context.states[kName] = synth;
    }
    if (!synth->ok()) {
        error = synth->error();
        return nullptr;
    }
    return std::make_unique<MidiStream>(std::move(synth), std::move(playable), std::move(timeline));
}

}  // namespace

const DecoderPlugin kMidiDecoderPlugin = {kName, claims, open};

std::shared_ptr<MidiSynth> midiSynthOf(const DecoderContext& context) {
    const auto it = context.states.find(std::string_view(kName));
    return it == context.states.end() ? nullptr : std::static_pointer_cast<MidiSynth>(it->second);
}

}  // namespace sound
