// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A decoder is a small table of functions per format family: which content it claims and how
// it opens a file into a stream of PCM (pcm_format.h). The device tries the plugins in order
// (decoder_registry.cpp) and uses the first that claims the file's first bytes and opens it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sound/source_file.h"

namespace sound {

// What one device keeps for its decoder plugins; lives as long as the device, and its streams
// may use it. Caller thread (the "open" command), like the plugins' open.
struct DecoderContext {
    // The plugins' options by name, as the device was given them (e.g. the MIDI plugin's
    // SoundFont, midi_decoder.h).
    std::map<std::string, std::string, std::less<>> options;
    // One state per plugin, by the plugin's name: made by the plugin itself at an open and
    // found again at the next (the MIDI plugin keeps the device's one synthesizer here). What
    // it holds only its plugin knows.
    std::map<std::string, std::shared_ptr<void>, std::less<>> states;

    // The option named `key`; empty when it was not given.
    std::string option(std::string_view key) const {
        const auto it = options.find(key);
        return it == options.end() ? std::string() : it->second;
    }
};

class DecoderStream {
  public:
    virtual ~DecoderStream() = default;

    // Decoder thread only. Writes up to `frames` frames into `out` (frames * kChannels floats).
    // Returns the number written; 0 means the end of the sound, which comes from the decoded
    // data itself, never from a duration the container states.
    virtual std::size_t read(float* out, std::size_t frames) = 0;

    // Decoder thread only. Goes back to the first frame; false if it cannot.
    virtual bool rewind() = 0;

    // Any thread. Whether the device may decode this stream ahead while its element is not
    // playing (right after open, paused, stopped). False for a stream that renders on a resource
    // other elements share, so that an idle element never takes it from a playing one.
    virtual bool decodesAheadWhileIdle() const { return true; }

    // Any thread. The length of the sound in frames as the file states it, 0 when unknown.
    // For display only: the end of the sound is where read() returns 0.
    virtual std::uint64_t lengthFrames() const { return 0; }
};

struct DecoderPlugin {
    const char* name;

    // Any thread. True if this plugin recognises the content from its first bytes
    // (`head` holds up to 64 bytes, fewer for a shorter file).
    bool (*claims)(std::span<const std::uint8_t> head);

    // Caller thread (the "open" command). Makes a stream of `file` (opened and checked by the
    // registry; `head` is its first bytes) and decodes far enough to know that it holds sound.
    // The plugin reads the file through its descriptor only, and may take it over (move it into
    // the stream); a plugin that fails leaves `file` as it was, for the next plugin. Returns
    // null on failure, with a short reason in `error`.
    std::unique_ptr<DecoderStream> (*open)(SourceFile& file, std::span<const std::uint8_t> head,
                                           DecoderContext& context, std::string& error);
};

}  // namespace sound
