// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The look for music the scan passes over, which says why a library came out empty.

#include "library/passed_over_music.h"

#include <gtest/gtest.h>

#include "temp_tree.h"

using sorvinta::lookForPassedOverMusic;

namespace {

TEST(PassedOverMusic, CountsWhatLiesDeeperInOtherCaseAndInTheProgramFolder) {
    TempTree t;
    t.folder("a");
    t.folder("a/deeper");
    t.folder("a/deeper/deepest");
    t.folder("B");
    t.file("a/SONG.MP3");      // another letter case
    t.file("a/Track.Wav");     // likewise
    t.file("a/notes.txt");     // no music at all
    t.file("a/deeper/x.mp3");  // one level deeper
    t.file("a/deeper/Y.MIDI");
    t.file("a/deeper/deepest/z.mp3");  // two levels deeper: not looked at
    t.file("B/cover.jpg");
    t.file("top.wav");  // directly in the music folder
    t.file("muini.dat");
    t.link(t.at("a/deeper"), "B/linked");  // a link to a folder is a folder, as for the scan

    const sorvinta::PassedOverMusic found = lookForPassedOverMusic(t.root());
    EXPECT_EQ(found.otherCase, 2);
    EXPECT_EQ(found.deeper, 4);  // a/deeper twice: once itself, once through B/linked
    EXPECT_EQ(found.inMusicFolder, 1);
    EXPECT_TRUE(found.complete);
}

TEST(PassedOverMusic, StopsAtItsBudgetAndSaysSo) {
    TempTree t;
    t.folder("a");
    for (int i = 0; i < 50; ++i) t.file("a/" + QByteArray::number(i) + ".MP3");
    const sorvinta::PassedOverMusic part = lookForPassedOverMusic(t.root(), 20);
    EXPECT_FALSE(part.complete);
    EXPECT_LT(part.otherCase, 20);
    EXPECT_TRUE(lookForPassedOverMusic(t.at("missing")).complete);  // nothing to look at
    EXPECT_EQ(lookForPassedOverMusic(t.root()).otherCase, 50);
}

}  // namespace
