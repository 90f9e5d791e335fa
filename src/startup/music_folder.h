// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The music folder: the folder that holds the program file the user started, and the root
// of the music tree. That program file may be a copy of the program or a symbolic link to the
// installed one (/usr/lib/sorvinta/sorvinta): the folder is the one that holds the name it was
// started by, not the one the link points to, so one installed program plays every folder that
// links to it.
//
// The folder is fixed once, at the first call that needs it: the start name is resolved once and
// the folder opened once as a directory descriptor, kept for the whole run. The lock, the
// desktop identity, the scan, the settings, the list and their clean-up all go through that
// descriptor, so a link changed, a folder renamed or a share mounted or unmounted later cannot
// split them. Main thread.

#include <QByteArray>

namespace sorvinta {

// Notes the name the program was started by (argv[0]). Call first in main(), before anything asks
// for the folder (a folder fixed before is let go). Without it, or when that name does not lead
// to the running program's own file (a caller may pass any argv[0]), or is empty or under /proc,
// the folder is that of the program file itself.
void noteStartName(const char* argv0);

// The path of the program file as it was started (absolute; a symbolic link is not followed), or
// the running program file's own path.
QByteArray programPath();

// The folder's path as the bytes the file system holds (it need not be UTF-8), with every
// symbolic link in it resolved and without a trailing "/"; empty only for the root folder. The
// path of the folder the descriptor holds, as it was when it was opened.
QByteArray musicFolderPath();

// The folder's descriptor (library/folder_handle.h), open for the rest of the run; -1 if the
// folder could not be opened.
int musicFolderFd();

// Why a folder is not taken as a music folder.
enum class FolderRefusal {
    None,           // it is a music folder
    PackageFolder,  // the installed program's own folder (the package's)
    SystemFolder,   // a folder of the system's: owned by root and not writable by the user
                    // (a read-only file system aside, which denies every user alike)
};

// Judges the folder `folderFd` holds; `packageFolder` is the installed program's folder.
FolderRefusal judgeMusicFolder(int folderFd, const QByteArray& packageFolder);

// The judgement of the music folder, against the folder this build installs the program
// into.
FolderRefusal musicFolderRefusal();

}  // namespace sorvinta
