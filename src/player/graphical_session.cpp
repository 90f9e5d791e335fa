// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "player/graphical_session.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstring>
#include <filesystem>

#include "playback/user_notices.h"

namespace sorvinta {

namespace {

QtMessageHandler previous = nullptr;

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (previous) previous(type, context, message);
}

bool platformAskedFor(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

bool waylandSocketThere() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return false;
    std::error_code ec;
    return std::filesystem::is_socket(std::filesystem::path(runtime.toStdString()) / "wayland-0",
                                      ec);
}

}  // namespace

void dropRuntimeDirWarning() {
    static const bool installed = [] {
        previous = qInstallMessageHandler(&filter);
        return true;
    }();
    (void)installed;
}

bool haveGraphicalSession(int argc, char** argv) {
    if (platformAskedFor(argc, argv)) return true;  // the user's choice; Qt reports on it
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || waylandSocketThere()) return true;
    tellUser(Notice::NoGraphicalSession);
    return false;
}

}  // namespace sorvinta
