// The playback monitor: the tick of Timer1, every 100 ms. The only place (besides start-up)
// that opens a track; it moves on when the device reports "stopped" and the user has not paused.

#include <QCoreApplication>

#include "main_window.h"
#include "player.h"
#include "send_mci.h"

namespace sorvinta {

void Player::Timer1_Timer() {
    // Waiting clicks, changes and the closing of the window run first, so this tick acts on
    // their effects. If the window closed in there, the program has ended: stop here.
    QCoreApplication::processEvents();
    if (ended_) return;

    playOrderFromCombo();

    QByteArray reply = SendMci(port_, "status " + SoundFile + " mode", true);
    if (const qsizetype nul = reply.indexOf('\0'); nul >= 0) reply.truncate(nul);
    window_.setWindowTitle(QStringLiteral("Sorvinta") + QString::fromUtf8(reply));
    DeviceMode = reply;

    // The slow round over the tracks that failed: one whose file changed is tried again when
    // the play order comes to it.
    failed_.recheck(kRecheckVisits, kRecheckStats,
                    [this](int track) { return FileList.path(Pare, track); });
    if (seeking_) {
        goOnSeeking();
        return;
    }
    if (!(reply.startsWith("stopped") && b1 == 0)) return;

    // Wrapping pre-clamp: the buttons may leave a2 one beyond either end.
    if (a2 > nmax) a2 = 1;
    if (a2 < 1) a2 = nmax;
    SendMci(port_, "close " + SoundFile, true);
    StepAndOpenPlayable();
    ShowTrack();
    SendMci(port_, "seek " + SoundFile + " to start", true);
    SendMci(port_, "play " + SoundFile, true);
}

// No track is open because the last advance (or start-up) has not yet found one that opens.
// Unless paused, or every track still fails as before, the next bounded tries go on from the
// cursor, as an advance does: a button's move of a2 or b2 meanwhile is honoured. Runs from a
// tick, and from the event loop right after a step that ran out of budget.
void Player::goOnSeeking() {
    if (b1 != 0 || failed_.usable() == 0) return;
    if (a2 > nmax) a2 = 1;
    if (a2 < 1) a2 = nmax;
    const bool opened = StepAndOpenPlayable();
    ShowTrack();
    if (!opened) return;
    SendMci(port_, "seek " + SoundFile + " to start", true);
    SendMci(port_, "play " + SoundFile, true);
}

}  // namespace sorvinta
