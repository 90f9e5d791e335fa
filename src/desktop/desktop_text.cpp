// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/desktop_text.h"

namespace sorvinta {

namespace {

bool breaksLine(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

bool removed(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString desktopText(const QString& text, DesktopLines lines) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' && lines == DesktopLines::Keep) {
            out += u'\n';
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            continue;  // the line feed after it stands for the pair
        } else if (breaksLine(c)) {
            out += u' ';
        } else if (!removed(c)) {
            out += QChar(c);
        }
    }
    return out;
}

}  // namespace sorvinta
