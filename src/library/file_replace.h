// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Replaces a file of the application folder in one step: the new bytes go into a fresh hidden
// file beside it, which is then renamed over the old one, so the old file stays whole until the
// new one is complete, whatever fails on the way. Paths are bytes (names need not be UTF-8).
// No fsync: the rename protects against the program's own failures, and a sync to a slow disk
// would hold up the window's thread. Any thread.

#include <QByteArray>
#include <initializer_list>
#include <string>

namespace sorvinta {

enum class WhenFolderIsReadOnly {
    Fail,          // nothing is written
    WriteInPlace,  // an existing file that is itself writable is rewritten where it stands
};

// Writes `bytes` as folder + "/" + name. False if it could not, with the system's reason in
// `error` (and its number in errno).
bool replaceFile(const QByteArray& folder, const char* name, const QByteArray& bytes,
                 std::string& error, WhenFolderIsReadOnly readOnly = WhenFolderIsReadOnly::Fail);

// replaceFile, giving 0 or the errno of what failed.
int replaceFileErrno(const QByteArray& folder, const char* name, const QByteArray& bytes,
                     WhenFolderIsReadOnly readOnly = WhenFolderIsReadOnly::Fail);

// Foretells whether replaceFile(folder, name, <`size` bytes>, readOnly) would succeed now,
// without touching the file: it creates one temporary file of its own the way replaceFile does,
// writes `size` bytes into it (so a full disk or quota shows) and removes it; where the folder
// takes no new file and readOnly is WriteInPlace, it checks that the file itself opens for
// writing. Gives 0 or the errno replaceFile would meet.
int predictReplaceFailure(const QByteArray& folder, const char* name, qsizetype size,
                          WhenFolderIsReadOnly readOnly = WhenFolderIsReadOnly::Fail);

// Removes the hidden temporary files of replaceFile for each of `names` that an earlier run
// left in `folder` when it was killed between creating one and renaming it: regular files of
// the user's own named exactly "." + name + ".sorvinta-tmp-" + six of 0-9 A-Z a-z. Nothing
// else is ever removed (a user's ".list.csv.old" or "muini.dat~" stays, and so do leftovers of
// older namings). Only while no other process can be replacing these files (the program runs
// once). Returns how many went.
int removeReplaceLeftovers(const QByteArray& folder, std::initializer_list<const char*> names);

}  // namespace sorvinta
