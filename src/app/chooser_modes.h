// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The modes of sorvinta-choose-folder that sorvinta-add-to-desktop uses besides the chooser:
//   --count-music FOLDER  prints what the player would find in FOLDER, by the library scan's own
//                         rules, as one line "TRACKS DEEPER OTHER_CASE IN_FOLDER COMPLETE": the
//                         tracks the scan takes, and when there are none the music it passes
//                         over (the counts of the empty-library notice; COMPLETE is 0 when that
//                         look ran out of its budget). Needs no display.
//   --tell TEXT           shows TEXT in a message box (what went wrong after the chooser).

#include <optional>

namespace sorvinta {

// Runs the mode that argv names and returns its exit status, or nothing when argv names none.
std::optional<int> runChooserMode(int argc, char** argv);

}  // namespace sorvinta
