// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/tags/tag_text.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>

namespace sorvinta::tags {

namespace {

// Decoding stops once this much is out: trimming and the cap need no more.
constexpr std::size_t kDecodeBytes = kTagTextBytes + 64;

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
        putCodePoint(out, c);
    }
    return out;
}

// A CP932 lead byte: the first of a two-byte character.
bool cp932Lead(std::uint8_t c) {
    return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}
bool cp932Trail(std::uint8_t c) {
    return (c >= 0x40 && c <= 0x7e) || (c >= 0x80 && c <= 0xfc);
}
bool halfWidthKatakana(std::uint8_t c) {
    return c >= 0xa1 && c <= 0xdf;
}

// The bytes of `s` up to its first NUL and at most `limit` of them, cut before a CP932 lead
// byte whose trail the limit would cut off.
std::string_view cp932Span(std::string_view s, std::size_t limit) {
    s = s.substr(0, s.find('\0'));
    if (s.size() <= limit) return s;
    std::size_t i = 0;
    for (;;) {
        const std::size_t n = cp932Lead(std::uint8_t(s[i])) ? 2 : 1;
        if (i + n > limit) break;
        i += n;
    }
    return s.substr(0, i);
}

// `s` (no NUL) converted from CP932 to UTF-8 by iconv; empty if any byte sequence is invalid
// or gives a character of the private use area (CP932's user-defined characters: no text of a
// tag means them).
std::string fromCp932(std::string_view s) {
    const iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == iconv_t(-1)) return {};
    std::string out(s.size() * 3 + 4, '\0');  // a half-width katakana: 1 byte in, 3 out
    char* in = const_cast<char*>(s.data());
    std::size_t inLeft = s.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const std::size_t r = ::iconv(cd, &in, &inLeft, &to, &toLeft);
    ::iconv_close(cd);
    if (r == std::size_t(-1) || inLeft != 0) return {};
    out.resize(out.size() - toLeft);
    // U+E000..U+F8FF in UTF-8: EE 80 80 .. EF A3 BF.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        const auto a = std::uint8_t(out[i]), b = std::uint8_t(out[i + 1]);
        if (a == 0xee || (a == 0xef && b <= 0xa3)) return {};
    }
    return out;
}

std::string fromMarkedLatin1(std::string_view s) {
    const std::string_view span = cp932Span(s, kDecodeBytes);
    if (looksLikeCp932(span)) {
        std::string out = fromCp932(span);
        if (!out.empty()) return out;
    }
    return fromLatin1(s);
}

// The length of the valid UTF-8 sequence at the start of `s`, 0 if there is none.
std::size_t validSequence(std::string_view s) {
    const auto b = [&](std::size_t i) { return std::uint8_t(s[i]); };
    const std::uint8_t lead = b(0);
    if (lead < 0x80) return 1;
    std::size_t n = 0;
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
            s.remove_prefix(1);
        } else {
            out.append(s.substr(0, n));
            s.remove_prefix(n);
        }
    }
    return out;
}

bool validUtf8(std::string_view s) {
    s = s.substr(0, s.find('\0'));
    while (!s.empty()) {
        const std::size_t n = validSequence(s);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

std::string fromUtf16(std::string_view s, bool bigEndian) {
    std::string out;
    const auto unit = [&](std::size_t i) -> char16_t {
        const auto hi = std::uint8_t(s[bigEndian ? i : i + 1]);
        const auto lo = std::uint8_t(s[bigEndian ? i + 1 : i]);
        return char16_t(hi << 8 | lo);
    };
    for (std::size_t i = 0; i + 1 < s.size() && out.size() < kDecodeBytes; i += 2) {
        const char16_t u = unit(i);
        if (u == 0) break;
        if (u >= 0xd800 && u < 0xdc00 && i + 3 < s.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xdc00 && low < 0xe000) {
                putCodePoint(out, 0x10000 + ((char32_t(u) - 0xd800) << 10) + (low - 0xdc00));
                i += 2;
                continue;
            }
        }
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

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Trimmed and capped; `s` is valid UTF-8.
std::string finish(std::string s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && isSpace(s[begin])) ++begin;
    while (end > begin && isSpace(s[end - 1])) --end;
    if (end - begin > kTagTextBytes) {
        end = begin + kTagTextBytes;
        while (end > begin && (std::uint8_t(s[end]) & 0xc0) == 0x80) --end;  // a continuation
        while (end > begin && isSpace(s[end - 1])) --end;
    }
    return s.substr(begin, end - begin);
}

}  // namespace

bool looksLikeCp932(std::string_view s) {
    s = s.substr(0, s.find('\0'));
    bool c1 = false;
    std::size_t katakanaRun = 0, longestKatakanaRun = 0;
    for (unsigned char c : s) {
        c1 = c1 || (c >= 0x80 && c <= 0x9f);
        katakanaRun = halfWidthKatakana(c) ? katakanaRun + 1 : 0;
        longestKatakanaRun = std::max(longestKatakanaRun, katakanaRun);
    }
    if (!c1 && longestKatakanaRun < 3) return false;  // plausible Latin-1

    bool evidence = longestKatakanaRun >= 3;
    bool lastWasDouble = false;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = std::uint8_t(s[i]);
        if (c < 0x80 || halfWidthKatakana(c)) {
            lastWasDouble = false;
            ++i;
            continue;
        }
        if (!cp932Lead(c) || i + 1 >= s.size() || !cp932Trail(std::uint8_t(s[i + 1]))) return false;
        const auto trail = std::uint8_t(s[i + 1]);
        const bool c1Lead = c <= 0x9f;
        // 0x81, 0x8D, 0x8F, 0x90, 0x9D: no character in Windows-1252.
        const bool unassigned = c == 0x81 || c == 0x8d || c == 0x8f || c == 0x90 || c == 0x9d;
        evidence = evidence || (c1Lead && trail >= 0x80) || lastWasDouble || unassigned;
        lastWasDouble = true;
        i += 2;
    }
    return evidence;
}

std::string tagText(std::string_view stored, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Latin1:
            return finish(fromMarkedLatin1(stored));
        case TextEncoding::Utf8ElseLatin1:
            return finish(validUtf8(stored.substr(0, kDecodeBytes)) ? fromUtf8(stored)
                                                                    : fromMarkedLatin1(stored));
        case TextEncoding::Utf8:
            return finish(fromUtf8(stored));
        case TextEncoding::Utf16Be:
            return finish(fromUtf16(stored, true));
        case TextEncoding::Utf16Le:
            return finish(fromUtf16(stored, false));
        case TextEncoding::Utf16:
            break;
    }
    if (stored.size() >= 2) {
        const auto a = std::uint8_t(stored[0]), b = std::uint8_t(stored[1]);
        if (a == 0xff && b == 0xfe) return finish(fromUtf16(stored.substr(2), false));
        if (a == 0xfe && b == 0xff) return finish(fromUtf16(stored.substr(2), true));
    }
    return finish(fromUtf16(stored, looksBigEndian(stored)));
}

}  // namespace sorvinta::tags
