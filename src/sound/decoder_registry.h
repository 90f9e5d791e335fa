// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Chooses the decoder for a file from its content: the MIDI plugin when it claims the first
// bytes, then FFmpeg. The suffix plays no part.

#include <memory>
#include <string>

#include "sound/decoder.h"

namespace sound {

struct OpenedStream {
    std::unique_ptr<DecoderStream> stream;  // null on failure
    const char* plugin = nullptr;           // name of the plugin that opened it
    std::string error;                      // why it failed; empty on success
    // On success, a second descriptor of the file the stream reads (SourceFile::duplicate),
    // for the device to hand to a reader of the file's tags.
    SourceFile shared;
};

// Caller thread. Opens `path` through the first plugin that claims its content and opens it.
// A missing, empty or non-regular file, a name holding a NUL byte, or content no plugin can
// decode, fails.
OpenedStream openDecoder(const std::string& path, DecoderContext& context);

// Caller thread. A device's context for the plugins: `soundfontPath` is the MIDI plugin's
// General MIDI SoundFont.
DecoderContext makeDecoderContext(const std::string& soundfontPath);

}  // namespace sound
