// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "startup/graphical_session.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstring>
#include <filesystem>

#include "notices/user_notices.h"

namespace sorvinta {

namespace {

QtMessageHandler previous = nullptr;
xcb_connection_t* heldConnection = nullptr;  // the display check's, until Qt has its own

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

// A display on this machine (":0", "unix:0", ":1.0") is asked at once whether it answers: its
// socket is local, so the answer is immediate. A display on another host is taken as it is (a
// host that is down could keep a connection attempt waiting for minutes).
//
// A connection that answered stays open, unused, until Qt has made its own
// (releaseDisplayCheck): an X server with no other client (a bare Xvfb or xinit) resets itself
// when its last client leaves, and Qt's connection, made right after, would meet that reset and
// fail.
bool xDisplayAnswers(const QByteArray& display) {
    if (!display.startsWith(':') && !display.startsWith("unix:")) return true;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.constData(), &screen);
    if (xcb_connection_has_error(connection) == 0) {
        heldConnection = connection;  // kept, see above
        return true;
    }
    xcb_disconnect(connection);
    return false;
}

}  // namespace

void dropRuntimeDirWarning() {
    static const bool installed = [] {
        previous = qInstallMessageHandler(&filter);
        return true;
    }();
    (void)installed;
}

void releaseDisplayCheck() {
    if (heldConnection) xcb_disconnect(heldConnection);
    heldConnection = nullptr;
}

bool graphicalSessionThere(int argc, char** argv) {
    if (platformAskedFor(argc, argv)) return true;  // the user's choice; Qt reports on it
    if (waylandSocketThere()) return true;          // Qt takes it where X does not answer
    const QByteArray display = qgetenv("DISPLAY");
    return !display.isEmpty() && xDisplayAnswers(display);
}

bool haveGraphicalSession(int argc, char** argv, UserNotices& notices) {
    if (graphicalSessionThere(argc, argv)) return true;
    notices.tell(Notice::NoGraphicalSession);
    return false;
}

}  // namespace sorvinta
