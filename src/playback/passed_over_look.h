// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the user is told of the music that the library scan passes over by its rules (music one
// level deeper, suffixes in other letter case, files beside the program): the words, shared by
// the empty library's notice, and the start-up's word on a library that plays.
//
// For a library that plays, the bounded look (lookForPassedOverMusic) and the memory of what
// was last told (passed_over_memory) run on a thread of their own, since they read the music
// folder, which may be a slow share; the result comes back to the UI thread through its event
// loop, which tells the user (one notice, Notice::PassedOverMusic) when the counts differ from
// those last told for the folder. The scan itself is not touched.

#include <QByteArray>
#include <QObject>
#include <thread>

#include "library/passed_over_music.h"
#include "notices/user_notices.h"

namespace sorvinta {

// The notice's details for `folder`: a line (Japanese) and a clause (English) for each kind of
// music passed over that `passed` counts, and one when the look was cut short. Any thread.
NoticeDetails passedOverDetails(const QByteArray& folder, const PassedOverMusic& passed);

// The look at a library that plays. Made and destroyed on the UI thread.
class PassedOverLook : public QObject {
  public:
    // Tells through `notices`, which outlives the look.
    explicit PassedOverLook(UserNotices& notices) : notices_(notices) {}
    // Waits for the look to end (it is bounded; at the program's end the teardown's limit
    // stands over it).
    ~PassedOverLook() override;
    // Starts the look at the music folder `folder` (once per run), through `lookAt`, a path
    // that names it (the folder's handle's).
    void start(const QByteArray& folder, const QByteArray& lookAt);

  private:
    UserNotices& notices_;
    std::thread worker_;
};

}  // namespace sorvinta
