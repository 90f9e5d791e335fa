// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/name_order.h"

#include <QChar>
#include <algorithm>
#include <cstring>

namespace sorvinta {

// The rule, applied to names as raw bytes:
//  1. The bytes are decoded as UTF-8 (strict: no overlong forms, no surrogates, nothing above
//     U+10FFFF). Each byte that is not part of a valid sequence stands for itself and sorts
//     after every character, in byte order.
//  2. Characters are compared after Unicode simple case folding (Qt's tables, not the locale's),
//     so "a" and "A" are alike and "B" comes after "a".
//  3. A run of ASCII digits is one unit compared by its numeric value ("track2" before
//     "track10", any length, leading zeros ignored) and sorts where the digit characters would:
//     after space and most punctuation, before ":" and the letters. Other digits (fullwidth,
//     Arabic-Indic, ...) are ordinary characters.
//  4. Units are compared one by one; a name that is a prefix of another comes first.
//  5. Names still alike (e.g. "abc"/"ABC", "02"/"2") are ordered by their raw bytes (unsigned),
//     so the order is total and does not depend on the order the folder was read in.
//
// A key is a sequence of 32-bit units: a folded code point; kInvalidByteBase + byte for a byte
// that is not valid UTF-8; or, for a digit run, kNumberMark, the count of significant digits,
// then those digits (0..9). kNumberMark has the value of "0", so a number sits among the
// characters where digits do; ASCII digits never appear in a key as characters, so the mark
// cannot be confused with one.

namespace {

constexpr char32_t kNumberMark = U'0';
constexpr char32_t kInvalidByteBase = 0x110000;

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes one UTF-8 sequence at name[i]; returns its length, or 0 if the byte there does not
// start a valid sequence.
int decodeUtf8(const unsigned char* s, qsizetype left, char32_t* out) {
    const unsigned char c = s[0];
    if (c < 0x80) {
        *out = c;
        return 1;
    }
    int len;
    char32_t cp;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < len) return 0;
    for (int k = 1; k < len; ++k) {
        if (!isContinuation(s[k])) return 0;
        cp = (cp << 6) | (s[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return len;
}

}  // namespace

void appendNameKey(QByteArrayView name, std::vector<char32_t>* key) {
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    const qsizetype n = name.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c >= '0' && c <= '9') {
            qsizetype start = i;
            while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
            qsizetype first = start;
            while (first < i && s[first] == '0') ++first;
            key->push_back(kNumberMark);
            key->push_back(char32_t(i - first));
            for (qsizetype k = first; k < i; ++k) key->push_back(char32_t(s[k] - '0'));
            continue;
        }
        if (c < 0x80) {
            key->push_back(c >= 'A' && c <= 'Z' ? char32_t(c + ('a' - 'A')) : char32_t(c));
            ++i;
            continue;
        }
        char32_t cp;
        const int len = decodeUtf8(s + i, n - i, &cp);
        if (len == 0) {
            key->push_back(kInvalidByteBase + c);
            ++i;
        } else {
            key->push_back(QChar::toCaseFolded(cp));
            i += len;
        }
    }
}

int compareNameKeys(const char32_t* a, size_t aSize, const char32_t* b, size_t bSize) {
    const size_t n = std::min(aSize, bSize);
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return aSize == bSize ? 0 : (aSize < bSize ? -1 : 1);
}

int compareBytes(QByteArrayView a, QByteArrayView b) {
    const size_t n = size_t(std::min(a.size(), b.size()));
    if (int c = n ? std::memcmp(a.data(), b.data(), n) : 0) return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compareNames(QByteArrayView a, QByteArrayView b) {
    std::vector<char32_t> ka, kb;
    appendNameKey(a, &ka);
    appendNameKey(b, &kb);
    if (int c = compareNameKeys(ka.data(), ka.size(), kb.data(), kb.size())) return c;
    return compareBytes(a, b);
}

}  // namespace sorvinta
