#pragma once
// A decoder is a small table of functions per format family: which content it claims and how
// it opens a file into a stream of PCM (pcm_format.h). The device tries the plugins in order
// (decoder_registry.cpp) and uses the first that claims the file's first bytes and opens it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "source_file.h"

namespace mci {

class MidiSynth;  // the one synthesizer shared by every MIDI stream of a device (midi_synth.h)

// Resources shared by all streams of one device. Lives as long as the device.
struct DecoderContext {
    std::string soundfont_path;  // General MIDI SoundFont for MIDI content
    std::shared_ptr<MidiSynth>
        midi_synth;  // made by the MIDI plugin on its first open, then reused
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

}  // namespace mci
