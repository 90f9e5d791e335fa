// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the user was last told of the music passed over in a library that plays, per music
// folder, so that it is told once and again only when it changes. Kept in the user's state
// folder, $XDG_STATE_HOME/sorvinta/ (an absolute XDG_STATE_HOME, else ~/.local/state/sorvinta/),
// never in the music folder: one small file per folder, "passed-over-<key>" (<key>: the first
// 16 hex digits of the SHA-256 of the folder's path, as for the folder's desktop entry), holding
// the counts and the folder's path. Any thread; one caller at a time per folder.

#include <QByteArray>
#include <QString>

#include "library/passed_over_music.h"

namespace sorvinta {

// The file that remembers `folder`'s counts (empty when there is no home to put it in).
QString passedOverMemoryFile(const QByteArray& folder);

// True when `found` holds something passed over and differs from what was last told for
// `folder`; it is then remembered as told. Where nothing is passed over any more the memory is
// forgotten, so that music passed over again later is told again. A memory that cannot be
// written costs nothing but the telling again at the next start.
bool passedOverToBeTold(const QByteArray& folder, const PassedOverMusic& found);

}  // namespace sorvinta
