// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The name the desktop knows the program by: its launcher's entry, one per music folder.

#include "startup/desktop_identity.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

namespace sorvinta::testing {
namespace {

TEST(DesktopIdentity, TheLauncherIsNamedAfterTheFolderItPlays) {
    // "sorvinta-" + the first 16 hex digits of the SHA-256 of the folder's bytes, as
    // scripts/add-to-desktop.sh names the desktop entry (printf %s DIR | sha256sum).
    EXPECT_EQ(desktopEntryName("/home/me/Music"),
              QStringLiteral("sorvinta-") +
                  QCryptographicHash::hash("/home/me/Music", QCryptographicHash::Sha256)
                      .toHex()
                      .left(16));
    EXPECT_EQ(desktopEntryName(""), QStringLiteral("sorvinta-e3b0c44298fc1c14"));
    EXPECT_NE(desktopEntryName("/home/me/Music"), desktopEntryName("/home/me/Music2"));
    EXPECT_EQ(desktopEntryName("/m/\xe9t\xe9").size(), 25);  // any bytes, not only UTF-8
}

}  // namespace
}  // namespace sorvinta::testing
