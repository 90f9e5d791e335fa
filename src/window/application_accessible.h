// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// How the application itself speaks to assistive technology. Qt names it by applicationName()
// (here the launcher's entry name, "sorvinta-<hash>", which must stay the window's WM_CLASS) and
// describes it by the program file's path; a screen reader would read both out. This gives the
// application object an accessible interface of its own: the name "Sorvinta" and a description
// of what it is. applicationName() and applicationDisplayName() stay as they are (the latter
// would be appended to the window's title). UI thread.

namespace sorvinta {

// The application's accessible name.
inline constexpr char kApplicationAccessibleName[] = "Sorvinta";

// Installs the interface; call before anything asks for the application's accessible interface
// (Qt keeps the first one it made). Safe to call more than once.
void describeApplicationAccessibly();

}  // namespace sorvinta
