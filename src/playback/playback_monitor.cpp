// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/playback_monitor.h"

#include "playback/send_command.h"
#include "playback/track_opener.h"
#include "playback/transport_buttons.h"

namespace sorvinta {

void PlaybackMonitor::tick() {
    // Waiting clicks, changes and the closing of the window run first, so this tick acts on
    // their effects. If the window closed in there, the program has ended: stop here.
    if (!host_.yieldToEvents()) return;

    playOrderFromText(s_, host_.playOrderText());
    actOnSoundEvents();

    QByteArray reply = sendCommand(port_, "status " + s_.element + " mode", true);
    if (const qsizetype nul = reply.indexOf('\0'); nul >= 0) reply.truncate(nul);
    host_.showDeviceMode(reply);

    if (search_.recheckAndSearch(reply)) return;
    if (!(reply.startsWith("stopped") && !s_.pausedByUser)) return;

    // Wrapping pre-clamp: the buttons may leave cursor one beyond either end.
    s_.cursor = wrapCursor(s_.cursor, s_.trackCount);
    sendCommand(port_, "close " + s_.element, true);
    search_.stepToPlayable();
    host_.displayTrack();
    startFromBeginning(port_, s_.element);
}

void PlaybackMonitor::actOnSoundEvents() {
    const SoundEvents events = port_.takeSoundEvents();
    outages_.onTick(events);
    if (!events.corkChanged) return;
    TransportButtons buttons(s_, port_);
    if (events.corkRequested) {
        // As the pause button would: "paused", or "stopped" for a track whose pause is a stop.
        if (corkPaused_ || s_.pausedByUser || s_.element.isEmpty()) return;
        buttons.pauseClicked();
        corkPaused_ = true;
    } else if (corkPaused_) {
        corkPaused_ = false;
        if (s_.pausedByUser) buttons.playClicked();  // still paused: the user did not resume
    }
}

}  // namespace sorvinta
