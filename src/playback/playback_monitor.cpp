// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/playback_monitor.h"

#include "playback/send_mci.h"

namespace sorvinta {

void PlaybackMonitor::Timer1_Timer() {
    // Waiting clicks, changes and the closing of the window run first, so this tick acts on
    // their effects. If the window closed in there, the program has ended: stop here.
    if (!host_.yieldToEvents()) return;

    playOrderFromText(s_, host_.playOrderText());

    QByteArray reply = SendMci(port_, "status " + s_.SoundFile + " mode", true);
    if (const qsizetype nul = reply.indexOf('\0'); nul >= 0) reply.truncate(nul);
    host_.showDeviceMode(reply);

    if (host_.recheckAndSearch()) return;
    if (!(reply.startsWith("stopped") && s_.b1 == 0)) return;

    // Wrapping pre-clamp: the buttons may leave a2 one beyond either end.
    s_.a2 = wrapCursor(s_.a2, s_.nmax);
    SendMci(port_, "close " + s_.SoundFile, true);
    host_.stepToPlayable();
    host_.showTrack();
    SendMci(port_, "seek " + s_.SoundFile + " to start", true);
    SendMci(port_, "play " + s_.SoundFile, true);
}

}  // namespace sorvinta
