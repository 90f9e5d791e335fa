// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/player.h"

#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "library/folder_handle.h"
#include "library/library_scan.h"
#include "library/passed_over_music.h"
#include "notices/user_notices.h"
#include "playback/passed_over_look.h"
#include "playback/send_command.h"
#include "playback/serving_events.h"
#include "playback/settings_file.h"
#include "playback/shutdown_save.h"
#include "playback/start_up_folder.h"
#include "window/main_window.h"
#include "window/print_surface.h"

namespace sorvinta {

namespace {

// Says why the library is empty: where the scan looked, and what music it passed over by its
// rules (a bounded look, run only when the scan found nothing).
void tellWhyLibraryIsEmpty(UserNotices& notices, const QByteArray& musicFolder, int folderFd) {
    NoticeDetails details =
        passedOverDetails(musicFolder, lookForPassedOverMusic(pathThroughHandle(folderFd)));
    QStringList japanese{QStringLiteral(
        "このフォルダのすぐ下のフォルダ（1 階層だけ）で、名前が wav, wma, mp3, mp2, mid, midi "
        "で終わるファイル（大文字と小文字は区別します）を探しました。")};
    QStringList english{QStringLiteral(
        "looked for names ending in wav, wma, mp3, mp2, mid or midi (exact case) in the folders "
        "directly inside it, one level deep")};
    if (!details.extra.isEmpty()) japanese << details.extra;
    if (!details.englishExtra.isEmpty()) english << details.englishExtra;
    details.extra = japanese.join(QLatin1Char('\n'));
    details.englishExtra = english.join(QStringLiteral("; "));
    notices.tell(Notice::EmptyLibrary, details);
}

}  // namespace

template <typename Sender, typename Signal>
void Player::on(Sender* sender, Signal signal, void (Player::*handler)()) {
    connect(sender, signal, this, [this, handler] {
        if (!ended_) (this->*handler)();
    });
}

Player::Player(MainWindow& window, SoundPort& port, UserNotices& notices, QByteArray folder,
               RandomSource random, SearchLimits searchLimits, int folderFd)
    : window_(window),
      port_(port),
      notices_(notices),
      ownFolder_(folderFd >= 0      ? FolderHandle()
                 : folder.isEmpty() ? FolderHandle("/")
                                    : FolderHandle(folder)),
      folderFd_(folderFd < 0 ? ownFolder_.fd() : folderFd),
      search_(*this, port_, notices_, *this, std::move(random), searchLimits) {
    musicFolder = std::move(folder);
    endProgram_ = [] { QCoreApplication::exit(0); };
    leaveTheScreen_ = [this] {
        window_.hide();
        QGuiApplication::sync();  // the unmap reaches the display server now
    };
    leaveAtOnce_ = [](int status) {
        std::fflush(nullptr);
        ::_exit(status);
    };
    warn_ = [this](const QString& text) {
        QMessageBox::warning(&window_, QStringLiteral("Sorvinta"), text);
    };

    on(window.monitorTimer, &QTimer::timeout, &Player::tick);
    on(window.nextButton, &QPushButton::clicked, &Player::nextClicked);
    on(window.restartButton, &QPushButton::clicked, &Player::restartClicked);
    on(window.previousButton, &QPushButton::clicked, &Player::previousClicked);
    on(window.pauseButton, &QPushButton::clicked, &Player::pauseClicked);
    on(window.playButton, &QPushButton::clicked, &Player::playClicked);
    on(window.playOrderBox, &QComboBox::editTextChanged, &Player::playOrderEdited);
    on(window.trackBar, &QScrollBar::valueChanged, &Player::trackBarChanged);
    on(window.trackNumberBox, &QLineEdit::textChanged, &Player::trackNumberEdited);
    on(window.randomItem, &QAction::triggered, &Player::randomChosen);
    on(window.sequentialItem, &QAction::triggered, &Player::sequentialChosen);
    on(window.reverseItem, &QAction::triggered, &Player::reverseChosen);
    on(window.exportListItem, &QAction::triggered, &Player::exportListChosen);
    on(&window, &MainWindow::unloadRequested, &Player::shutDown);
}

void Player::startUp() {
    // Step 1, ending a second copy of the program, runs in main() before the window exists.
    PrintSurface& surface = *window_.surface;
    surface.clear();
    surface.setFontSize(18);
    surface.print(QStringLiteral("読み込み中です・・・"));

    window_.monitorTimer->start(100);  // the monitor's ticks start here

    // musicFolder was given at construction: the folder that holds the program file. What start-up
    // reads there (one listing, the leftovers of an interrupted replace, "muini.dat") runs on a
    // worker while this thread serves its events: the ticks keep their pace on a slow share.
    StartUpFolder folder;
    runServingEvents([&] { readStartUpFolder(folderFd_, &folder); });
    if (folder.settingsPresent) {
        // A file that cannot be read as two numbers counts as two empty items.
        playOrder = playOrderOfNumber(folder.settings.first);
        cursor = folder.settings.second;
    } else {
        playOrder = PlayOrder::Random;
    }
    lastChosen = cursor;

    playOrderNames = {QStringLiteral("ランダム"), QStringLiteral("順番"), QStringLiteral("逆順")};
    {
        // Filling the list must not touch the text: an editable QComboBox would otherwise make
        // the first item current and show it.
        QComboBox& combo = *window_.playOrderBox;
        const QString text = combo.currentText();
        const QSignalBlocker blocker(combo);
        for (const QString& name : playOrderNames) combo.addItem(name);
        combo.setEditText(text);
    }
    window_.playOrderBox->setEditText(
        window_.playOrderBox->itemText(orderNumber(playOrder)));  // runs playOrderEdited

    // An ending signal stopped the scan: start-up ends here, nothing is open, and the shutdown
    // that follows saves the play order and the track as they stand.
    if (!scanAtStartUp(folder)) return;

    cursor = clampAtStartUp(cursor, trackCount);
    search_.stepToPlayable();
    showTrack(true);
    sendCommand(port_, "play " + element, true);  // start-up sends no seek
    tellChanges();

    // Whether the close will be able to save the place is told from now on, off the way to the
    // first sound (the forecast writes in the music folder): once the first tick finds the
    // track playing (showDeviceMode), at once when nothing will play, and at the latest
    // kForecastLatest after start-up.
    if (trackCount == 0) {
        afterFirstSound();
    } else {
        QTimer::singleShot(kForecastLatest, this, [this] { afterFirstSound(); });
    }
}

void Player::afterFirstSound() {
    forecast_.start(musicFolder, folderFd_);
}

void Player::shutDown() {
    if (ended_) return;
    ended_ = true;  // no handler of the window runs from here on
    search_.end();
    window_.monitorTimer->stop();
    // The end is seen at once and a next start may begin: the window leaves the screen and the
    // folder's lock goes before anything below can wait on a share that stopped answering.
    if (leaveTheScreen_) leaveTheScreen_();
    if (releaseFolderLock_) releaseFolderLock_();
    emit shutdownBegan();
    sendCommand(port_, "stop " + element, true);
    sendCommand(port_, "close " + element, true);
    saveAtShutdown();
    endProgram_();
}

bool Player::scanAtStartUp(const StartUpFolder& folder) {
    // The scan runs on a worker (its listings a few at a time) while this thread serves its
    // events. An ending signal stops it once kEndGrace has passed since, at the next call to
    // the file system; that is asked from the scan's threads, so the clock and flags are atomic.
    QElapsedTimer clock;  // elapsed() only reads: safe from any thread
    clock.start();
    std::atomic<qint64> signalAt{-1};  // ms on `clock` when a signal was first seen
    std::atomic<bool> stopped{false};
    auto stop = [this, &clock, &signalAt, &stopped] {
        if (stopped) return true;
        if (!endRequested_ || !endRequested_()) return false;
        const qint64 now = clock.elapsed();
        qint64 unset = -1;
        signalAt.compare_exchange_strong(unset, now);
        if (now - signalAt >= kEndGrace.count()) stopped = true;
        return stopped.load();
    };
    ScanResult scan;
    runServingEvents([&] {
        scan = folder.subfolders ? scanLibrary(*folder.subfolders, {}, stop) : ScanResult{};
    });
    tracks = std::move(scan.tracks);
    lastAcceptedName = std::move(scan.lastAcceptedName);
    trackCount = tracks.count();
    search_.reset(trackCount);
    if (trackCount == 0 && !stopped) tellWhyLibraryIsEmpty(notices_, musicFolder, folderFd_);
    // Told once it is known, if it changed.
    if (trackCount > 0 && !stopped) passedOver_.start(musicFolder, pathThroughHandle(folderFd_));
    return !stopped;
}

void Player::saveAtShutdown() {
    // The file is replaced in one step: a failure, or a folder that does not answer, leaves
    // the previous settings whole. The program ends either way, with status 1 and a word.
    const ShutdownSave saved =
        saveSettingsWithin(folderFd_, orderNumber(playOrder), cursor, kSaveLimit);
    if (saved.outcome == ShutdownSave::Outcome::Saved) return;
    exitStatus_ = 1;
    const QString folder = QFile::decodeName(musicFolder);
    if (saved.outcome == ShutdownSave::Outcome::Failed) {
        notices_.tell(Notice::PlaceCannotBeSaved,
                      NoticeDetails{folder, saved.error.number, {}, {}});
        notices_.finish(500);
        return;
    }
    notices_.tell(Notice::FolderDidNotAnswer, NoticeDetails{folder, 0, {}, {}});
    notices_.finish(500);
    // The writer, and maybe the decoder, are stuck on the share: a normal exit would wait for
    // them (the sound device joins its threads), so the program leaves at once.
    leaveAtOnce_(exitStatus_);
}

void Player::tick() {
    ticking_ = true;
    monitor_.tick();
    ticking_ = false;
    if (ended_) return;  // the window closed during the tick
    tellChanges();
    emit ticked();
}

void Player::nextClicked() {
    buttons_.nextClicked();
    tellChanges();
}

void Player::restartClicked() {
    buttons_.restartClicked();
    tellChanges();
}

void Player::previousClicked() {
    buttons_.previousClicked();
    tellChanges();
}

void Player::pauseClicked() {
    buttons_.pauseClicked();
    tellChanges();
}

void Player::playClicked() {
    buttons_.playClicked();
    tellChanges();
}

void Player::tellChanges() {
    const bool trackMoved = element != told_.element || lastChosen != told_.lastChosen;
    const bool stateMoved = playOrder != told_.playOrder || pausedByUser != told_.pausedByUser;
    told_ = {element, lastChosen, playOrder, pausedByUser};
    if (trackMoved) emit trackChanged();
    if (stateMoved) emit playStateChanged();
}

bool Player::yieldToEvents() {
    QCoreApplication::processEvents();
    return !ended_;
}

QString Player::playOrderText() {
    return window_.playOrderBox->currentText();
}

void Player::showDeviceMode(const QByteArray& reply) {
    window_.showTitle(QStringLiteral("Sorvinta") + QString::fromUtf8(reply));
    deviceMode_ = reply;
    if (reply == "playing" && trackCount > 0) afterFirstSound();  // the first sound is there
}

void Player::displayTrack() {
    showTrack();
    // The search that went on by itself, between the ticks, has moved the track; within a tick
    // the changes are told at its end.
    if (!ticking_) tellChanges();
}

void Player::showTrack(bool startUpForm) {
    PrintSurface& surface = *window_.surface;
    surface.clear();
    surface.setFontSize(18);
    surface.print(QFile::decodeName(tracks.entry(cursor)));
    surface.print(QString());
    surface.setFontSize(11);
    surface.print(QStringLiteral("全 %1 曲").arg(trackCount));
    if (startUpForm && trackCount == 0) {
        surface.clear();
        surface.setFontSize(18);
        surface.print(QStringLiteral("演奏できるファイルがありません。"));
    }
    // Track numbers go up to 50000 while the bar starts at 0..32767: the range is widened
    // first, which moves no value, so that setting the value never changes cursor.
    QScrollBar& bar = *window_.trackBar;
    if (cursor > bar.maximum()) bar.setMaximum(cursor);
    bar.setValue(cursor);  // runs trackBarChanged when the value changes
    window_.trackNumberBox->setText(QString::number(cursor));
}

}  // namespace sorvinta
