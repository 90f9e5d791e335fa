// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/transport_buttons.h"

#include "playback/send_command.h"

namespace sorvinta {

void TransportButtons::nextClicked() {
    if (s_.pausedByUser) sendCommand(port_, "play " + s_.element, true);
    s_.pausedByUser = false;
    askMove(s_, kMoveOn);
    sendCommand(port_, "stop " + s_.element, true);
}

void TransportButtons::restartClicked() {
    s_.replayChosen = true;
    if (s_.pausedByUser) sendCommand(port_, "play " + s_.element, true);
    s_.pausedByUser = false;
    s_.cursor = cursorToRestart(s_.playOrder, s_.cursor, s_.lastChosen, s_.trackCount);
    askMove(s_, kMoveAgain);
    sendCommand(port_, "stop " + s_.element, true);
}

void TransportButtons::previousClicked() {
    if (!previousActs(s_.playOrder)) return;  // random order: nothing at all, paused or not
    if (s_.pausedByUser) sendCommand(port_, "play " + s_.element, true);
    s_.pausedByUser = false;
    s_.cursor = cursorForPrevious(s_.playOrder, s_.cursor, s_.trackCount);
    askMove(s_, kMoveBack);
    sendCommand(port_, "stop " + s_.element, true);
}

void TransportButtons::pauseClicked() {
    s_.pausedByUser = true;
    // Decided by the last file the scan accepted, for every track alike.
    if (s_.lastAcceptedName.endsWith("mid") || s_.lastAcceptedName.endsWith("midi"))
        sendCommand(port_, "stop " + s_.element, true);
    else
        sendCommand(port_, "pause " + s_.element, true);
}

void TransportButtons::playClicked() {
    if (s_.pausedByUser) {
        sendCommand(port_, "play " + s_.element, true);
        s_.pausedByUser = false;
        return;
    }
    if (!restartActs(s_.playOrder)) return;  // random order: nothing when not paused
    s_.cursor = cursorBeforeCurrent(s_.playOrder, s_.cursor, s_.trackCount);
    askMove(s_, kMoveAgain);
    sendCommand(port_, "stop " + s_.element, true);
}

}  // namespace sorvinta
