// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window as it is made, before start-up: the controls' places, captions and fonts, the
// menu, the tab order, the client area, and the icon at every size.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

#include "window/main_window.h"

namespace sorvinta::testing {
namespace {

// A place in twips, in pixels at 96 dots per inch: 15 twips to the pixel.
QRect twips(int left, int top, int width, int height) {
    return {left / 15, top / 15, width / 15, height / 15};
}
const QSize kClientArea(9840 / 15, 960 / 15);

TEST(Window, ControlsSitWhereTheLayoutPutsThem) {
    MainWindow w;
    EXPECT_EQ(w.objectName(), QStringLiteral("Sorvinta"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Form1"));
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.centralWidget()->size(), kClientArea);
    const struct {
        QWidget* widget;
        QRect place;
        QString caption;
    } controls[] = {
        // left, top, width, height in twips
        {w.playOrderBox, twips(0, 360, 1455, 300), QStringLiteral("Combo1")},
        {w.previousButton, twips(1440, 360, 1695, 375), QStringLiteral("<<")},
        {w.restartButton, twips(3120, 360, 1695, 375), QStringLiteral("<")},
        {w.pauseButton, twips(4800, 360, 1695, 375), QStringLiteral("| |")},
        {w.playButton, twips(6480, 360, 1695, 375), QStringLiteral(">")},
        {w.nextButton, twips(8160, 360, 1695, 375), QStringLiteral(">>")},
        {w.trackNumberBox, twips(1200, 720, 615, 270), QStringLiteral("Text1")},
        {w.trackBar, twips(1800, 720, 8055, 255), QString()},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->geometry(), c.place);
        if (auto* b = qobject_cast<QPushButton*>(c.widget)) {
            EXPECT_EQ(b->text(), c.caption);
            EXPECT_EQ(b->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
            EXPECT_EQ(b->font().pointSize(), 18);
            EXPECT_TRUE(b->font().bold());
        }
    }
    EXPECT_EQ(w.playOrderBox->currentText(), QStringLiteral("Combo1"));
    EXPECT_EQ(w.trackNumberBox->text(), QStringLiteral("Text1"));
    EXPECT_EQ(w.trackBar->minimum(), 0);
    EXPECT_EQ(w.trackBar->maximum(), 32767);
    EXPECT_EQ(w.trackBar->value(), 0);
    EXPECT_EQ(w.mainMenu->title(), QStringLiteral("メニュー"));
    QStringList items;
    for (QAction* a : w.mainMenu->actions()) items << a->objectName() + '=' + a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("randomItem=ランダム再生"),
                                  QStringLiteral("sequentialItem=最初から順番に再生"),
                                  QStringLiteral("reverseItem=最後から逆順に再生"),
                                  QStringLiteral("exportListItem=再生対象ファイル名リスト作成")}));
    // Tab order, as far as the eight controls go.
    const QList<QWidget*> expected = {w.playOrderBox,   w.nextButton,    w.restartButton,
                                      w.previousButton, w.pauseButton,   w.playButton,
                                      w.trackBar,       w.trackNumberBox};
    QList<QWidget*> chain;
    QWidget* at = w.playOrderBox;
    do {
        if (expected.contains(at) && !chain.contains(at)) chain << at;
        at = at->nextInFocusChain();
    } while (at != w.playOrderBox && chain.size() < expected.size());
    EXPECT_EQ(chain, expected);
    // Shown, the window is the menu bar and the client area below it, nothing more.
    w.show();
    EXPECT_EQ(w.height(), w.menuBar()->height() + kClientArea.height());
    EXPECT_EQ(w.centralWidget()->geometry(), QRect(QPoint(0, w.menuBar()->height()), kClientArea));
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

}  // namespace
}  // namespace sorvinta::testing
