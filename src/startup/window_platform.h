// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Which of the desktop's display servers the window goes to. Main thread, before the
// QApplication is made.
//
// Where there is an X server (DISPLAY; on a Wayland desktop, XWayland) and the user has chosen
// no platform, the window goes to X, even where Qt would pick Wayland first (XDG_SESSION_TYPE
// "wayland", with Qt's Wayland platform installed): Qt's X platform ends the program
// through exit() when the display goes away, so the shutdown still runs (and writes
// "muini.dat"), and it takes part in the session manager's log-out; Qt's Wayland platform ends
// the process with _exit() when the compositor goes, and knows no session manager, so the
// place would be lost at every log-out. Wayland is used where there is no X server, or where
// QT_QPA_PLATFORM or -platform asks for it.

namespace sorvinta {

class WindowPlatform {
  public:
    // Chooses for the QApplication that `argc`/`argv` will make.
    WindowPlatform(int argc, char** argv);
    // Call once the QApplication exists: what this set for Qt is taken back out of the
    // environment, so that programs started from here see the user's own.
    void applied();

  private:
    bool set_ = false;
};

}  // namespace sorvinta
