// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "player/player.h"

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
#include "playback/send_mci.h"
#include "playback/user_notices.h"
#include "player/main_window.h"
#include "player/passed_over_notice.h"
#include "player/print_surface.h"
#include "player/serving_events.h"
#include "player/settings_file.h"
#include "player/shutdown_save.h"
#include "player/single_instance.h"
#include "player/start_up_folder.h"

namespace sorvinta {

namespace {

// Says why the library is empty: where the scan looked, and what music it passed over by its
// rules (a bounded look, run only when the scan found nothing).
void tellWhyLibraryIsEmpty(const QByteArray& appFolder, int folderFd) {
    NoticeDetails details =
        passedOverDetails(appFolder, lookForPassedOverMusic(pathThroughHandle(folderFd)));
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
    tellUser(Notice::EmptyLibrary, details);
}

}  // namespace

template <typename Sender, typename Signal>
void Player::on(Sender* sender, Signal signal, void (Player::*handler)()) {
    connect(sender, signal, this, [this, handler] {
        if (!ended_) (this->*handler)();
    });
}

namespace {

// 24 random bits scaled into [0, 1): never 1.
float drawFrom(std::mt19937& generator) {
    return float(generator() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

Player::Player(MainWindow& window, MciPort& port, QByteArray appFolder, RandomSource random,
               SearchLimits searchLimits, int folderFd)
    : window_(window),
      port_(port),
      ownFolder_(folderFd >= 0         ? FolderHandle()
                 : appFolder.isEmpty() ? FolderHandle("/")
                                       : FolderHandle(appFolder)),
      folderFd_(folderFd < 0 ? ownFolder_.fd() : folderFd),
      random_(random ? std::move(random) : RandomSource([this] { return drawFrom(generator_); })),
      search_(
          *this, port_,
          SearchSteps{
              [this] { StepTrack(); }, [this](QString& reason) { return OpenTrack(&reason); },
              [this] { ShowTrack(); }, [this] { return ended_; }, [this] { return DeviceMode; }},
          [this] { return random_(); }, searchLimits) {
    Pare = std::move(appFolder);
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

    // Pare was given at construction: the folder that holds the program file. What start-up
    // reads there (one listing, the leftovers of an interrupted replace, "muini.dat") runs on a
    // worker while this thread serves its events: the ticks keep their pace on a slow share.
    StartUpFolder folder;
    runServingEvents([&] { readStartUpFolder(folderFd_, &folder); });
    if (folder.settingsPresent) {
        // A file that cannot be read as two numbers counts as two empty items.
        a1 = folder.settings.first;
        a2 = folder.settings.second;
        if (a1 < kFirstPlayOrder) a1 = kFirstPlayOrder;
        if (a1 > kLastPlayOrder) a1 = kLastPlayOrder;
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
    if (!scanAtStartUp(folder)) return;

    a2 = clampAtStartUp(a2, nmax);
    search_.stepToPlayable();
    ShowTrack(true);
    SendMci(port_, "play " + SoundFile, true);

    // Whether the close will be able to save the place is told from now on, off the way to the
    // first sound (the forecast writes in the music folder): once the first tick finds the
    // track playing (showDeviceMode), at once when nothing will play, and at the latest
    // kForecastLatest after start-up.
    if (nmax == 0) {
        afterFirstSound();
    } else {
        QTimer::singleShot(kForecastLatest, this, [this] { afterFirstSound(); });
    }
}

void Player::afterFirstSound() {
    forecast_.start(Pare, folderFd_);
}

void Player::Form_Unload() {
    if (ended_) return;
    ended_ = true;  // no handler of the window runs from here on
    window_.Timer1->stop();
    // The end is seen at once and a next start may begin: the window leaves the screen and the
    // folder's lock goes before anything below can wait on a share that stopped answering.
    if (leaveTheScreen_) leaveTheScreen_();
    releaseSingleInstance();
    emit shutdownBegan();
    SendMci(port_, "stop " + SoundFile, true);
    SendMci(port_, "close " + SoundFile, true);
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
    runServingEvents([&] { scan = scanLibrary(folderFd_, folder.top, {}, stop); });
    FileList = std::move(scan.tracks);
    ob = std::move(scan.ob);
    nmax = FileList.count();
    search_.reset(nmax);
    if (nmax == 0 && !stopped) tellWhyLibraryIsEmpty(Pare, folderFd_);
    // Told once it is known, if it changed.
    if (nmax > 0 && !stopped) passedOver_.start(Pare, pathThroughHandle(folderFd_));
    return !stopped;
}

void Player::saveAtShutdown() {
    // The file is replaced in one step: a failure, or a folder that does not answer, leaves
    // the previous settings whole. The program ends either way, with status 1 and a word.
    const ShutdownSave saved = saveSettingsWithin(folderFd_, a1, a2, kSaveLimit);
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
    const Step step = stepTrack(a1, a2, a3, b2, nmax, random_);
    a2 = step.a2;
    b2 = step.b2;
    a3 = a2;
}

bool Player::OpenTrack(QString* reason) {
    // Track numbers outside 1..nmax name the application folder itself, which never opens.
    SoundFile = '"' + FileList.path(Pare, a2) + '"';
    int code = 0;
    QByteArray error;
    SendMci(port_, "Open " + SoundFile, false, &code, &error);
    if (code != 0 && reason) *reason = QString::fromUtf8(error);
    if (code == 0) hintNextTrack();
    return code == 0;
}

void Player::hintNextTrack() {
    // In sequential and reverse order the next track is known now, so the sound layer may open
    // it ahead (a slow share then costs no silence at the change); random order knows nothing.
    if (a1 == kRandomOrder || a2 < 1 || a2 > nmax) return;
    const int next = stepTrack(a1, a2, a3, 0, nmax, random_).a2;
    if (next != a2) port_.prepareNext(FileList.path(Pare, next));
}

bool Player::yieldToEvents() {
    QCoreApplication::processEvents();
    return !ended_;
}

QString Player::playOrderText() {
    return window_.Combo1->currentText();
}

void Player::showDeviceMode(const QByteArray& reply) {
    window_.showTitle(QStringLiteral("Sorvinta") + QString::fromUtf8(reply));
    DeviceMode = reply;
    if (reply == "playing" && nmax > 0) afterFirstSound();  // the first sound is there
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
