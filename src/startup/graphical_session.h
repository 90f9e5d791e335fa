// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Starting without a desktop, and a warning that means nothing to the user. Main thread, before
// the QApplication is made.
//
// Without any display Qt's platform plugin fails inside QApplication and aborts the process
// (a core-dump status, lines of plugin diagnostics). The program looks first: no platform asked
// for (QT_QPA_PLATFORM, -platform) and neither an X display that answers (DISPLAY; one on this
// machine is asked, once, over its local socket) nor a Wayland compositor (WAYLAND_DISPLAY, or
// its usual socket under XDG_RUNTIME_DIR) means no graphical session.
//
// Started from a plain terminal, XDG_RUNTIME_DIR is unset and QStandardPaths warns of it at every
// start; Sorvinta keeps nothing there, so the warning is dropped. The variable itself stays
// unset: libpulse would look for its server there.

namespace sorvinta {

class UserNotices;

// Installs a message handler that drops QStandardPaths' "XDG_RUNTIME_DIR not set" warning and
// hands every other message to the handler that was there before.
void dropRuntimeDirWarning();

// True if a window can open; tells nothing.
bool graphicalSessionThere(int argc, char** argv);

// True if a window can open. Otherwise tells the user through `notices`
// (Notice::NoGraphicalSession: one line on stderr saying that Sorvinta needs a graphical session)
// and returns false; the caller then ends with status 1, touching nothing.
bool haveGraphicalSession(int argc, char** argv, UserNotices& notices);

// Closes the display check's own connection; call once the QApplication (and so Qt's own
// connection to the display) is made.
void releaseDisplayCheck();

}  // namespace sorvinta
