// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "player/main_window.h"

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

#include "player/application_accessible.h"
#include "player/control_keys.h"
#include "player/named_combo_accessible.h"
#include "player/now_playing_text.h"
#include "player/print_surface.h"
#include "player/window_look.h"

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

    Combo1 = new QComboBox(surface);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    speakComboByName(Combo1);  // before anything asks for its accessible interface
    Combo1->setEditable(true);
    Combo1->setCompleter(nullptr);  // no inline completion: a typed text stays as typed
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setEditText(QStringLiteral("Combo1"));
    Combo1->setGeometry(0, 24, 97, 20);

    // Left to right: "<<", "<", "| |", ">", ">>".
    Command3 = makeButton(surface, "Command3", QStringLiteral("<<"), 96);
    Command2 = makeButton(surface, "Command2", QStringLiteral("<"), 208);
    Command4 = makeButton(surface, "Command4", QStringLiteral("| |"), 320);
    Command5 = makeButton(surface, "Command5", QStringLiteral(">"), 432);
    Command1 = makeButton(surface, "Command1", QStringLiteral(">>"), 544);
    for (QPushButton* button : {Command3, Command2, Command4, Command5, Command1})
        pressWithEnterKey(button);

    // The printed lines, for screen readers: after the buttons in reading order (the children's
    // order), outside the tab chain.
    nowPlaying = new NowPlayingText(surface);
    nowPlaying->setObjectName(QStringLiteral("nowPlaying"));

    Text1 = new QLineEdit(QStringLiteral("Text1"), surface);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(80, 48, 41, 18);

    HScroll1 = makeScrollBarShowingFocus(Qt::Horizontal, surface);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    HScroll1->setRange(0, 32767);
    HScroll1->setSingleStep(1);
    HScroll1->setPageStep(1);
    HScroll1->setValue(0);
    HScroll1->setTracking(false);  // a drag of the thumb reports once, at its release
    HScroll1->setFocusPolicy(Qt::StrongFocus);
    moveThumbWithArrowKeys(HScroll1);
    HScroll1->setGeometry(120, 48, 537, 17);

    // Tab order: Combo1, Command1, Command2, Command3, Command4, Command5, HScroll1, Text1.
    QWidget* order[] = {Combo1, Command1, Command2, Command3, Command4, Command5, HScroll1, Text1};
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    // What a screen reader says for each control: the captions ("<<", "| |") tell it nothing.
    const struct {
        QWidget* control;
        const char16_t* name;
        const char16_t* description;
    } spoken[] = {
        {Combo1, u"再生順", u"曲を選ぶ順番を選びます：ランダム、順番、逆順"},
        {Command3, u"前の曲", u"前の曲に戻ります"},
        {Command2, u"曲の最初から", u"いまの曲を最初から再生し直します"},
        {Command4, u"一時停止", u"再生を一時停止します"},
        {Command5, u"再生",
         u"一時停止した曲の続きを再生します。止まっていれば曲の最初から再生します"},
        {Command1, u"次の曲", u"次の曲に進みます"},
        {HScroll1, u"曲番号の選択", u"いまの曲が終わると、ここで選んだ曲番号から再生を続けます"},
        {Text1, u"曲番号", u"スクロールバーで選んだ曲番号です"},
    };
    for (const auto& s : spoken) {
        s.control->setAccessibleName(QString::fromUtf16(s.name));
        s.control->setAccessibleDescription(QString::fromUtf16(s.description));
    }
    // The combo box's text field takes the focus: it speaks as the combo box does.
    Combo1->lineEdit()->setAccessibleName(Combo1->accessibleName());
    Combo1->lineEdit()->setAccessibleDescription(Combo1->accessibleDescription());

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    nmu = menuBar()->addMenu(QStringLiteral("メニュー"));
    nmu->setObjectName(QStringLiteral("nmu"));
    ra = makeItem(nmu, "ra", QStringLiteral("ランダム再生"));
    jun = makeItem(nmu, "jun", QStringLiteral("最初から順番に再生"));
    gya = makeItem(nmu, "gya", QStringLiteral("最後から逆順に再生"));
    lis = makeItem(nmu, "lis", QStringLiteral("再生対象ファイル名リスト作成"));
    // From the keyboard: Alt reaches the menu bar as usual; F10 opens the menu as desktop
    // programs do (the caption carries no mnemonic, so it stays as it is).
    auto* openMenu = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(openMenu, &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(nmu->menuAction()); });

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
