// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The application folder: the folder that holds the running program file, and the root of the
// music tree. Main thread.

#include <QByteArray>

namespace sorvinta {

// The folder's path as the bytes the file system holds (it need not be UTF-8), without a
// trailing "/"; empty only for a program file in the root folder.
QByteArray applicationFolder();

}  // namespace sorvinta
