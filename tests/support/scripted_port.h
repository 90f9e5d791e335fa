// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A stand-in for the sound layer: records every command string in order and keeps the mode of
// each open element. An element opens when its path names a regular file that the test has not
// marked broken. "stopped" after open, stop and seek; "playing" after play, except at the end of
// the sound until a seek; "paused" after a pause of a playing element (a stopped one stays
// stopped). A command for an element that is not open fails and replies empty. The port
// contract test holds it to the real device's replies.

#include <QByteArray>
#include <QByteArrayList>
#include <QMap>
#include <QSet>

#include "playback/sound_port.h"

namespace sorvinta::testing {

class ScriptedPort : public SoundPort {
  public:
    SoundAnswer send(const QByteArray& command) override;

    // The element of a command: the text between its first and last double quote.
    static QByteArray elementOf(const QByteArray& command);

    // The playing element comes to its end.
    void finishPlaying();

    QByteArrayList log;                  // every command, in order
    QSet<QByteArray> broken;             // paths that do not open
    QMap<QByteArray, QByteArray> modes;  // open elements (quoted) and their modes
    QSet<QByteArray> ended;              // open elements at the end of their sound
    // "status ... length" and "status ... position" of an open element: these texts, or "0".
    QMap<QByteArray, QByteArray> lengths, positions;
};

}  // namespace sorvinta::testing
