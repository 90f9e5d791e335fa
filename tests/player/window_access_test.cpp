// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window for keyboard and screen-reader users: the scroll bar's arrow keys, Enter on a
// button, the printed lines as an accessible label that follows them, and the
// application's own accessible name.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "player/main_window.h"
#include "player/now_playing_text.h"
#include "player/print_surface.h"

namespace sorvinta::testing {
namespace {

struct Shown {
    MainWindow w;
    Shown() {
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

TEST(WindowKeys, EveryKeyOfTheScrollBarMovesItOneWayOnce) {
    Shown s;
    QScrollBar* bar = s.w.HScroll1;
    bar->setRange(1, 500);
    bar->setValue(186);
    bar->setFocus();
    QSignalSpy changes(bar, &QScrollBar::valueChanged);
    // Right and Left move the thumb their way; the rest keep Qt's directions.
    const struct {
        Qt::Key key;
        int step;
    } cases[] = {
        {Qt::Key_Right, +1}, {Qt::Key_Left, -1},     {Qt::Key_Down, +1},
        {Qt::Key_Up, -1},    {Qt::Key_PageDown, +1}, {Qt::Key_PageUp, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        bar->setValue(186);
        changes.clear();
        QTest::keyClick(bar, c.key);
        EXPECT_EQ(bar->value(), 186 + c.step);
        ASSERT_EQ(changes.size(), 1);  // one Change, as for a click on an arrow
        EXPECT_EQ(changes[0][0].toInt(), 186 + c.step);
    }
    QTest::keyClick(bar, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 1);
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(bar->value(), 500);
    // At the end of the range Right changes nothing and reports nothing.
    changes.clear();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(bar->value(), 500);
    EXPECT_EQ(changes.size(), 0);
    // A mirrored layout mirrors the thumb: Right goes towards the minimum.
    bar->setLayoutDirection(Qt::RightToLeft);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(bar->value(), 499);
}

TEST(WindowKeys, EnterPressesTheFocusedButtonOnceAndNothingElse) {
    Shown s;
    QPushButton* buttons[] = {s.w.Command1, s.w.Command2, s.w.Command3, s.w.Command4, s.w.Command5};
    for (QPushButton* focused : buttons) {
        SCOPED_TRACE(focused->objectName().toStdString());
        focused->setFocus();
        std::vector<std::unique_ptr<QSignalSpy>> clicks;
        for (QPushButton* b : buttons)
            clicks.push_back(std::make_unique<QSignalSpy>(b, &QPushButton::clicked));
        QTest::keyClick(focused, Qt::Key_Return);
        QTest::keyClick(focused, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(focused, Qt::Key_Space);  // as before
        // A held Enter: its repeats press nothing more.
        QTest::sendKeyEvent(QTest::Press, focused, Qt::Key_Return, QString(), {});
        QTest::simulateEvent(focused, true, Qt::Key_Return, {}, QString(), true);
        QTest::sendKeyEvent(QTest::Release, focused, Qt::Key_Return, QString(), {});
        for (size_t i = 0; i < std::size(buttons); ++i)
            EXPECT_EQ(clicks[i]->size(), buttons[i] == focused ? 4 : 0)
                << buttons[i]->objectName().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), focused);  // Enter moves no focus
    }
}

TEST(WindowAccess, ThePrintedLinesAreAReadOnlyLabelAfterTheButtons) {
    MainWindow w;
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(w.nowPlaying);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->role(), QAccessible::StaticText);
    EXPECT_TRUE(label->state().readOnly);
    EXPECT_FALSE(label->state().focusable);
    EXPECT_EQ(w.nowPlaying->focusPolicy(), Qt::NoFocus);
    // In reading order after the five buttons, before the number box and the scroll bar.
    QAccessibleInterface* client = QAccessible::queryAccessibleInterface(w.surface);
    QStringList order;
    for (int i = 0; i < client->childCount(); ++i)
        order << client->child(i)->object()->objectName();
    EXPECT_EQ(order.join(' ').toStdString(),
              "Combo1 Command3 Command2 Command4 Command5 Command1 nowPlaying Text1 HScroll1");

    // The name follows the lines as the track display prints them. (The event of each change
    // needs a running AT-SPI bridge: the test of the real program under a screen reader's bus
    // sees it.)
    const auto show = [&](const QString& entry, int count) {
        w.surface->Cls();
        w.surface->setFontSize(18);
        w.surface->Print(entry);
        w.surface->Print(QString());
        w.surface->setFontSize(11);
        w.surface->Print(QStringLiteral("全 %1 曲").arg(count));
    };
    show(QStringLiteral("\\01 クラシック\\scale.midi"), 7);
    EXPECT_EQ(label->text(QAccessible::Name),
              QStringLiteral("\\01 クラシック\\scale.midi\n全 7 曲"));
    show(QStringLiteral("\\02 Pop\\fanfare.wma"), 7);
    EXPECT_EQ(label->text(QAccessible::Name), QStringLiteral("\\02 Pop\\fanfare.wma\n全 7 曲"));
    // The empty library's notice.
    w.surface->Cls();
    w.surface->Print(QStringLiteral("演奏できるファイルがありません。"));
    EXPECT_EQ(label->text(QAccessible::Name), QStringLiteral("演奏できるファイルがありません。"));
}

TEST(WindowAccess, TheApplicationSpeaksAsSorvintaAndKeepsItsNames) {
    const QString name = QCoreApplication::applicationName();
    const QString display = QGuiApplication::applicationDisplayName();
    MainWindow w;
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->role(), QAccessible::Application);
    EXPECT_EQ(app->text(QAccessible::Name), QStringLiteral("Sorvinta"));
    const QString description = app->text(QAccessible::Description);
    EXPECT_FALSE(description.isEmpty());
    EXPECT_FALSE(description.contains(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(QCoreApplication::applicationName(), name);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), display);
}

}  // namespace
}  // namespace sorvinta::testing
