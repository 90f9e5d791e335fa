// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The shutdown's write of "muini.dat", bounded in time: a folder on a share that has stopped
// answering (a paused file server, a Wi-Fi drop, a disk that does not wake) must not keep the
// program from ending. The write runs on a thread of its own, which the caller waits for at
// most the limit; a write still stuck then is left to the kernel, and the old file stays whole
// (the new one is only renamed over it once complete).
//
// Threads: saveSettingsWithin is called from the UI thread (the shutdown); the writing thread
// owns copies of everything it uses, so it may outlive the call and the player.

#include <QByteArray>
#include <chrono>

namespace sorvinta {

struct ShutdownSave {
    enum class Outcome {
        Saved,     // the file holds the new line
        Failed,    // the folder answered with a failure (read-only, full disk): see `error`
        NoAnswer,  // the folder did not answer within the limit
    };
    Outcome outcome = Outcome::Saved;
    int error = 0;  // errno of a failure
};

// Writes the settings file of the folder `folderFd` holds with `a1` and `a2`
// (writeSettingsFile), waiting at most `limit` for it. The descriptor stays open for the run.
ShutdownSave saveSettingsWithin(int folderFd, int a1, int a2, std::chrono::milliseconds limit);

}  // namespace sorvinta
