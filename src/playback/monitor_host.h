// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the playback monitor and the track search need of the window: to yield to its events,
// the play-order box's text, the title and the display. The player implements it over the real
// window; tests implement it with a fake. UI thread only.

#include <QByteArray>
#include <QString>

namespace sorvinta {

class MonitorHost {
  public:
    virtual ~MonitorHost() = default;
    // Runs the pending events (clicks, changes, the closing of the window). False when the
    // program ended in there: the tick stops at once.
    virtual bool yieldToEvents() = 0;
    // The text of the play-order box.
    virtual QString playOrderText() = 0;
    // The reply of this tick's mode query ('\0' and what follows removed): the window's title
    // shows it after the program's name, and the player keeps it as the device's mode.
    virtual void showDeviceMode(const QByteArray& reply) = 0;
    // Shows the now-playing track and sets the position controls to cursor.
    virtual void displayTrack() = 0;
};

}  // namespace sorvinta
