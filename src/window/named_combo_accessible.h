// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Qt's own accessible combo box gives screen readers on Linux its current text as its name
// ("ランダム"), leaving the name to a label; the window has no labels. This one gives the
// accessible name as the name and the text as the value. UI thread.

class QComboBox;

namespace sorvinta {

// Makes `combo` speak its accessibleName; call right after creating it, before anything asks
// for its accessible interface (Qt keeps the first one it made).
void speakComboByName(QComboBox* combo);

}  // namespace sorvinta
