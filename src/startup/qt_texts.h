// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Qt's own texts (the folder chooser's labels and buttons, a text field's context menu) in the
// window's language, Japanese, whatever the user's locale says: Qt's Japanese translation from
// Qt's translations folder (qtbase_ja.qm; Debian's qt6-translations-l10n). Where it is missing
// they stay English. UI thread, once the application object exists.

namespace sorvinta {

// Installs the translation for the rest of the run. False when it could not be loaded.
bool useJapaneseQtTexts();

}  // namespace sorvinta
