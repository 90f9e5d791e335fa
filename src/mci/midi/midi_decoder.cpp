#include "midi_decoder.h"

#include <fstream>
#include <utility>
#include <vector>

#include "midi_stream.h"
#include "midi_synth.h"
#include "smf_check.h"

namespace mci {

namespace {

// MIDI files are small; anything bigger than this is not one we play.
constexpr std::size_t kMaxFileBytes = 16u << 20;

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot read the file";
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        error = "cannot read the file";
        return false;
    }
    if (std::size_t(size) > kMaxFileBytes) {
        error = "MIDI file is larger than 16 MiB";
        return false;
    }
    bytes.resize(std::size_t(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read the file";
        return false;
    }
    return true;
}

bool claims(std::span<const std::uint8_t> head) {
    return looksLikeMidi(head);
}

// Caller thread. The file is read and checked before the synthesizer is touched, so a bad file
// costs no SoundFont load; the first good one makes the device's synthesizer.
std::unique_ptr<DecoderStream> open(const std::string& path, DecoderContext& context,
                                    std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes, error)) return nullptr;
    const std::span<const std::uint8_t> smf = findSmf(bytes, error);
    if (smf.empty()) return nullptr;
    std::vector<std::uint8_t> playable = playableSmf(smf, error);
    if (playable.empty()) return nullptr;

    if (!context.midi_synth || context.midi_synth->soundfontPath() != context.soundfont_path)
        context.midi_synth = MidiSynth::create(context.soundfont_path);
    if (!context.midi_synth->ok()) {
        error = context.midi_synth->error();
        return nullptr;
    }
    return std::make_unique<MidiStream>(context.midi_synth, std::move(playable));
}

}  // namespace

const DecoderPlugin kMidiDecoderPlugin = {"midi", claims, open};

}  // namespace mci
