// The transport buttons. A button that changes what plays leaves a2 one step before the wanted
// track (or sets the rewind flag), ends a pause and stops the device; the monitor's next tick
// finds the device stopped and finishes the move with its pre-clamp and StepTrack.

#include "player.h"
#include "send_mci.h"

namespace sorvinta {

// "<" and ">" in sequential or reverse order: a2 one step before the current track, so that the
// monitor's step lands on it again. The wrap leaves 0 or nmax + 1 for the monitor's pre-clamp.
void Player::cursorBeforeCurrent() {
    if (a1 == 1) {
        a2 = a2 - 1;
        if (a2 == 0) a2 = nmax;
    }
    if (a1 == 2) {
        a2 = a2 + 1;
        if (a2 == nmax) a2 = 0;
    }
}

void Player::Command1_Click() {
    if (b1 == 1) SendMci(port_, "play " + SoundFile, true);
    b1 = 0;
    SendMci(port_, "stop " + SoundFile, true);
}

void Player::Command2_Click() {
    b2 = 1;
    if (b1 == 1) SendMci(port_, "play " + SoundFile, true);
    b1 = 0;
    if (a1 == 0) a2 = a3;
    cursorBeforeCurrent();
    SendMci(port_, "stop " + SoundFile, true);
}

void Player::Command3_Click() {
    if (a1 == 0) return;  // random order: nothing at all, paused or not
    if (b1 == 1) SendMci(port_, "play " + SoundFile, true);
    b1 = 0;
    if (a1 == 1) {
        a2 = a2 - 2;
        if (a2 <= 0) a2 = a2 + nmax;
    }
    if (a1 == 2) {
        a2 = a2 + 2;
        if (a2 > nmax) a2 = a2 - nmax;
    }
    SendMci(port_, "stop " + SoundFile, true);
}

void Player::Command4_Click() {
    b1 = 1;
    // Decided by the last file the scan accepted, for every track alike.
    if (ob.endsWith("mid") || ob.endsWith("midi"))
        SendMci(port_, "stop " + SoundFile, true);
    else
        SendMci(port_, "pause " + SoundFile, true);
}

void Player::Command5_Click() {
    if (b1 == 1) {
        SendMci(port_, "play " + SoundFile, true);
        b1 = 0;
        return;
    }
    if (a1 == 0) return;  // random order: nothing when not paused
    cursorBeforeCurrent();
    SendMci(port_, "stop " + SoundFile, true);
}

}  // namespace sorvinta
