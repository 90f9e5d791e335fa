#include "midi_decoder.h"

#include <cstring>

namespace mci {

namespace {

bool claims(std::span<const std::uint8_t> head) {
    return head.size() >= 4 && std::memcmp(head.data(), "MThd", 4) == 0;
}

std::unique_ptr<DecoderStream> open(const std::string&, DecoderContext&, std::string& error) {
    error = "MIDI is not built yet";
    return nullptr;
}

}  // namespace

const DecoderPlugin kMidiDecoderPlugin = {"midi", claims, open};

}  // namespace mci
