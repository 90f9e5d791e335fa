// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Text for the desktop: controls and bidirectional overrides go, line breaks become spaces (or
// stay, in a notification body), and everything else stays as it is.

#include "desktop/desktop_text.h"

#include <gtest/gtest.h>

namespace sorvinta {
namespace {

TEST(DesktopText, RemovesControlsAndOverridesKeepsTheText) {
    struct Case {
        const char* name;
        QString text;
        DesktopLines lines;
        QString want;
    } cases[] = {
        {"plain text of any script", QStringLiteral("夜の歌 – Café مرحبا"), DesktopLines::Join,
         QStringLiteral("夜の歌 – Café مرحبا")},
        {"an escape sequence", QStringLiteral("Red\x1b[31m Alert\x1b[0m"), DesktopLines::Join,
         QStringLiteral("Red[31m Alert[0m")},
        {"C0, DEL and C1", QStringView(u"a\u0001b\u007fc\u0080d\u009be\u0000f", 11).toString(),
         DesktopLines::Join, QStringLiteral("abcdef")},
        {"line breaks and tabs", QString::fromUtf16(u"a\nb\r\nc\td\u0085e\u2028f\u2029g\rh"),
         DesktopLines::Join, QStringLiteral("a b c d e f g h")},
        {"a body keeps its lines", QString::fromUtf16(u"one\r\ntwo\tthree\nfour\u001b"),
         DesktopLines::Keep, QStringLiteral("one\ntwo three\nfour")},
        {"embeddings, overrides, isolates",
         QString::fromUtf16(u"\u202aa\u202bb\u202cc\u202dd\u202ee\u2066f\u2067g\u2068h\u2069"),
         DesktopLines::Join, QStringLiteral("abcdefgh")},
        {"the marks stay", QString::fromUtf16(u"\u200fשלום\u200e 1"), DesktopLines::Join,
         QString::fromUtf16(u"\u200fשלום\u200e 1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(desktopText(c.text, c.lines), c.want);
    }
}

}  // namespace
}  // namespace sorvinta
