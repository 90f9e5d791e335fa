// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window for keyboard and screen-reader users: every control's spoken name and the tab
// key's way through them, the scroll bar's arrow keys, Enter on a button, the printed lines as
// an accessible label that follows them, and the application's own accessible name.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "window/main_window.h"
#include "window/now_playing_text.h"
#include "window/print_surface.h"
#include "window_buttons.h"

namespace sorvinta::testing {
namespace {

struct Shown {
    MainWindow w;
    Shown() {
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

TEST(WindowAccess, EveryControlHasASpokenNameAndTheTabKeyReachesThemAll) {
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

TEST(WindowKeys, EveryKeyOfTheScrollBarMovesItOneWayOnce) {
    Shown s;
    QScrollBar* bar = s.w.trackBar;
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
    std::vector<QPushButton*> buttons;
    for (Button b : kButtons) buttons.push_back(buttonOf(s.w, b));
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
        for (size_t i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(clicks[i]->size(), buttons[i] == focused ? 4 : 0)
                << buttons[i]->objectName().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), focused);  // Enter moves no focus
    }
}

TEST(WindowKeys, TheScrollBarShowsTheFocusAsTheButtonsDo) {
    Shown s;
    // The focus comes by the keyboard (Tab), as the style wants for showing it.
    const auto tabTo = [&](QWidget* control) {
        for (int i = 0; i < 10 && QApplication::focusWidget() != control; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), control);
    };
    s.w.playOrderBox->setFocus();
    // What changes on the control's edges when the focus comes (each pixel of the outline).
    const auto edgeChanges = [&](QWidget* control, QWidget* next) {
        tabTo(control);
        const QImage focused = control->grab().toImage();
        tabTo(next);
        const QImage unfocused = control->grab().toImage();
        int changed = 0;
        for (int x = 0; x < focused.width(); ++x)
            for (int y : {0, 1, focused.height() - 2, focused.height() - 1})
                changed += focused.pixel(x, y) != unfocused.pixel(x, y);
        return changed;
    };
    const int button = edgeChanges(s.w.playButton, s.w.trackBar);
    const int bar = edgeChanges(s.w.trackBar, s.w.trackNumberBox);
    EXPECT_GT(button, 0);
    // A frame all along the bar's long edges.
    EXPECT_GT(bar, s.w.trackBar->width());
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
    EXPECT_EQ(
        order.join(' ').toStdString(),
        "playOrderBox previousButton restartButton pauseButton playButton nextButton nowPlaying "
        "trackNumberBox trackBar");

    // The name follows the lines as the track display prints them. (The event of each change
    // needs a running AT-SPI bridge: the test of the real program under a screen reader's bus
    // sees it.)
    const auto show = [&](const QString& entry, int count) {
        w.surface->clear();
        w.surface->setFontSize(18);
        w.surface->print(entry);
        w.surface->print(QString());
        w.surface->setFontSize(11);
        w.surface->print(QStringLiteral("全 %1 曲").arg(count));
    };
    show(QStringLiteral("\\01 クラシック\\scale.midi"), 7);
    EXPECT_EQ(label->text(QAccessible::Name),
              QStringLiteral("\\01 クラシック\\scale.midi\n全 7 曲"));
    show(QStringLiteral("\\02 Pop\\fanfare.wma"), 7);
    EXPECT_EQ(label->text(QAccessible::Name), QStringLiteral("\\02 Pop\\fanfare.wma\n全 7 曲"));
    // The empty library's notice.
    w.surface->clear();
    w.surface->print(QStringLiteral("演奏できるファイルがありません。"));
    EXPECT_EQ(label->text(QAccessible::Name), QStringLiteral("演奏できるファイルがありません。"));
}

TEST(WindowAccess, TheWindowIsNamedSorvintaAndEachNewTrackIsRaisedWhileItIsActive) {
    MainWindow w;
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(&w);
    // Before the first tick the title is "Form1"; the name never is.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral("Sorvinta"));
    w.showTitle(QStringLiteral("Sorvintaplaying"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Sorvintaplaying"));
    EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral("Sorvintaplaying"));

    QAccessibleInterface* notice = QAccessible::queryAccessibleInterface(w.nowPlaying->notice());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->role(), QAccessible::Notification);
    EXPECT_TRUE(notice->text(QAccessible::Description).isEmpty());  // the line alone is spoken
    // What the notice was last raised with (the event itself needs a running AT-SPI bridge:
    // the test of the real program under Orca hears it).
    const auto raised = [&] { return notice->text(QAccessible::Name).toStdString(); };
    const auto displayTrack = [&](const QString& entry) {
        w.surface->clear();
        w.surface->print(entry);
        w.surface->print(QStringLiteral("全 9 曲"));
        QCoreApplication::processEvents();  // the label's change is told from the event loop
    };

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.showTitle(QStringLiteral("Sorvintaplaying"));
    // A change is raised at the next title (not before: the title may still change), with the
    // track line alone.
    displayTrack(QStringLiteral("\\a\\t2.mp3"));
    EXPECT_EQ(raised(), "");
    w.showTitle(QStringLiteral("Sorvintastopped"));
    EXPECT_EQ(raised(), "\\a\\t2.mp3");
    // Another window is active: nothing is raised, neither then nor when the window comes back
    // (it is being announced then); the next change is.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    displayTrack(QStringLiteral("\\a\\t3.mp3"));
    w.showTitle(QStringLiteral("Sorvintaplaying"));
    EXPECT_EQ(raised(), "\\a\\t2.mp3");
    displayTrack(QStringLiteral("\\a\\t4.mp3"));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.showTitle(QStringLiteral("Sorvintaplaying"));
    EXPECT_EQ(raised(), "\\a\\t2.mp3");
    displayTrack(QStringLiteral("\\a\\t5.mp3"));
    w.showTitle(QStringLiteral("Sorvintaplaying"));
    EXPECT_EQ(raised(), "\\a\\t5.mp3");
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
