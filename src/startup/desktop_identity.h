// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// How the desktop knows this program: the name of its launcher's desktop entry (which
// scripts/add-to-desktop.sh writes), the window's WM_CLASS and the icon's theme name.
//
// Each music folder gets its own launcher, so the name is made from the music folder:
// "sorvinta-" followed by the first 16 hex digits of the SHA-256 of the folder's path bytes
// (no trailing "/"). The launcher's file is that name + ".desktop"; its StartupWMClass is the
// name, which is also the window's WM_CLASS class. UI thread.

#include <QByteArray>
#include <QString>

namespace sorvinta {

// The icon's name in the icon theme (hicolor): "sorvinta".
inline const QString kIconName = QStringLiteral("sorvinta");

// The desktop entry's name (without ".desktop") for the program file in `musicFolder`.
QString desktopEntryName(const QByteArray& musicFolder);

// Makes the name the application's name (the WM_CLASS class on X11) and its desktop file name
// (the app id on Wayland). Call before the first window is shown.
void applyDesktopIdentity(const QByteArray& musicFolder);

}  // namespace sorvinta
