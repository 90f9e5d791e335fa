// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up, shutdown and the window as start-up leaves it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <cstdio>

#include "player_rig.h"
#include "window/print_surface.h"

namespace sorvinta::testing {
namespace {

using Commands = std::vector<std::string>;

std::string openPlay(int n) {
    return "Open #" + std::to_string(n) + "|play #" + std::to_string(n);
}

std::string joined(const Commands& c) {
    std::string s;
    for (const auto& x : c) s += (s.empty() ? "" : "|") + x;
    return s;
}

struct ResumeCase {
    const char* name;
    std::optional<QByteArray> settings;  // muini.dat, or none
    const char* fileName;                // the name it is written under
    int order;                           // playOrder after start-up
    int first;                           // the first track
};

TEST(StartUp, ResumesFromTheSettingsFile) {
    // Ten tracks; the random source gives 0.45, so a random start lands on track 5.
    const ResumeCase cases[] = {
        {"no file", std::nullopt, "muini.dat", 0, 5},
        {"1,5", QByteArray("1,5\r\n"), "muini.dat", 1, 6},
        {"1,10", QByteArray("1,10\r\n"), "muini.dat", 1, 1},
        {"1,15", QByteArray("1,15\r\n"), "muini.dat", 1, 1},
        {"2,15", QByteArray("2,15\r\n"), "muini.dat", 2, 9},
        {"2,1", QByteArray("2,1\r\n"), "muini.dat", 2, 10},
        {"2,0", QByteArray("2,0\r\n"), "muini.dat", 2, 10},
        {"7 reads as 2", QByteArray("7,3\r\n"), "muini.dat", 2, 2},
        {"-3 reads as 0", QByteArray("-3,8\r\n"), "muini.dat", 0, 5},
        {"empty track item", QByteArray("1,\r\n"), "muini.dat", 1, 2},
        {"garbled", QByteArray("\x01zz\xff\r\n"), "muini.dat", 0, 5},
        {"capitalised name", QByteArray("1,5\r\n"), "MUINI.DAT", 0, 5},
    };
    const QString names[] = {QStringLiteral("ランダム"), QStringLiteral("順番"),
                             QStringLiteral("逆順")};
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig(10);
        if (c.settings) {
            QFile f(QFile::decodeName(rig.folder + '/' + c.fileName));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.settings);
        }
        rig.random = 0.45f;
        rig.load();
        Player& p = *rig.player;
        EXPECT_EQ(orderNumber(p.playOrder), c.order);
        EXPECT_EQ(rig.window.playOrderBox->currentText(), names[c.order]);
        EXPECT_EQ(p.cursor, c.first);
        EXPECT_EQ(p.lastChosen, c.first);
        EXPECT_EQ(joined(rig.commands()), openPlay(c.first));
        EXPECT_EQ(rig.window.trackNumberBox->text(), QString::number(c.first));
        EXPECT_EQ(rig.window.trackBar->value(), c.first);
        EXPECT_EQ(rig.window.trackBar->minimum(), 1);
        EXPECT_EQ(rig.window.trackBar->maximum(), 10);
    }
}

TEST(StartUp, PrintsTheTrackAndTheLibrarySize) {
    PlayerRig rig(3, QByteArray("1,1\r\n"));
    rig.load();
    const auto& lines = rig.window.surface->lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].text, QStringLiteral("\\d100\\t100002.mp3"));
    EXPECT_EQ(lines[0].pointSize, 18);
    EXPECT_EQ(lines[1].text, QString());
    EXPECT_EQ(lines[2].text, QStringLiteral("全 3 曲"));
    EXPECT_EQ(lines[2].pointSize, 11);
    // The face mapped for the window prints 18-point lines 24 px apart, so the count line
    // stands in the second row, left of trackNumberBox, and fits the client area.
    EXPECT_EQ(lines[1].top, 24);
    EXPECT_EQ(lines[2].top, 48);
    EXPECT_EQ(rig.window.windowTitle(), QStringLiteral("Form1"));
}

TEST(StartUp, EmptyLibraryShowsTheNoticeAndPlaysNothing) {
    struct Case {
        QByteArray settings;
        const char* text1;
        const char* saved;
    };
    for (const Case& c : {Case{"0,0\r\n", "1", "0,1\r\n"}, Case{"1,9\r\n", "1", "1,1\r\n"},
                          Case{"2,9\r\n", "0", "2,0\r\n"}}) {
        SCOPED_TRACE(c.settings.toStdString());
        PlayerRig rig(0, c.settings);
        rig.load();
        const auto& lines = rig.window.surface->lines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].text, QStringLiteral("演奏できるファイルがありません。"));
        EXPECT_EQ(rig.window.trackNumberBox->text(), QString::fromLatin1(c.text1));
        // The element names the music folder itself: nothing opens, nothing plays.
        const QByteArray folderElement = '"' + rig.folder + '"';
        EXPECT_EQ(rig.commands(), (Commands{("Open " + folderElement).toStdString(),
                                            ("play " + folderElement).toStdString()}));
        EXPECT_TRUE(rig.port.modes.isEmpty());
        // Ticks only ask for the mode; the title shows the program name alone.
        const qsizetype before = rig.port.log.size();
        for (int i = 0; i < 3; ++i) rig.tick();
        EXPECT_EQ(rig.port.log.size(), before + 3);
        EXPECT_EQ(rig.window.windowTitle(), QStringLiteral("Sorvinta"));
        rig.window.close();
        EXPECT_TRUE(rig.ended);
        EXPECT_EQ(rig.settingsFile(), QByteArray(c.saved));
    }
}

TEST(Shutdown, StopsClosesAndSavesTheOrderAndTrack) {
    PlayerRig rig(10, QByteArray("1,237\r\n"));
    rig.load();
    ASSERT_EQ(rig.player->cursor, 1);  // 237 beyond ten tracks: saturates to 10, then steps to 1
    const qsizetype before = rig.port.log.size();
    rig.window.close();
    EXPECT_EQ(rig.commands(before), (Commands{"stop #1", "close #1"}));
    EXPECT_EQ(rig.settingsFile(), QByteArray("1,1\r\n"));
    EXPECT_TRUE(rig.ended);
    EXPECT_TRUE(rig.player->ended());
    EXPECT_FALSE(rig.window.monitorTimer->isActive());
    // No handler runs after shutdown: neither a click nor a second close.
    rig.window.nextButton->click();
    rig.window.close();
    EXPECT_EQ(rig.port.log.size(), before + 2);
}

TEST(Shutdown, AFolderThatTakesNoFileEndsTheProgramWithStatusOne) {
    PlayerRig rig(3, QByteArray("1,2\r\n"));
    rig.load();
    EXPECT_EQ(rig.player->exitStatus(), 0);
    // A folder stands where the file goes by the time the window closes: the write fails,
    // the program still ends, says so with its status, and leaves that folder as it is.
    const QByteArray settings = rig.folder + "/muini.dat";
    ASSERT_EQ(::rename(settings.constData(), (rig.folder + "/old").constData()), 0);
    ASSERT_EQ(::mkdir(settings.constData(), 0755), 0);
    ASSERT_EQ(::rename((rig.folder + "/old").constData(), (settings + "/old").constData()), 0);
    rig.window.close();
    EXPECT_TRUE(rig.ended);
    EXPECT_EQ(rig.player->exitStatus(), 1);
    QFile old(QFile::decodeName(settings + "/old"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("1,2\r\n"));
}

TEST(Shutdown, AFolderRenamedWhileItPlaysIsSavedWhereItIsNow) {
    PlayerRig rig(3, QByteArray("1,2\r\n"));
    rig.load();
    // The player holds the folder, not its name: the place goes into the folder it plays.
    const QByteArray moved = rig.folder + ".moved";
    ASSERT_EQ(::rename(rig.folder.constData(), moved.constData()), 0);
    rig.player->cursor = 3;
    rig.window.close();
    ASSERT_EQ(::rename(moved.constData(), rig.folder.constData()), 0);
    EXPECT_EQ(rig.player->exitStatus(), 0);
    EXPECT_EQ(rig.settingsFile(), QByteArray("1,3\r\n"));
}

TEST(Shutdown, ReplacesAnUnreadableSettingsFileAndKeepsCapitalisedOnes) {
    PlayerRig rig(4, QByteArray("oops"));
    QFile other(QFile::decodeName(rig.folder + "/MUINI.DAT"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("2,3\r\n");
    other.close();
    rig.random = 0.0f;
    rig.load();
    EXPECT_EQ(orderNumber(rig.player->playOrder), 0);
    rig.player->cursor = -7;  // a cursor a button left below the range is saved as it stands
    rig.window.close();
    EXPECT_EQ(rig.settingsFile(), QByteArray("0,-7\r\n"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("2,3\r\n"));
}

TEST(StartUp, RemovesWhatAKilledRunLeftOfItsFileReplacesAndNothingOfTheUsers) {
    PlayerRig rig(3, QByteArray("1,2\r\n"));
    const QByteArrayList leftovers = {"/.muini.dat.sorvinta-tmp-1k2J3h",
                                      "/.list.csv.sorvinta-tmp-zz9ZZ0"};
    for (const QByteArray& name : leftovers) {
        QFile f(QFile::decodeName(rig.folder + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));  // empty, as a kill right after creating it
    }
    // Names a user gives copies beside the program, and the older naming's leftovers.
    const QByteArrayList users = {"/.list.csv.old", "/.muini.dat.bak", "/.list.csv.2024",
                                  "/.list.csv.Old", "/muini.dat~",     "/.muini.dat.1k2j3h"};
    for (const QByteArray& name : users) {
        QFile f(QFile::decodeName(rig.folder + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's " + name + "\r\n");
    }
    rig.load();
    for (const QByteArray& name : leftovers)
        EXPECT_FALSE(QFile::exists(QFile::decodeName(rig.folder + name))) << name.constData();
    EXPECT_EQ(rig.lastPlayed(), 3);  // the settings were read as before
    rig.window.close();
    EXPECT_EQ(rig.settingsFile(), QByteArray("1,3\r\n"));
    for (const QByteArray& name : users) {
        QFile f(QFile::decodeName(rig.folder + name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.constData();
        EXPECT_EQ(f.readAll(), "the user's " + name + "\r\n");
    }
}

TEST(StartUp, TrackNumbersAboveTheScrollBarsStartingRangeSurvive) {
    PlayerRig rig(40000, QByteArray("1,39999\r\n"));
    rig.load();
    EXPECT_EQ(rig.player->trackCount, 40000);
    EXPECT_EQ(rig.player->cursor, 40000);
    EXPECT_EQ(rig.window.trackBar->value(), 40000);
    EXPECT_EQ(rig.window.trackBar->maximum(), 40000);
    EXPECT_EQ(rig.window.trackNumberBox->text(), QStringLiteral("40000"));
    EXPECT_EQ(rig.lastPlayed(), 40000);
    // Sequential order wraps from the last track to the first.
    rig.finishAndTick();
    EXPECT_EQ(rig.lastPlayed(), 1);
    EXPECT_EQ(rig.window.trackBar->value(), 1);
    rig.player->cursor = 32768;
    rig.window.close();
    EXPECT_EQ(rig.settingsFile(), QByteArray("1,32768\r\n"));
}

}  // namespace
}  // namespace sorvinta::testing
