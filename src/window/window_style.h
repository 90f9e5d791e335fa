// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Faces and the icon of the window. UI thread only (needs a QGuiApplication).

#include <QIcon>
#include <QString>
#include <Qt>

class QScrollBar;
class QWidget;

namespace sorvinta {

// The face named for the buttons and the window; mapped to an installed Japanese face.
inline const QString kWindowFace = QStringLiteral("ＭＳ Ｐゴシック");

// Maps kWindowFace onto the installed faces whose line height fits the printed lines
// (VL PGothic: 24 px at 18 pt), with further fallbacks. Safe to call more than once.
void installFaceSubstitutions();

// A scroll bar that shows the keyboard focus with the style's focus frame, when and as the push
// buttons show theirs (Qt's styles draw none on a scroll bar). It is a QScrollBar in all else,
// its accessible interface included.
QScrollBar* makeScrollBarShowingFocus(Qt::Orientation orientation, QWidget* parent);

// The window's icon: the project's icon drawn from its vector image at every size asked.
QIcon makeWindowIcon();

}  // namespace sorvinta
