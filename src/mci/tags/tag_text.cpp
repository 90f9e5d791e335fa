// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mci/tags/tag_text.h"

#include <cstdint>

namespace sorvinta::tags {

namespace {

// Decoding stops once this much is out: trimming and the cap need no more.
constexpr std::size_t kDecodeBytes = kTagTextBytes + 64;

// Writes one code point in the shortest UTF-8 form, lead byte first. U+00E9 takes the second
// branch: 0xe9 >> 6 is 3, giving 0xc3, and 0xe9 & 0x3f is 0x29, giving 0xa9. Surrogates are not
// checked here; the callers keep them out.
void putCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

constexpr char32_t kReplacement = 0xfffd;

std::string fromLatin1(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == 0 || out.size() >= kDecodeBytes) break;
        // A Latin-1 byte equals its code point, so no table is needed; bytes from 0x80 up become
        // two.
        putCodePoint(out, c);
    }
    return out;
}

// The length of the valid UTF-8 sequence at the start of `s`, 0 if there is none.
std::size_t validSequence(std::string_view s) {
    const auto b = [&](std::size_t i) { return std::uint8_t(s[i]); };
    // Reads the first byte unchecked: `s` must not be empty.
    const std::uint8_t lead = b(0);
    if (lead < 0x80) return 1;
    std::size_t n = 0;
    // The smallest code point that needs `n` bytes; anything below it is an overlong form. The
    // bytes c0 80 decode to 0, under 0x80, and are refused.
    char32_t min = 0;
    if ((lead & 0xe0) == 0xc0) {
        n = 2;
        min = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        n = 3;
        min = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    // Keeps the payload bits of the lead byte: the mask is 0x1f for two bytes, 0x0f for three and
    // 0x07 for four.
    char32_t c = lead & (0x7f >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xc0) != 0x80) return 0;
        c = c << 6 | (b(i) & 0x3f);
    }
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) return 0;
    return n;
}

std::string fromUtf8(std::string_view s) {
    std::string out;
    while (!s.empty() && s[0] != '\0' && out.size() < kDecodeBytes) {
        const std::size_t n = validSequence(s);
        if (n == 0) {
            putCodePoint(out, kReplacement);
            // Skips one byte, not the length the lead promised, so that good text after a broken
            // lead survives: e2 41 gives U+FFFD and then "A".
            s.remove_prefix(1);
        } else {
            out.append(s.substr(0, n));
            s.remove_prefix(n);
        }
    }
    return out;
}

std::string fromUtf16(std::string_view s, bool bigEndian) {
    std::string out;
    const auto unit = [&](std::size_t i) -> char16_t {
        const auto hi = std::uint8_t(s[bigEndian ? i : i + 1]);
        const auto lo = std::uint8_t(s[bigEndian ? i + 1 : i]);
        return char16_t(hi << 8 | lo);
    };
    // An odd last byte is ignored, since `unit` reads two.
    for (std::size_t i = 0; i + 1 < s.size() && out.size() < kDecodeBytes; i += 2) {
        const char16_t u = unit(i);
        if (u == 0) break;
        if (u >= 0xd800 && u < 0xdc00 && i + 3 < s.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xdc00 && low < 0xe000) {
                // Each half carries ten bits. For d83c dfb5, 0x3c << 10 is 0xf000 and the low half
                // adds 0x3b5, so with 0x10000 the result is U+1F3B5.
                putCodePoint(out, 0x10000 + ((char32_t(u) - 0xd800) << 10) + (low - 0xdc00));
                // Steps over the low half; the loop's own step covers the high one.
                i += 2;
                continue;
            }
        }
        // After an unpaired high surrogate the next unit is still decoded by itself.
        putCodePoint(out, u >= 0xd800 && u < 0xe000 ? kReplacement : char32_t(u));
    }
    return out;
}

// UTF-16 without a byte order mark: text of mostly Latin letters has its zero bytes at the odd
// places in little-endian order and at the even ones in big-endian. Little-endian when unsure,
// as Windows writes it.
bool looksBigEndian(std::string_view s) {
    std::size_t evenZeros = 0, oddZeros = 0;
    for (std::size_t i = 0; i + 1 < s.size() && i < 512; i += 2) {
        evenZeros += s[i] == '\0';
        oddZeros += s[i + 1] == '\0';
    }
    return evenZeros > oddZeros;
}

// Compares with ASCII characters only, so no byte of a multi-byte character matches and trimming
// cannot split one.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Trimmed and capped; `s` is valid UTF-8.
std::string finish(std::string s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && isSpace(s[begin])) ++begin;
    while (end > begin && isSpace(s[end - 1])) --end;
    // Here `end` drops below the size, so s[end] is readable. If a three-byte character starts at
    // 1023, s[1024] is a continuation and the cut moves back to 1023, dropping it whole. The cut
    // can expose a space, hence the second trim.
    if (end - begin > kTagTextBytes) {
        end = begin + kTagTextBytes;
        while (end > begin && (std::uint8_t(s[end]) & 0xc0) == 0x80) --end;  // a continuation
        while (end > begin && isSpace(s[end - 1])) --end;
    }
    return s.substr(begin, end - begin);
}

}  // namespace

std::string tagText(std::string_view stored, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Latin1:
            return finish(fromLatin1(stored));
        case TextEncoding::Utf8:
            return finish(fromUtf8(stored));
        case TextEncoding::Utf16Be:
            return finish(fromUtf16(stored, true));
        case TextEncoding::Utf16Le:
            return finish(fromUtf16(stored, false));
        case TextEncoding::Utf16:
            break;
    }
    // The mark decides the byte order and is removed, or it would stay in the text as U+FEFF.
    if (stored.size() >= 2) {
        const auto a = std::uint8_t(stored[0]), b = std::uint8_t(stored[1]);
        if (a == 0xff && b == 0xfe) return finish(fromUtf16(stored.substr(2), false));
        if (a == 0xfe && b == 0xff) return finish(fromUtf16(stored.substr(2), true));
    }
    return finish(fromUtf16(stored, looksBigEndian(stored)));
}

}  // namespace sorvinta::tags
