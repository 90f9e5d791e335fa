// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/track_opener.h"

#include "playback/send_command.h"

namespace sorvinta {

SoundAnswer TrackOpener::open() {
    // Track numbers outside 1..trackCount name the music folder itself, which never opens.
    s_.element = '"' + s_.tracks.path(s_.musicFolder, s_.cursor) + '"';
    s_.elementTrack = s_.cursor;
    SoundAnswer answer;
    sendCommand(port_, "Open " + s_.element, false, &answer.code, &answer.error);
    if (answer.code == 0) hintNextTrack();
    return answer;
}

void TrackOpener::hintNextTrack() {
    // In sequential and reverse order the next track is known now, so the sound layer may open
    // it ahead (a slow share then costs no silence at the change); random order knows nothing.
    if (s_.playOrder == PlayOrder::Random || s_.cursor < 1 || s_.cursor > s_.trackCount) return;
    const int next =
        stepInPlayOrder(s_.playOrder, s_.cursor, s_.lastChosen, false, s_.trackCount, random_)
            .cursor;
    if (next != s_.cursor) port_.prepareNext(s_.tracks.path(s_.musicFolder, next));
}

void startFromBeginning(SoundPort& port, const QByteArray& element) {
    sendCommand(port, "seek " + element + " to start", true);
    sendCommand(port, "play " + element, true);
}

}  // namespace sorvinta
