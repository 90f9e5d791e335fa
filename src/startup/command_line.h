// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The program's command line: --help and --version answer on standard output and end the
// program before anything else runs (no window, no lock, no file touched). Every other
// argument is ignored. Runs first thing in main(), before any QCoreApplication exists.

#include <optional>

namespace sorvinta {

// The exit code when the command line asked for an answer instead of the player; nothing when
// the player should start.
std::optional<int> answerCommandLine(int argc, char** argv);

}  // namespace sorvinta
