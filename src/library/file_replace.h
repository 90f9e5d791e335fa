// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Replaces a file of the music folder in one step: the new bytes go into a fresh hidden
// file beside it, which is then renamed over the old one, so the old file stays whole until the
// new one is complete, whatever fails on the way. The folder is given as a directory descriptor
// (folder_handle.h) and every file is reached through it, never followed through a link: a
// "muini.dat" that is a link is replaced by a regular file where the folder takes a new file,
// and never written through. Names are bytes (they need not be UTF-8). No fsync: the rename
// protects against the program's own failures, and a sync to a slow disk would hold up the
// window's thread. Any thread.

#include <QByteArray>
#include <functional>
#include <initializer_list>

#include "library/fs_result.h"

namespace sorvinta {

enum class WhenFolderIsReadOnly {
    Fail,          // nothing is written
    WriteInPlace,  // an existing regular file of the user's own (not a link), itself writable, is
                   // rewritten where it stands
};

// Asked on the writing thread just before the old file is touched (the rename over it, or the
// rewrite in place); false leaves the old file as it is (ECANCELED) and the new bytes go.
using MayReplace = std::function<bool()>;

// Writes `bytes` as `name` in the folder `folderFd` holds, or gives why it could not (fs_result.h;
// `what` is the system's text). Where `name` is there as something other than a regular file or
// a link (a folder, a FIFO, a device), nothing is written (EISDIR or EEXIST); so it is where the
// folder's file system has been unmounted since it was opened (ENODEV: what would be written
// could not be found again).
FsResult<> replaceFile(int folderFd, const char* name, const QByteArray& bytes,
                       WhenFolderIsReadOnly readOnly = WhenFolderIsReadOnly::Fail,
                       const MayReplace& mayReplace = {});

// Foretells whether replaceFile(folderFd, name, <`size` bytes>, readOnly) would succeed now,
// without touching the file: it creates one temporary file of its own the way replaceFile does,
// writes `size` bytes into it (so a full disk or quota shows) and removes it; where the folder
// takes no new file and readOnly is WriteInPlace, it checks that the file itself would be
// rewritten in place (a regular file of the user's that opens for writing, not through a link).
// Gives success or the error replaceFile would meet.
FsResult<> foretellReplace(int folderFd, const char* name, qsizetype size,
                           WhenFolderIsReadOnly readOnly = WhenFolderIsReadOnly::Fail);

// Removes the hidden temporary files of replaceFile for each of `names` that an earlier run
// left in the folder `folderFd` holds when it was killed between creating one and renaming it:
// regular files of the user's own named exactly "." + name + ".sorvinta-tmp-" + six of 0-9 A-Z
// a-z. Nothing else is ever removed (a user's ".list.csv.old" or "muini.dat~" stays, and so do
// leftovers of older namings). Only while no other process can be replacing these files (the
// program runs once). Returns how many went.
int removeReplaceLeftovers(int folderFd, std::initializer_list<const char*> names);

// True if a folder entry of this name could be such a leftover (its name alone), so that a
// caller that has the folder's listing already calls removeReplaceLeftovers only then.
bool isReplaceLeftoverName(const QByteArray& entry, std::initializer_list<const char*> names);

}  // namespace sorvinta
