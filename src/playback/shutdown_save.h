// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The shutdown's write of "muini.dat", bounded in time: a folder on a share that has stopped
// answering (a paused file server, a Wi-Fi drop, a disk that does not wake) must not keep the
// program from ending. The write runs on a thread of its own, which the caller waits for at
// most the limit. What the caller is told matches what the file holds in the end: a write that
// has not come to its replacing step by the limit is told not to take it (the old file stays
// whole, however late the share answers); one that is replacing the file when the limit comes
// is waited for a while more, and what it did is the outcome.
//
// Threads: saveSettingsWithin is called from the UI thread (the shutdown); the writing thread
// owns copies of everything it uses, so it may outlive the call and the player.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "library/fs_result.h"

namespace sorvinta {

// More than a success or a failure, so an outcome of its own; its failure is the library's
// (fs_result.h).
struct ShutdownSave {
    enum class Outcome {
        Saved,     // the file holds the new line
        Failed,    // the folder answered with a failure (read-only, full disk): see `error`
        NoAnswer,  // the folder did not answer in time: the file keeps its old content (but for
                   // a rename already under way that a share carries out long after)
    };
    Outcome outcome = Outcome::Saved;
    FsError error;  // why it Failed
};

// Where the shutdown and its writing thread meet; thread-safe, shared by both.
class SaveRendezvous {
  public:
    // The writer, just before it touches the old file: false once the caller has given up
    // (the write must then leave the file as it is).
    bool mayReplace();
    // The writer, at its end: what came of the write.
    void finished(FsResult<> written);
    // The caller, once: waits at most `limit` for the writer; a writer that is replacing the
    // file by then is waited for up to `replaceLimit` more. One that is not is given up.
    ShutdownSave wait(std::chrono::milliseconds limit, std::chrono::milliseconds replaceLimit);

  private:
    enum class Stage {
        Writing,    // the new bytes go aside; the old file is untouched
        Replacing,  // at the replacing step: the old file may change from here on
        GivenUp,    // the caller has given up: the file must not be replaced
    };
    std::mutex mutex_;
    std::condition_variable done_;
    Stage stage_ = Stage::Writing;
    bool finished_ = false;
    FsResult<> written_;
};

// Writes the settings file of the folder `folderFd` holds with `playOrder` and `cursor`
// (writeSettingsFile) on a thread of its own that meets the caller at a SaveRendezvous, with
// `limit` for both waits. The descriptor stays open for the run.
ShutdownSave saveSettingsWithin(int folderFd, int playOrder, int cursor,
                                std::chrono::milliseconds limit);

}  // namespace sorvinta
