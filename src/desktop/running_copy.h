// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// How the copy that runs for a music folder is found on the session bus: it owns a bus name
// made from the identity (device and inode) of that folder, the same folder whose lock keeps a
// second copy from starting (single_instance.h). The program running for other folders, copied
// there or linked, has other names.

#include <QString>

namespace sorvinta {

// "org.sorvinta.Sorvinta.Folder_<device>_<inode>" (hexadecimal) for the application folder.
// Empty if the file cannot be looked at.
QString programFileBusName();

// For the second start of a program file whose copy runs: asks that copy, over the session
// bus where there is one, to show, raise and activate its window. Touches nothing else (no
// settings file, no sound device) and prints nothing. Returns the exit code: 0.
int raiseRunningCopy(int& argc, char** argv);

}  // namespace sorvinta
