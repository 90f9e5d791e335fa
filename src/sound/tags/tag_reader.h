// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Title, artist and album from a music file's own tags, by a bounded walk of the sound layer's
// own (no FFmpeg): ID3v2.2/2.3/2.4 at the start (and in a wav's "id3 " chunk), ID3v1 at the end
// for what ID3v2 left empty, RIFF LIST/INFO (INAM, IART, IPRD) in a wav, the ASF content
// description (title, author) and extended content description (WM/AlbumTitle) in a wma. The
// content decides, not the name; MIDI files have none. Bounded as tag_source.h says, so a
// hostile file costs a few hundred KiB of reads at most; every text as tag_text.h says.
// Blocks on the file system: never call it on the UI thread (tag_worker.h runs it).
// Any thread; no state.

#include <string>
#include <string_view>

#include "sound/source_file.h"

namespace sorvinta::tags {

class TagSource;

struct TrackTags {
    std::string title;  // UTF-8; empty: the file has none
    std::string artist;
    std::string album;

    bool complete() const { return !title.empty() && !artist.empty() && !album.empty(); }
    bool operator==(const TrackTags&) const = default;
};

// The tags of the regular file at `path`; whatever fails (no file, a folder, a FIFO, a read
// error) gives empty fields.
TrackTags readTrackTags(const std::string& path);

// The tags of a file the sound layer opened (sound::Device::takeSource): no open of its own.
TrackTags readTrackTags(const sound::SourceFile& file);

// The same over any source (a buffer, in tests and fuzzing).
TrackTags readTrackTags(TagSource& source);

}  // namespace sorvinta::tags
