// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Tags as common taggers write them, beyond what the format books say: ID3v2.4 frame sizes
// stored as plain numbers (iTunes) behind a large first frame, Shift-JIS in fields marked
// ISO-8859-1 (ID3v1, ID3v2), control and bidirectional characters in a title, RIFF INFO
// entries of odd size without their pad byte, an ID3v2 tag appended at the end, APEv2 before
// and after ID3v1. For the tag reader's tests, the desktop's and the fuzz seeds.

#include <string>
#include <vector>

namespace testkit::tags {

// Shift-JIS (CP932) bytes of the two Japanese texts the cases use.
inline const std::string kSjisTitle = "\x96\xe9\x82\xcc\x89\xcc";  // 夜の歌
inline const std::string kSjisArtist = "\x8e\x52\x93\x63";         // 山田

struct TagCase {
    std::string name;   // a file name with the format's suffix
    std::string bytes;  // the whole file
    std::string title;  // UTF-8, as the tag reader gives it
    std::string artist;
    std::string shown;  // the title as the desktop shows it (controls removed)
};

// `mp3`: an mp3 tone without ID3v2 (hostile::withoutId3v2); the wavs are made here.
std::vector<TagCase> realWorldTagCases(const std::string& mp3);

// Pieces, for the cases above and tests of their own.
std::string id3v24FramePlainSize(const std::string& id, const std::string& body);
std::string id3v1Tag(const std::string& title, const std::string& artist);
// An APEv2 tag of Title and Artist, with or without its header.
std::string apeTag(const std::string& title, const std::string& artist, bool header);

}  // namespace testkit::tags
