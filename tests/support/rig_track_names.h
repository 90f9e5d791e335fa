// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The names of the player rig's track files, for tests that need a track's file before the scan
// has run (to make it fail to open, say). Track n is "d<100 + (n - 1) / 1000>/t<100000 + n>.mp3"
// in the music folder: a thousand files to a folder, numbered so that the name order is the
// track order.

#include <QByteArray>

namespace sorvinta::testing {

// The file of track `track`, relative to the music folder ("d100/t100001.mp3" for track 1).
inline QByteArray rigTrackFile(int track) {
    return "d" + QByteArray::number((track - 1) / 1000 + 100) + "/t" +
           QByteArray::number(track + 100000) + ".mp3";
}

}  // namespace sorvinta::testing
