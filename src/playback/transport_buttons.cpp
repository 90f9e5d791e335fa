// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/transport_buttons.h"

#include "playback/send_mci.h"

namespace sorvinta {

void TransportButtons::Command1_Click() {
    if (s_.b1 == 1) SendMci(port_, "play " + s_.SoundFile, true);
    s_.b1 = 0;
    askMove(s_, kMoveOn);
    SendMci(port_, "stop " + s_.SoundFile, true);
}

void TransportButtons::Command2_Click() {
    s_.b2 = 1;
    if (s_.b1 == 1) SendMci(port_, "play " + s_.SoundFile, true);
    s_.b1 = 0;
    s_.a2 = cursorToRestart(s_.a1, s_.a2, s_.a3, s_.nmax);
    askMove(s_, kMoveAgain);
    SendMci(port_, "stop " + s_.SoundFile, true);
}

void TransportButtons::Command3_Click() {
    if (!previousActs(s_.a1)) return;  // random order: nothing at all, paused or not
    if (s_.b1 == 1) SendMci(port_, "play " + s_.SoundFile, true);
    s_.b1 = 0;
    s_.a2 = cursorForPrevious(s_.a1, s_.a2, s_.nmax);
    askMove(s_, kMoveBack);
    SendMci(port_, "stop " + s_.SoundFile, true);
}

void TransportButtons::Command4_Click() {
    s_.b1 = 1;
    // Decided by the last file the scan accepted, for every track alike.
    if (s_.ob.endsWith("mid") || s_.ob.endsWith("midi"))
        SendMci(port_, "stop " + s_.SoundFile, true);
    else
        SendMci(port_, "pause " + s_.SoundFile, true);
}

void TransportButtons::Command5_Click() {
    if (s_.b1 == 1) {
        SendMci(port_, "play " + s_.SoundFile, true);
        s_.b1 = 0;
        return;
    }
    if (!restartActs(s_.a1)) return;  // random order: nothing when not paused
    s_.a2 = cursorBeforeCurrent(s_.a1, s_.a2, s_.nmax);
    askMove(s_, kMoveAgain);
    SendMci(port_, "stop " + s_.SoundFile, true);
}

}  // namespace sorvinta
