// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Where the player's command strings go: the real sound layer, or a scripted stand-in in tests.

#include <QByteArray>

namespace sorvinta {

struct MciAnswer {
    int code = 0;      // 0: the command succeeded
    QByteArray reply;  // the reply text (only the status command has one)
    QByteArray error;  // what failed, e.g. "cannot open: empty file"; empty on success
};

class MciPort {
  public:
    virtual ~MciPort() = default;
    // UI thread. Carries out one command string; never waits for playback.
    virtual MciAnswer send(const QByteArray& command) = 0;
};

}  // namespace sorvinta
