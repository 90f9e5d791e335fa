// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The application folder: the folder that holds the program file the user started, and the root
// of the music tree. That program file may be a copy of the program or a symbolic link to the
// installed one (/usr/lib/sorvinta/sorvinta): the folder is the one that holds the name it was
// started by, not the one the link points to, so one installed program plays every folder that
// links to it. Main thread.

#include <QByteArray>

namespace sorvinta {

// Notes the name the program was started by (argv[0]). Call first in main(), before anything asks
// for the folder. Without it, or when that name does not lead to the running program's own file
// (a caller may pass any argv[0]), the folder is that of the program file itself.
void noteStartName(const char* argv0);

// The path of the program file as it was started (absolute; a symbolic link is not followed), or
// the running program file's own path.
QByteArray programPath();

// The folder's path as the bytes the file system holds (it need not be UTF-8), with every
// symbolic link in it resolved and without a trailing "/"; empty only for the root folder.
QByteArray applicationFolder();

}  // namespace sorvinta
