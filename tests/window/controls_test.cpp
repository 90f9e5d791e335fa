// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The play-order and position controls: the menu items, the combo box, the scroll bar, the
// number box, and the list export item.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "player_rig.h"
#include "window/print_surface.h"

namespace sorvinta::testing {
namespace {

using Commands = std::vector<std::string>;

void typeInto(QWidget* widget, const QString& text) {
    for (QChar ch : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, ch, {});
}

struct MenuCase {
    const char* name;
    const char* item;  // "randomItem", "sequentialItem", "reverseItem"
    int order;         // play order before
    int n, k;          // tracks, the playing track
    int saved;         // the saved cursor from which start-up's step lands on k
    bool paused;
    bool rewind;  // "<" was clicked in sequential order before (replayChosen = 1)
    const char* combo;
    int playOrder;
    std::vector<int> next;  // the tracks that then play, one per finished track
};

TEST(MenuItems, SwitchTheOrderAndMoveOnAtOnce) {
    // The random source gives 0.7: track 4 of 5.
    const MenuCase cases[] = {
        {"sequential", "sequentialItem", 0, 5, 4, 3, false, false, "順番", 1, {2, 3, 4, 5, 1, 2}},
        {"reverse", "reverseItem", 1, 5, 2, 1, false, false, "逆順", 2, {4, 3, 2, 1, 5, 4}},
        {"random", "randomItem", 1, 5, 2, 1, false, false, "ランダム", 0, {4, 4}},
        {"sequential paused", "sequentialItem", 1, 5, 3, 2, true, false, "順番", 1, {2}},
        {"reverse paused", "reverseItem", 1, 5, 3, 2, true, false, "逆順", 2, {4}},
        {"random after <", "randomItem", 1, 5, 2, 1, false, true, "ランダム", 0, {2, 4}},
        {"one track random", "randomItem", 1, 1, 1, 1, false, false, "ランダム", 0, {1}},
        {"one track sequential", "sequentialItem", 0, 1, 1, 1, false, false, "順番", 1, {1}},
        {"one track reverse", "reverseItem", 0, 1, 1, 1, false, false, "逆順", 2, {1}},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig(c.n,
                      QByteArray::number(c.order) + ',' + QByteArray::number(c.saved) + "\r\n");
        rig.random = 0.7f;
        rig.load();
        if (c.order != 0) {
            ASSERT_EQ(rig.lastPlayed(), c.k);
        }
        const int k = rig.lastPlayed();
        if (c.rewind) {
            rig.window.restartButton->click();
            rig.tick();
            ASSERT_EQ(rig.lastPlayed(), k);
        }
        if (c.paused) rig.window.pauseButton->click();
        const qsizetype from = rig.port.log.size();
        rig.window.findChild<QAction*>(QString::fromLatin1(c.item))->trigger();
        EXPECT_EQ(rig.commands(from), (Commands{"stop #" + std::to_string(k)}));
        EXPECT_EQ(rig.player->pausedByUser, 0);
        EXPECT_EQ(orderNumber(rig.player->playOrder), c.playOrder);
        EXPECT_EQ(rig.window.playOrderBox->currentText(), QString::fromUtf8(c.combo));
        std::vector<int> played;
        rig.tick();
        played.push_back(rig.lastPlayed());
        while (played.size() < c.next.size()) {
            rig.finishAndTick();
            played.push_back(rig.lastPlayed());
        }
        EXPECT_EQ(played, c.next);
    }
}

TEST(ComboBox, TakesThePlayOrderFromExactNamesOnly) {
    struct Case {
        QString typed;
        PlayOrder playOrder;
        int next;  // the track the next selection plays (the random source gives 0.9)
    };
    const Case cases[] = {
        {QStringLiteral("順番"), PlayOrder::Sequential, 4},
        {QStringLiteral("逆順"), PlayOrder::Reverse, 2},
        {QStringLiteral("ランダム"), PlayOrder::Random, 5},
        {QStringLiteral("順"), PlayOrder::Random, 5},
        {QStringLiteral("順番 "), PlayOrder::Sequential, 4},  // "順番" matched on the way; the
                                                              // space leaves it
        {QStringLiteral("じゅんばん"), PlayOrder::Random, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        PlayerRig rig(5);
        rig.random = 0.5f;
        rig.load();  // random order, track 3
        rig.window.playOrderBox->lineEdit()->clear();
        typeInto(rig.window.playOrderBox->lineEdit(), c.typed);
        QTest::keyClick(rig.window.playOrderBox->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(rig.window.playOrderBox->currentText(), c.typed);  // typed text stays as typed
        EXPECT_EQ(rig.player->playOrder, c.playOrder);
        EXPECT_EQ(rig.window.playOrderBox->count(), 3);  // Return adds nothing to the list
        // The playing track goes on; the new order applies from the next selection.
        rig.tick();
        EXPECT_EQ(rig.lastPlayed(), 3);
        rig.random = 0.9f;
        rig.finishAndTick();
        EXPECT_EQ(rig.lastPlayed(), c.next);
    }
}

TEST(ComboBox, APickFromTheListSetsThePlayOrder) {
    PlayerRig rig(5);
    rig.load();
    rig.window.playOrderBox->setCurrentIndex(2);
    EXPECT_EQ(orderNumber(rig.player->playOrder), 2);
    EXPECT_EQ(rig.window.playOrderBox->currentText(), QStringLiteral("逆順"));
}

TEST(ScrollBar, MovesTheCursorOnly) {
    PlayerRig rig(100, QByteArray("1,1\r\n"));
    rig.load();  // plays 2
    const qsizetype from = rig.port.log.size();
    rig.window.trackBar->setValue(40);
    EXPECT_EQ(rig.player->cursor, 40);
    EXPECT_EQ(rig.window.trackNumberBox->text(), QStringLiteral("40"));
    EXPECT_EQ(rig.window.surface->lines()[0].text, QStringLiteral("\\d100\\t100002.mp3"));
    EXPECT_EQ(rig.port.log.size(), from);
    rig.window.trackBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // an arrow
    EXPECT_EQ(rig.player->cursor, 41);
    rig.window.trackBar->triggerAction(QAbstractSlider::SliderPageStepSub);  // the trough
    EXPECT_EQ(rig.player->cursor, 40);
    rig.finishAndTick();
    EXPECT_EQ(rig.lastPlayed(), 41);
    // And then ">" replays the chosen track itself from its start.
    rig.window.trackBar->setValue(70);
    rig.window.playButton->click();
    rig.tick();
    EXPECT_EQ(rig.lastPlayed(), 70);
    EXPECT_EQ(rig.window.trackBar->value(), 70);
    EXPECT_EQ(rig.window.trackBar->minimum(), 1);
    EXPECT_EQ(rig.window.trackBar->maximum(), 100);
    EXPECT_EQ(rig.window.trackNumberBox->text(), QStringLiteral("70"));
}

TEST(ScrollBar, RandomOrderDrawsWhateverTheCursor) {
    PlayerRig rig(10);
    rig.random = 0.05f;
    rig.load();
    rig.window.trackBar->setValue(7);
    rig.random = 0.25f;
    rig.finishAndTick();
    EXPECT_EQ(rig.lastPlayed(), 3);
}

TEST(NumberBox, RevertsToTheCursor) {
    PlayerRig rig(10, QByteArray("1,4\r\n"));
    rig.load();
    rig.window.trackNumberBox->setFocus();
    typeInto(rig.window.trackNumberBox, QStringLiteral("9"));
    EXPECT_EQ(rig.window.trackNumberBox->text(), QStringLiteral("5"));
    rig.window.trackNumberBox->setText(QStringLiteral("abc"));
    EXPECT_EQ(rig.window.trackNumberBox->text(), QStringLiteral("5"));
    EXPECT_EQ(rig.player->cursor, 5);
}

TEST(ListExport, WritesTheListAndReportsAFailure) {
    PlayerRig rig(3, QByteArray("1,1\r\n"));
    rig.load();
    rig.window.exportListItem->trigger();
    QFile list(QFile::decodeName(rig.folder + "/list.csv"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().startsWith("1,\"\\d100\\t100001.mp3\r\"\r\n"));
    EXPECT_TRUE(rig.warnings.isEmpty());
    // A folder in the way of the list: it cannot be replaced, and the box says so.
    list.remove();
    ASSERT_TRUE(QDir(QFile::decodeName(rig.folder)).mkpath(QStringLiteral("list.csv/x")));
    rig.window.exportListItem->trigger();
    ASSERT_EQ(rig.warnings.size(), 1);
    // It names the folder, and gives the system's text where the program has no words of its own.
    EXPECT_EQ(
        rig.warnings[0],
        QStringLiteral("list.csv を書き込めませんでした。\nフォルダ: %1\n理由: %2")
            .arg(QFile::decodeName(rig.folder), QString::fromLocal8Bit(std::strerror(EISDIR))));
    EXPECT_EQ(rig.lastPlayed(), 2);  // playback goes on
}

}  // namespace
}  // namespace sorvinta::testing
