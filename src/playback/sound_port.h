// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Where the player's command strings go: the real sound layer, or a scripted stand-in in tests.

#include <QByteArray>

#include "sound/device.h"

namespace sorvinta {

struct SoundAnswer {
    int code = 0;      // 0: the command succeeded
    QByteArray reply;  // the reply text (only the status command has one)
    QByteArray error;  // what failed, e.g. "cannot open: empty file"; empty on success
};

// What happened to the sound output since the last look (the output's own thread noted it; the
// monitor's tick reads it and acts on the UI thread).
struct SoundEvents {
    bool noDevice = false;       // no output opened: the sound goes nowhere
    bool serverGone = false;     // the sound server went away (the sound goes on silently)
    bool serverBack = false;     // ... and the sound is on it again
    bool corkChanged = false;    // the server asked for a cork, or to go on
    bool corkRequested = false;  // its request stands now
};

class SoundPort {
  public:
    virtual ~SoundPort() = default;
    // UI thread. Carries out one command string; never waits for playback.
    virtual SoundAnswer send(const QByteArray& command) = 0;
    // UI thread. The output's events since the last call; none for a port without an output.
    virtual SoundEvents takeSoundEvents() { return {}; }
    // UI thread. A hint, not a command: the file `path` is likely the next to be opened, so the
    // sound layer may open it ahead. Changes nothing of what plays nor of any answer; a port
    // without a sound layer ignores it. Never waits.
    virtual void prepareNext(const QByteArray& path) { (void)path; }
    // UI thread. The file the element named `name` (the text between its quotes) was opened
    // from, for a reader of its tags (sound::Device::takeSource): once per open; `opening` while
    // the open runs. Neither from a port without a sound layer (read the file by its name).
    virtual sound::Device::Source takeElementSource(const QByteArray& name) {
        (void)name;
        return {};
    }
};

}  // namespace sorvinta
