// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "player/player.h"

#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "library/file_replace.h"
#include "library/library_scan.h"
#include "playback/send_mci.h"
#include "playback/user_notices.h"
#include "player/main_window.h"
#include "player/print_surface.h"
#include "player/settings_file.h"
#include "player/shutdown_save.h"

namespace sorvinta {

template <typename Sender, typename Signal>
void Player::on(Sender* sender, Signal signal, void (Player::*handler)()) {
    connect(sender, signal, this, [this, handler] {
        if (!ended_) (this->*handler)();
    });
}

Player::Player(MainWindow& window, MciPort& port, QByteArray appFolder, RandomSource random)
    : window_(window), port_(port), random_(std::move(random)) {
    Pare = std::move(appFolder);
    if (!random_) {
        // 24 random bits scaled into [0, 1): never 1.
        random_ = [this] { return float(generator_() >> 8) * (1.0f / 16777216.0f); };
    }
    endProgram_ = [] { QCoreApplication::exit(0); };
    leaveAtOnce_ = [](int status) {
        std::fflush(nullptr);
        ::_exit(status);
    };
    warn_ = [this](const QString& text) {
        QMessageBox::warning(&window_, QStringLiteral("Sorvinta"), text);
    };

    on(window.Timer1, &QTimer::timeout, &Player::Timer1_Timer);
    on(window.Command1, &QPushButton::clicked, &Player::Command1_Click);
    on(window.Command2, &QPushButton::clicked, &Player::Command2_Click);
    on(window.Command3, &QPushButton::clicked, &Player::Command3_Click);
    on(window.Command4, &QPushButton::clicked, &Player::Command4_Click);
    on(window.Command5, &QPushButton::clicked, &Player::Command5_Click);
    on(window.Combo1, &QComboBox::editTextChanged, &Player::Combo1_Change);
    on(window.HScroll1, &QScrollBar::valueChanged, &Player::HScroll1_Change);
    on(window.Text1, &QLineEdit::textChanged, &Player::Text1_Change);
    on(window.ra, &QAction::triggered, &Player::ra_Click);
    on(window.jun, &QAction::triggered, &Player::jun_Click);
    on(window.gya, &QAction::triggered, &Player::gya_Click);
    on(window.lis, &QAction::triggered, &Player::lis_Click);
    on(&window, &MainWindow::unloadRequested, &Player::Form_Unload);
}

void Player::Form_Load() {
    // Step 1, ending a second copy of the program, runs in main() before the window exists.
    PrintSurface& surface = *window_.surface;
    surface.Cls();
    surface.setFontSize(18);
    surface.Print(QStringLiteral("読み込み中です・・・"));

    window_.Timer1->start(100);  // the monitor's ticks start here

    // Pare was given at construction: the folder that holds the program file. A run killed
    // while it replaced the settings or the list leaves a hidden temporary file; none is being
    // written now (the program runs once), so any there is a leftover.
    removeReplaceLeftovers(Pare, {"muini.dat", "list.csv"});
    if (settingsFilePresent(Pare)) {
        // A file that cannot be read as two numbers counts as two empty items.
        const SettingsItems saved = readSettingsFile(Pare);
        a1 = saved.first;
        a2 = saved.second;
        if (a1 < kRandomOrder) a1 = kRandomOrder;
        if (a1 > kReverseOrder) a1 = kReverseOrder;
    } else {
        a1 = kRandomOrder;
    }
    a3 = a2;

    ModeName = {QStringLiteral("ランダム"), QStringLiteral("順番"), QStringLiteral("逆順")};
    {
        // Filling the list must not touch the text: an editable QComboBox would otherwise make
        // the first item current and show it.
        QComboBox& combo = *window_.Combo1;
        const QString text = combo.currentText();
        const QSignalBlocker blocker(combo);
        for (const QString& name : ModeName) combo.addItem(name);
        combo.setEditText(text);
    }
    window_.Combo1->setEditText(window_.Combo1->itemText(a1));  // runs Combo1_Change

    // An ending signal stopped the scan: start-up ends here, nothing is open, and the shutdown
    // that follows saves the play order and the track as they stand.
    if (!scanAtStartUp()) return;

    // Saturating pre-clamp.
    if (a2 > nmax) a2 = nmax;
    if (a2 < 1) a2 = 1;
    StepAndOpenPlayable();
    ShowTrack(true);
    SendMci(port_, "play " + SoundFile, true);
}

void Player::Form_Unload() {
    if (ended_) return;
    ended_ = true;  // no handler of the window runs from here on
    window_.Timer1->stop();
    SendMci(port_, "stop " + SoundFile, true);
    SendMci(port_, "close " + SoundFile, true);
    saveAtShutdown();
    endProgram_();
}

bool Player::scanAtStartUp() {
    // The scan yields after every file; pending events are served at most every 10 ms, so a
    // large library scans at full speed while the ticks still come. An ending signal stops it
    // once kEndGrace has passed since, at the next call to the file system.
    QElapsedTimer sinceYield;
    sinceYield.start();
    QElapsedTimer sinceSignal;  // invalid until a signal is seen
    bool stopped = false;
    auto stop = [this, &sinceSignal, &stopped] {
        if (!endRequested_ || !endRequested_()) return false;
        if (!sinceSignal.isValid()) sinceSignal.start();
        stopped = stopped || sinceSignal.elapsed() >= kEndGrace.count();
        return stopped;
    };
    ScanResult scan = scanLibrary(
        Pare,
        [&sinceYield] {
            if (sinceYield.elapsed() < 10) return;
            QCoreApplication::processEvents();
            sinceYield.restart();
        },
        stop);
    FileList = std::move(scan.tracks);
    ob = std::move(scan.ob);
    nmax = FileList.count();
    failed_.reset(nmax);
    return !stopped;
}

void Player::saveAtShutdown() {
    // The file is replaced in one step: a failure, or a folder that does not answer, leaves
    // the previous settings whole. The program ends either way, with status 1 and a word.
    const ShutdownSave saved = saveSettingsWithin(Pare, a1, a2, kSaveLimit);
    if (saved.outcome == ShutdownSave::Outcome::Saved) return;
    exitStatus_ = 1;
    const QString folder = QFile::decodeName(Pare);
    if (saved.outcome == ShutdownSave::Outcome::Failed) {
        tellUser(Notice::PlaceCannotBeSaved, NoticeDetails{folder, saved.error, {}, {}});
        finishUserNotices(500);
        return;
    }
    tellUser(Notice::FolderDidNotAnswer, NoticeDetails{folder, 0, {}, {}});
    finishUserNotices(500);
    // The writer, and maybe the decoder, are stuck on the share: a normal exit would wait for
    // them (the sound device joins its threads), so the program leaves at once.
    leaveAtOnce_(exitStatus_);
}

void Player::StepTrack() {
    generator_.seed(
        std::uint32_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    if (a1 == kRandomOrder && b2 == 0) a2 = int(std::floor(double(random_()) * nmax)) + 1;
    if (a1 == kRandomOrder && b2 == 1) {
        a2 = a3;
        b2 = 0;
    }
    if (a1 == kSequentialOrder) a2 = a2 + 1;
    if (a1 == kReverseOrder) a2 = a2 - 1;
    if (a2 > nmax) a2 = 1;
    if (a2 < 1) a2 = nmax;
    a3 = a2;
}

bool Player::OpenTrack() {
    // Track numbers outside 1..nmax name the application folder itself, which never opens.
    SoundFile = '"' + FileList.path(Pare, a2) + '"';
    int code = 0;
    SendMci(port_, "Open " + SoundFile, false, &code);
    openUnconfirmed_ = code == 0;
    openedTrack_ = a2;
    return code == 0;
}

void Player::passOverFailed() {
    if (!failed_.failed(a2) || failed_.usable() == 0) return;
    if (a1 == kRandomOrder)
        a2 = failed_.nthUsable(int(std::floor(double(random_()) * failed_.usable())) + 1);
    else
        a2 = failed_.nextUsable(a2, a1 == kReverseOrder ? -1 : 1);
    a3 = a2;
}

bool Player::StepAndOpenPlayable() {
    // A track that does not open is remembered for the run and passed over at once, in play
    // order; so every track is tried once before nothing more is tried. The tries stop at the
    // budget and go on once pending events have run, so that the window stays responsive
    // however many tracks fail.
    QElapsedTimer spent;
    spent.start();
    for (int opens = 1;; ++opens) {
        StepTrack();
        passOverFailed();
        if (nmax >= 1 && failed_.usable() == 0) break;  // every track has failed: nothing plays
        if (OpenTrack()) {
            seeking_ = false;
            return true;
        }
        if (nmax < 1) {  // the empty library: nothing to look for
            seeking_ = false;
            return false;
        }
        failed_.markFailed(a2, FileList.path(Pare, a2));
        if (failed_.usable() == 0) break;
        if (spent.elapsed() >= openBudget_.count() || (maxOpens_ > 0 && opens >= maxOpens_)) {
            // Out of budget: pending events run first, then the tries go on. Not from a zero
            // timer: the event loop must come to rest between the slices, which is where the
            // window system's requests go out (a window shown or repainted meanwhile would
            // otherwise not appear until the whole pass is over).
            if (goOnAtOnce_ && !goOnQueued_) {
                goOnQueued_ = true;
                QTimer::singleShot(kSeekPause, Qt::PreciseTimer, this, [this] {
                    goOnQueued_ = false;
                    if (!ended_ && seeking_) goOnSeeking();
                });
            }
            break;
        }
    }
    seeking_ = true;
    return false;
}

bool Player::yieldToEvents() {
    QCoreApplication::processEvents();
    return !ended_;
}

QString Player::playOrderText() {
    return window_.Combo1->currentText();
}

void Player::showDeviceMode(const QByteArray& reply) {
    window_.setWindowTitle(QStringLiteral("Sorvinta") + QString::fromUtf8(reply));
    DeviceMode = reply;
}

void Player::noteBackgroundOpen() {
    if (!openUnconfirmed_) return;
    if (DeviceMode == "not ready") return;
    openUnconfirmed_ = false;
    // The element answers: it opened. No answer: the open failed after "Open" had returned.
    if (!DeviceMode.isEmpty() || openedTrack_ < 1 || openedTrack_ > nmax) return;
    failed_.markFailed(openedTrack_, FileList.path(Pare, openedTrack_));
    seeking_ = true;
}

bool Player::recheckAndSeek() {
    noteBackgroundOpen();
    // The slow round over the tracks that failed: one whose file changed is tried again when
    // the play order comes to it.
    failed_.recheck(kRecheckVisits, kRecheckStats,
                    [this](int track) { return FileList.path(Pare, track); });
    if (!seeking_) return false;
    goOnSeeking();
    return true;
}

// No track is open because the last advance (or start-up) has not yet found one that opens.
// Unless paused, or every track still fails as before, the next bounded tries go on from the
// cursor, as an advance does: a button's move of a2 or b2 meanwhile is honoured. Runs from a
// tick, and from the event loop right after a step that ran out of budget.
void Player::goOnSeeking() {
    if (b1 != 0 || failed_.usable() == 0) return;
    if (a2 > nmax) a2 = 1;
    if (a2 < 1) a2 = nmax;
    const bool opened = StepAndOpenPlayable();
    ShowTrack();
    if (!opened) return;
    SendMci(port_, "seek " + SoundFile + " to start", true);
    SendMci(port_, "play " + SoundFile, true);
}

void Player::ShowTrack(bool startUpForm) {
    PrintSurface& surface = *window_.surface;
    surface.Cls();
    surface.setFontSize(18);
    surface.Print(QFile::decodeName(FileList.entry(a2)));
    surface.Print(QString());
    surface.setFontSize(11);
    surface.Print(QStringLiteral("全 %1 曲").arg(nmax));
    if (startUpForm && nmax == 0) {
        surface.Cls();
        surface.setFontSize(18);
        surface.Print(QStringLiteral("演奏できるファイルがありません。"));
    }
    // Track numbers go up to 50000 while the bar starts at 0..32767: the range is widened
    // first, which moves no value, so that setting the value never changes a2.
    QScrollBar& bar = *window_.HScroll1;
    if (a2 > bar.maximum()) bar.setMaximum(a2);
    bar.setValue(a2);  // runs HScroll1_Change when the value changes
    window_.Text1->setText(QString::number(a2));
}

}  // namespace sorvinta
