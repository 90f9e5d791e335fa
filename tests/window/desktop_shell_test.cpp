// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the desktop sees of the player: the spoken names of the controls and the keyboard's way
// through them, the window's icon at every size, the launcher's name, and the signals that end
// the program through its shutdown, and the lock that keeps a second copy from starting.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <cerrno>
#include <csignal>

#include "startup/desktop_identity.h"
#include "startup/folder_lock.h"
#include "startup/music_folder.h"
#include "startup/signal_shutdown.h"
#include "window/main_window.h"

namespace sorvinta::testing {
namespace {

TEST(Window, EveryControlHasASpokenNameAndTheTabKeyReachesThemAll) {
    MainWindow w;
    // In tab order.
    const struct {
        QWidget* control;
        QString name;
        QAccessible::Role role;
    } controls[] = {
        {w.playOrderBox, QStringLiteral("再生順"), QAccessible::ComboBox},
        {w.nextButton, QStringLiteral("次の曲"), QAccessible::Button},
        {w.restartButton, QStringLiteral("曲の最初から"), QAccessible::Button},
        {w.previousButton, QStringLiteral("前の曲"), QAccessible::Button},
        {w.pauseButton, QStringLiteral("一時停止"), QAccessible::Button},
        {w.playButton, QStringLiteral("再生"), QAccessible::Button},
        {w.trackBar, QStringLiteral("曲番号の選択"), QAccessible::ScrollBar},
        {w.trackNumberBox, QStringLiteral("曲番号"), QAccessible::EditableText},
    };
    QStringList descriptions;
    for (const auto& c : controls) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        // What a screen reader is told.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name).toStdString(), c.name.toStdString());
        EXPECT_EQ(spoken->role(), c.role);
        const QString description = spoken->text(QAccessible::Description);
        EXPECT_FALSE(description.isEmpty());
        EXPECT_FALSE(descriptions.contains(description));
        descriptions << description;
    }

    // The combo box's text is its value.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.playOrderBox)->text(QAccessible::Value),
              QStringLiteral("Combo1"));

    // Tab from the combo box visits the eight controls in order and comes back to it.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.playOrderBox->setFocus();
    for (size_t i = 1; i <= std::size(controls); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* expected = controls[i % std::size(controls)].control;
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused == expected || focused->parentWidget() == expected)
            << "after " << i << " tabs: " << focused->metaObject()->className() << " "
            << focused->objectName().toStdString();
    }
}

TEST(Window, TheIconIsDrawnSharpAtEverySize) {
    const QIcon icon = MainWindow().windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 20, 32, 48, 100, 256}) {
        SCOPED_TRACE(size);
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));    // drawn at the size, not scaled
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // round: the corners are clear
        // The blue plate below the note, left of the head.
        const QColor plate = image.pixelColor(size * 4 / 32, size / 2);
        EXPECT_EQ(plate.alpha(), 255);
        EXPECT_EQ(plate.name().toStdString(), "#2a5db0");
        // The stem is white (from 32 pixels on it is at least a pixel wide).
        if (size >= 32) {
            EXPECT_EQ(image.pixelColor(size * 31 / 64, size * 14 / 32).name().toStdString(),
                      "#ffffff");
        }
    }
    // The window system is offered the sizes up to 256 pixels.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
}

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

// Runs the event loop until `done` or a few seconds have passed.
bool processUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) QTest::qWait(10);
    return done();
}

TEST(SignalShutdown, EachSignalRunsTheShutdownOnceStartUpHasReturned) {
    for (int signal : SignalShutdown::kSignals) {
        SCOPED_TRACE(signal);
        int runs = 0;
        {
            SignalShutdown shutdown([&runs] { ++runs; });
            EXPECT_TRUE(shutdown.handles(signal));
            // During start-up the signal is only noted, even while events are served.
            ASSERT_EQ(::raise(signal), 0);
            QTest::qWait(100);
            EXPECT_EQ(runs, 0);
            shutdown.startUpDone();
            EXPECT_EQ(runs, 0);  // not inside start-up's last step: from the event loop
            EXPECT_TRUE(processUntil([&runs] { return runs > 0; }));
            // A second signal while or after shutting down changes nothing.
            ASSERT_EQ(::raise(signal), 0);
            QTest::qWait(100);
            EXPECT_EQ(runs, 1);
        }
        // The handler stays until the process exits: a signal during the teardown is only
        // noted, and the process is still here to say so.
        EXPECT_TRUE(SignalShutdown([] {}).handles(signal));
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_TRUE(endingSignalCaught());
    }
    // After start-up the shutdown runs at the first signal.
    int runs = 0;
    SignalShutdown shutdown([&runs] { ++runs; });
    shutdown.startUpDone();
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(processUntil([&runs] { return runs > 0; }));
}

TEST(SignalShutdown, ASignalIgnoredAtStartStaysIgnored) {
    std::signal(SIGHUP, SIG_IGN);
    int runs = 0;
    {
        SignalShutdown shutdown([&runs] { ++runs; });
        shutdown.startUpDone();
        EXPECT_FALSE(shutdown.handles(SIGHUP));
        EXPECT_TRUE(shutdown.handles(SIGTERM));
        ASSERT_EQ(::raise(SIGHUP), 0);
        QTest::qWait(100);
        EXPECT_EQ(runs, 0);
    }
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    std::signal(SIGHUP, SIG_DFL);
}

// True if a claim of the music folder's lock through a descriptor of its own, as a second
// start of the program makes, is refused.
bool lockRefusedToASecondStart() {
    const QByteArray folder = musicFolderPath();
    const int fd = ::open(folder.isEmpty() ? "/" : folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool refused = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return refused;
}

// The lock on the music folder (here the test program's) is the process's own: a second
// claim is refused while it lives, and a child forked without an exec, as a library's helper that
// hangs before its exec, holds no descriptor on the folder, so it cannot keep the lock alive
// after the program has ended.
TEST(SingleInstance, TheLockStaysWithTheProcessAndNotItsForkedChildren) {
    ASSERT_TRUE(claimFolderLock());
    EXPECT_TRUE(lockRefusedToASecondStart()) << "a second claim of a held lock";

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // only async-signal-safe calls here
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // the child is past its fork()
    ::close(ready[0]);

    const QString folder = QFile::decodeName(musicFolderPath());
    QStringList held;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(child);
    const auto all = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& fd : QDir(fds).entryInfoList(all))
        if (fd.symLinkTarget() == folder) held << fd.fileName();
    EXPECT_TRUE(held.isEmpty()) << "the child holds the application folder as fd "
                                << held.join(' ').toStdString();
    EXPECT_TRUE(lockRefusedToASecondStart()) << "the lock went with the child's close";

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace sorvinta::testing
