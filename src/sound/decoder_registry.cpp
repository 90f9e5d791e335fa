// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/decoder_registry.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "sound/decoders/ffmpeg_decoder.h"
#include "sound/decoders/midi/midi_decoder.h"

namespace sound {

namespace {

const DecoderPlugin* const kPlugins[] = {&kMidiDecoderPlugin, &kFfmpegDecoderPlugin};

}  // namespace

DecoderContext makeDecoderContext(const std::string& soundfontPath) {
    DecoderContext context;
    context.options.emplace(kSoundFontOption, soundfontPath);
    return context;
}

OpenedStream openDecoder(const std::string& path, DecoderContext& context) {
    OpenedStream result;
    // The system would open the file named by the part before the NUL, under another name.
    if (path.find('\0') != std::string::npos) {
        result.error = "the name holds a NUL byte";
        return result;
    }
    // The one open of the file: every plugin reads this descriptor.
    SourceFile file = SourceFile::openRegular(path, result.error);
    if (!file.valid()) return result;
    std::array<std::uint8_t, 64> head{};
    const long got = file.readAt(0, head.data(), head.size());
    if (got <= 0) {
        result.error = got < 0 ? std::strerror(errno) : "empty file";
        return result;
    }
    const std::span<const std::uint8_t> first(head.data(), std::size_t(got));
    SourceFile shared = file.duplicate();  // before a plugin takes `file` over

    std::string firstError;
    for (const DecoderPlugin* plugin : kPlugins) {
        if (!plugin->claims(first)) continue;
        std::string error;
        result.stream = plugin->open(file, first, context, error);
        if (result.stream) {
            result.plugin = plugin->name;
            result.error.clear();
            result.shared = std::move(shared);
            return result;
        }
        // The first plugin that claimed the content knows best why it failed.
        if (firstError.empty()) firstError = std::string(plugin->name) + ": " + error;
    }
    result.error = firstError.empty() ? "no decoder recognises the content" : firstError;
    return result;
}

}  // namespace sound
