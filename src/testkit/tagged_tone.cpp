// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testkit/tagged_tone.h"

#include <sstream>

namespace testkit {

// Has ffmpeg generate a sine tone, tag it and encode it, by building one argument list for
// runTool, whose result and error it passes on.
bool writeTaggedTone(const std::filesystem::path& path, Encoding e, double seconds,
                     const ToneOptions& options, std::string& error) {
    std::ostringstream source;
    source << "sine=frequency=440:sample_rate=" << options.sampleRate << ":duration=" << seconds;
    std::vector<std::string> args = {"ffmpeg",     "-nostdin", "-hide_banner",
                                     "-loglevel",  "error",    "-y",
                                     "-f",         "lavfi",    "-i",
                                     source.str(), "-ac",      std::to_string(options.channels)};
    // Each tag is one argument of its own with no shell between, so spaces and quotes in a value
    // need no escaping.
    for (const auto& [key, value] : options.tags)
        args.insert(args.end(), {"-metadata", key + "=" + value});
    // Both tables are indexed by the value of `e`, so they must keep Encoding's order.
    static const char* codec[] = {"pcm_s16le", "wmav2", "libmp3lame", "mp2"};
    static const char* format[] = {"wav", "asf", "mp3", "mp2"};
    args.insert(args.end(), {"-c:a", codec[int(e)], "-f", format[int(e)], path.string()});

    return runTool(args, error);
}

}  // namespace testkit
