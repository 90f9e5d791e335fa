// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Decoder plugin for everything FFmpeg demuxes from plain audio containers (wav, asf/wma,
// mp3/mp2, mpeg, flac, ogg, aiff).
//
// The file is read through our own I/O callbacks on a file descriptor and FFmpeg is given an
// empty URL, so the format comes from the content alone (never the suffix) and no FFmpeg
// protocol ("concat:", "http:", pipes ...) can be reached through a file name. Nested opens
// (playlists that name other files) are refused and only the containers above are accepted.

#include "sound/decoder.h"

namespace sound {

extern const DecoderPlugin kFfmpegDecoderPlugin;

}  // namespace sound
