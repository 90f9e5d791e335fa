// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include "window/application_accessible.h"
#include "window/control_keys.h"
#include "window/named_combo_accessible.h"
#include "window/now_playing_text.h"
#include "window/print_surface.h"
#include "window/window_style.h"

namespace sorvinta {

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    QFont f(kWindowFace, 18);
    f.setBold(true);
    button->setFont(f);
    button->setGeometry(left, 24, 113, 25);
    return button;
}

QAction* makeItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    installFaceSubstitutions();
    describeApplicationAccessibly();
    setObjectName(QStringLiteral("Sorvinta"));
    setWindowTitle(QStringLiteral("Form1"));
    setAccessibleName(QStringLiteral("Sorvinta"));
    setWindowIcon(makeWindowIcon());
    // The window's default face, which the print surface and the plain controls use.
    setFont(QFont(kWindowFace, 9));

    surface = new PrintSurface(this);
    surface->setObjectName(QStringLiteral("surface"));
    surface->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(surface);

    playOrderBox = new QComboBox(surface);
    playOrderBox->setObjectName(QStringLiteral("playOrderBox"));
    speakComboByName(playOrderBox);  // before anything asks for its accessible interface
    playOrderBox->setEditable(true);
    playOrderBox->setCompleter(nullptr);  // no inline completion: a typed text stays as typed
    playOrderBox->setInsertPolicy(QComboBox::NoInsert);
    playOrderBox->setEditText(QStringLiteral("Combo1"));
    playOrderBox->setGeometry(0, 24, 97, 20);

    // Left to right: "<<", "<", "| |", ">", ">>".
    previousButton = makeButton(surface, "previousButton", QStringLiteral("<<"), 96);
    restartButton = makeButton(surface, "restartButton", QStringLiteral("<"), 208);
    pauseButton = makeButton(surface, "pauseButton", QStringLiteral("| |"), 320);
    playButton = makeButton(surface, "playButton", QStringLiteral(">"), 432);
    nextButton = makeButton(surface, "nextButton", QStringLiteral(">>"), 544);
    for (QPushButton* button : {previousButton, restartButton, pauseButton, playButton, nextButton})
        pressWithEnterKey(button);

    // The printed lines, for screen readers: after the buttons in reading order (the children's
    // order), outside the tab chain.
    nowPlaying = new NowPlayingText(surface);
    nowPlaying->setObjectName(QStringLiteral("nowPlaying"));

    trackNumberBox = new QLineEdit(QStringLiteral("Text1"), surface);
    trackNumberBox->setObjectName(QStringLiteral("trackNumberBox"));
    trackNumberBox->setGeometry(80, 48, 41, 18);

    trackBar = makeScrollBarShowingFocus(Qt::Horizontal, surface);
    trackBar->setObjectName(QStringLiteral("trackBar"));
    trackBar->setRange(0, 32767);
    trackBar->setSingleStep(1);
    trackBar->setPageStep(1);
    trackBar->setValue(0);
    trackBar->setTracking(false);  // a drag of the thumb reports once, at its release
    trackBar->setFocusPolicy(Qt::StrongFocus);
    moveThumbWithArrowKeys(trackBar);
    trackBar->setGeometry(120, 48, 537, 17);

    // Tab order: playOrderBox, nextButton, restartButton, previousButton, pauseButton, playButton,
    // trackBar, trackNumberBox.
    QWidget* order[] = {playOrderBox, nextButton, restartButton, previousButton,
                        pauseButton,  playButton, trackBar,      trackNumberBox};
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    // What a screen reader says for each control: the captions ("<<", "| |") tell it nothing.
    const struct {
        QWidget* control;
        const char16_t* name;
        const char16_t* description;
    } spoken[] = {
        {playOrderBox, u"再生順", u"曲を選ぶ順番を選びます：ランダム、順番、逆順"},
        {previousButton, u"前の曲", u"前の曲に戻ります"},
        {restartButton, u"曲の最初から", u"いまの曲を最初から再生し直します"},
        {pauseButton, u"一時停止", u"再生を一時停止します"},
        {playButton, u"再生",
         u"一時停止した曲の続きを再生します。止まっていれば曲の最初から再生します"},
        {nextButton, u"次の曲", u"次の曲に進みます"},
        {trackBar, u"曲番号の選択", u"いまの曲が終わると、ここで選んだ曲番号から再生を続けます"},
        {trackNumberBox, u"曲番号", u"スクロールバーで選んだ曲番号です"},
    };
    for (const auto& s : spoken) {
        s.control->setAccessibleName(QString::fromUtf16(s.name));
        s.control->setAccessibleDescription(QString::fromUtf16(s.description));
    }
    // The combo box's text field takes the focus: it speaks as the combo box does.
    playOrderBox->lineEdit()->setAccessibleName(playOrderBox->accessibleName());
    playOrderBox->lineEdit()->setAccessibleDescription(playOrderBox->accessibleDescription());

    monitorTimer = new QTimer(this);
    monitorTimer->setObjectName(QStringLiteral("monitorTimer"));

    mainMenu = menuBar()->addMenu(QStringLiteral("メニュー"));
    mainMenu->setObjectName(QStringLiteral("mainMenu"));
    randomItem = makeItem(mainMenu, "randomItem", QStringLiteral("ランダム再生"));
    sequentialItem = makeItem(mainMenu, "sequentialItem", QStringLiteral("最初から順番に再生"));
    reverseItem = makeItem(mainMenu, "reverseItem", QStringLiteral("最後から逆順に再生"));
    exportListItem =
        makeItem(mainMenu, "exportListItem", QStringLiteral("再生対象ファイル名リスト作成"));
    // From the keyboard: Alt reaches the menu bar as usual; F10 opens the menu as desktop
    // programs do (the caption carries no mnemonic, so it stays as it is).
    auto* openMenu = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(openMenu, &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(mainMenu->menuAction()); });

    // Just the menu bar and the client area; left alone, the first show would add a margin.
    resize(sizeHint());
}

void MainWindow::showTitle(const QString& title) {
    if (accessibleName() != title) setAccessibleName(title);
    setWindowTitle(title);
    nowPlaying->titleShown();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    emit unloadRequested();
    event->accept();
}

}  // namespace sorvinta
