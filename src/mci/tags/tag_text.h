// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The text of a tag field as valid UTF-8: decoded from its stored encoding, the first of
// several NUL-separated values, ASCII white space trimmed, at most kTagTextBytes bytes cut on a
// character boundary. Bytes that are no valid UTF-8 (or lone UTF-16 surrogates) become U+FFFD.
// Pure functions; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvinta::tags {

inline constexpr std::size_t kTagTextBytes = 1024;

enum class TextEncoding {
    Latin1,   // ISO-8859-1
    Utf16,    // with a byte order mark; without one, the order its zero bytes suggest
    Utf16Be,  // no byte order mark
    Utf16Le,  // no byte order mark (ASF, RIFF from Windows)
    Utf8,
};

std::string tagText(std::string_view stored, TextEncoding encoding);

}  // namespace sorvinta::tags
