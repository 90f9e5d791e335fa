// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The text of a tag field as valid UTF-8: decoded from its stored encoding, the first of
// several NUL-separated values, ASCII white space trimmed, at most kTagTextBytes bytes cut on a
// character boundary. Bytes that are no valid UTF-8 (or lone UTF-16 surrogates) become U+FFFD.
// Pure functions; any thread (the CP932 conversion is glibc's iconv, one handle per call).

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvinta::tags {

inline constexpr std::size_t kTagTextBytes = 1024;

enum class TextEncoding {
    // Marked ISO-8859-1 (ID3v1, ID3v2's encoding 0): Japanese taggers stored Shift-JIS there
    // for years. Read as CP932 when the bytes are valid CP932 and look like it (see
    // looksLikeCp932), else as ISO-8859-1.
    Latin1,
    Utf16,    // with a byte order mark; without one, the order its zero bytes suggest
    Utf16Be,  // no byte order mark
    Utf16Le,  // no byte order mark (ASF, RIFF from Windows)
    Utf8,
    // UTF-8 when the bytes are valid UTF-8, else as Latin1 (RIFF INFO: Linux tools write UTF-8,
    // Windows ones the system's code page).
    Utf8ElseLatin1,
};

std::string tagText(std::string_view stored, TextEncoding encoding);

// Whether bytes marked ISO-8859-1 are better read as CP932 (Shift-JIS): they are no plausible
// Latin-1 (a C1 control byte, which Latin-1 text never holds and Windows-1252 text holds only
// as single punctuation between ASCII, or a run of three or more bytes of half-width katakana)
// and their CP932 reading is well formed and shows it: a two-byte character with both bytes
// of 0x80 or more and a lead byte of 0x81..0x9F, two two-byte characters in a row, a lead
// byte that Windows-1252 leaves unassigned, or that katakana run. Only the shape is looked
// at; the conversion itself still has to succeed (no unassigned or private-use characters).
bool looksLikeCp932(std::string_view stored);

}  // namespace sorvinta::tags
