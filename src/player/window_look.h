// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Faces and the icon of the window. UI thread only (needs a QGuiApplication).

#include <QIcon>
#include <QString>

namespace sorvinta {

// The face named for the buttons and the window; mapped to an installed Japanese face.
inline const QString kWindowFace = QStringLiteral("ＭＳ Ｐゴシック");

// Maps kWindowFace onto the installed faces whose line height fits the printed lines
// (VL PGothic: 24 px at 18 pt), with further fallbacks. Safe to call more than once.
void installFaceSubstitutions();

// The window's icon: the project's icon drawn from its vector image at every size asked.
QIcon makeWindowIcon();

}  // namespace sorvinta
