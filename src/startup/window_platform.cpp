// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "startup/window_platform.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstring>

namespace sorvinta {

WindowPlatform::WindowPlatform(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;  // the user's choice
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;  // no X server: Qt's own choice
    // X first; should the X server refuse the connection, the compositor still takes the window.
    set_ = qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb;wayland"));
}

void WindowPlatform::applied() {
    if (set_) qunsetenv("QT_QPA_PLATFORM");
    set_ = false;
}

}  // namespace sorvinta
