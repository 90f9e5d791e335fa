// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/playback_monitor.h"

#include "playback/send_mci.h"
#include "playback/transport_buttons.h"

namespace sorvinta {

void PlaybackMonitor::Timer1_Timer() {
    // Waiting clicks, changes and the closing of the window run first, so this tick acts on
    // their effects. If the window closed in there, the program has ended: stop here.
    if (!host_.yieldToEvents()) return;

    playOrderFromText(s_, host_.playOrderText());
    actOnSoundEvents();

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

void PlaybackMonitor::actOnSoundEvents() {
    const SoundEvents events = port_.takeSoundEvents();
    outages_.onTick(events);
    if (!events.corkChanged) return;
    TransportButtons buttons(s_, port_);
    if (events.corkRequested) {
        // As the pause button would: "paused", or "stopped" for a track whose pause is a stop.
        if (corkPaused_ || s_.b1 != 0 || s_.SoundFile.isEmpty()) return;
        buttons.Command4_Click();
        corkPaused_ = true;
    } else if (corkPaused_) {
        corkPaused_ = false;
        if (s_.b1 == 1) buttons.Command5_Click();  // still paused: the user did not resume
    }
}

}  // namespace sorvinta
