// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Text as it leaves the program for the desktop (MPRIS metadata, notifications), where panels,
// notification daemons and terminals (playerctl) show it as it is. Control characters (C0,
// DEL, C1) are removed, so that a tag cannot colour or move a terminal's text, and so are the
// bidirectional embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069), so that a
// tag cannot turn the text around it. A tab, carriage return, line feed, NEL, and the line and
// paragraph separators become one space (a CR LF pair one space in all). The marks U+200E and
// U+200F stay: they order only the neutral characters beside them and carry no state past
// them, as right-to-left titles need.
// Pure function; any thread.

#include <QString>

namespace sorvinta {

enum class DesktopLines {
    Join,  // one line: a line break becomes a space (titles, summaries)
    Keep,  // the text's line feeds stay (a notification body, one item to a line)
};

QString desktopText(const QString& text, DesktopLines lines = DesktopLines::Join);

}  // namespace sorvinta
