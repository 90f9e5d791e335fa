// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program: one window over the music folders next to the program file.

#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/folder_refusal.h"
#include "desktop/desktop_integration.h"
#include "desktop/desktop_notices.h"
#include "notices/user_notices.h"
#include "playback/device_port.h"
#include "playback/start_up_folder.h"
#include "startup/command_line.h"
#include "startup/desktop_identity.h"
#include "startup/folder_lock.h"
#include "startup/graphical_session.h"
#include "startup/music_folder.h"
#include "startup/program_pages.h"
#include "startup/qt_texts.h"
#include "startup/running_copy.h"
#include "startup/signal_shutdown.h"
#include "startup/window_platform.h"
#include "window/main_window.h"
#include "window/player.h"

namespace {

// How long the end of the program waits for the notification service to take what the
// shutdown told the user.
constexpr int kCloseNoticeLimitMs = 500;

// The player while the event loop runs. Qt ends the program with exit() from the event loop when
// the display server goes away; everything in main() is still alive then, so the atexit handler
// runs the shutdown there, on the UI thread.
sorvinta::Player* running = nullptr;

void shutDownAtExit() {
    if (!running || QThread::currentThread() != running->thread()) return;
    running->setLeaveTheScreen({});  // the display is gone: there is nothing to take off it
    running->shutDown();
}

// Once the shutdown has saved what it must, the teardown (the sound device joins its decoder
// thread, which may be reading from a share that stopped answering) gets this long before the
// process leaves without it.
constexpr std::chrono::seconds kTeardownLimit{2};

void leaveIfTeardownHangs(int status) {
    std::thread([status] {
        std::this_thread::sleep_for(kTeardownLimit);
        std::fflush(nullptr);
        ::_exit(status);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    // The ending signals are caught from here until the process exits: one that comes before
    // the event loop runs is noted for the shutdown after start-up, one that comes during the
    // teardown changes nothing.
    sorvinta::catchEndingSignals();
    // The whole program is read in now, while its folder answers: a close must run even when the
    // share the program file lies on has stopped answering.
    sorvinta::loadProgramPagesInBackground();
    // The music folder is the one that holds the name the program was started by.
    sorvinta::noteStartName(argc > 0 ? argv[0] : nullptr);
    // --help and --version answer and end, before the lock and before any window.
    if (const auto code = sorvinta::answerCommandLine(argc, argv)) return *code;

    sorvinta::dropRuntimeDirWarning();
    // What the program tells the user, once a cause, for the whole run: stderr, and from where
    // the desktop can be reached, its notifications.
    sorvinta::UserNotices notices;
    // The package's own folder, or a folder of the system's: say how to choose a music folder.
    if (const auto why = sorvinta::musicFolderRefusal(); why != sorvinta::FolderRefusal::None)
        return sorvinta::refuseMusicFolder(argc, argv, why, notices);
    // A copy runs for this music folder already: raise its window and end at once, touching
    // nothing else.
    if (!sorvinta::claimFolderLock())
        return sorvinta::raiseRunningCopy(argc, argv, notices, [] {
            return std::make_unique<sorvinta::DesktopNotices>(
                sorvinta::desktopEntryName(sorvinta::musicFolderPath()), sorvinta::kIconName);
        });
    if (!sorvinta::haveGraphicalSession(argc, argv, notices)) return 1;
    // The folder's listing and "muini.dat" are read while the window is made.
    sorvinta::startReadingStartUpFolder(sorvinta::musicFolderFd());

    sorvinta::WindowPlatform platform(argc, argv);
    QApplication app(argc, argv);
    sorvinta::releaseDisplayCheck();  // Qt holds the display now
    platform.applied();
    sorvinta::useJapaneseQtTexts();  // the window's language, whatever the locale
    sorvinta::applyDesktopIdentity(sorvinta::musicFolderPath());
    // What the program cannot do goes to the desktop's notifications too, from start-up on.
    sorvinta::DesktopNotices desktopNotices(sorvinta::desktopEntryName(sorvinta::musicFolderPath()),
                                            sorvinta::kIconName);
    notices.setSink(&desktopNotices);
    // From here on a second start for the folder finds this copy on the bus.
    sorvinta::claimRunningCopyName();
    sorvinta::DevicePort port;
    sorvinta::MainWindow window;
    sorvinta::Player player(window, port, notices, sorvinta::musicFolderPath(), {}, {},
                            sorvinta::musicFolderFd());
    // Every ending is the shutdown of closing the window, once: SIGTERM, SIGINT and SIGHUP
    // (noted during start-up, run once it has returned), and whatever quits the application.
    sorvinta::SignalShutdown signalShutdown([&player] { player.shutDown(); });
    player.setEndRequested(&sorvinta::endingSignalCaught);
    player.setReleaseFolderLock(&sorvinta::releaseFolderLock);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &player,
                     [&player] { player.shutDown(); });
    player.startUp();
    signalShutdown.startUpDone();
    // Media keys and MPRIS, from the end of start-up on.
    sorvinta::DesktopIntegration desktop(player, window, port, sorvinta::programFileBusName());
    window.show();
    running = &player;
    std::atexit(&shutDownAtExit);
    const int code = app.exec();
    running = nullptr;
    notices.finish(kCloseNoticeLimitMs);
    notices.setSink(nullptr);
    const int status = code != 0 ? code : player.exitStatus();
    leaveIfTeardownHangs(status);
    return status;
}
