// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// How the copy that runs for a music folder is found on the session bus: it owns a bus name
// made from the identity (device and inode) of that folder, the same folder whose lock keeps a
// second copy from starting (folder_lock.h). The program running for other folders, copied
// there or linked, has other names. The copy takes the name before its start-up (a raise then
// gets "no such object" until the window is there) and gives it up with the lock when its
// shutdown begins (MprisService::letGoOfNames).

#include <QString>
#include <functional>
#include <memory>

#include "notices/user_notices.h"

namespace sorvinta {

// "org.sorvinta.Sorvinta.Folder_<device>_<inode>" (hexadecimal) for the music folder.
// Empty if the file cannot be looked at.
QString programFileBusName();

// Takes programFileBusName() on the session bus, where there is one, before start-up. UI
// thread, once the application object exists.
void claimRunningCopyName();

// How long a second start waits for the running copy to answer the raise.
constexpr int kRaiseAnswerMs = 1000;

// For the second start for a music folder whose copy holds the lock: asks that copy, over the
// session bus where there is one, to show, raise and activate its window, and touches nothing
// else (no settings file, no sound device). Returns the exit code: 0 when the copy answered (or
// is still starting up, or there is no bus to ask it on). A copy that has given up its name
// while it still ends, or that does not answer within kRaiseAnswerMs, is reported through
// `notices` (stderr, and a notification through the sink `makeSink` makes once the application
// object exists: Notice::PreviousCopyStillEnding), and the exit code is 1.
using NoticeSinkMaker = std::function<std::unique_ptr<UserNoticeSink>()>;
int raiseRunningCopy(int& argc, char** argv, UserNotices& notices, const NoticeSinkMaker& makeSink);

}  // namespace sorvinta
