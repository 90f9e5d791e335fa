// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Tones in other sample rates and layouts, with tags, made with the ffmpeg tool at run time.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testkit/media_fixtures.h"

namespace testkit {

struct ToneOptions {
    int sampleRate = 44100;
    int channels = 2;
    // Written as the container's tags ("title", "artist", "album", ...): ID3v2 in mp3, ASF
    // content description in wma, RIFF INFO in wav; raw mp2 carries none.
    std::vector<std::pair<std::string, std::string>> tags;
};

// A 440 Hz tone of `seconds` in encoding `e`. Needs `ffmpeg` on PATH. False (with a reason in
// `error`) if it could not be written.
bool writeTaggedTone(const std::filesystem::path& path, Encoding e, double seconds,
                     const ToneOptions& options, std::string& error);

}  // namespace testkit
