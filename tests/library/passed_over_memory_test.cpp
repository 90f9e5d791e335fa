// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The memory of what was last told of the music a library passes over: told once, again after a
// change, kept per folder in the user's state folder and never in the music folder.

#include "library/passed_over_memory.h"

#include <gtest/gtest.h>

#include <QFile>

#include "temp_tree.h"

namespace {

using sorvinta::PassedOverMusic;

// XDG_STATE_HOME and HOME for the life of the object.
struct StateHome {
    StateHome(const QByteArray& state, const QByteArray& home)
        : state_(qgetenv("XDG_STATE_HOME")), home_(qgetenv("HOME")) {
        qputenv("XDG_STATE_HOME", state);
        qputenv("HOME", home);
    }
    ~StateHome() {
        qputenv("XDG_STATE_HOME", state_);
        qputenv("HOME", home_);
    }
    QByteArray state_, home_;
};

TEST(PassedOverMemory, ToldOnceAgainAfterAChangeAndAfterItWasGone) {
    TempTree state;
    StateHome env(state.root(), "/nonexistent");
    const QByteArray music = "/home/me/Music";
    const QByteArray other = "/home/me/Other";
    const struct {
        const char* what;
        QByteArray folder;
        PassedOverMusic found;
        bool told;
    } steps[] = {
        {"first start", music, {2, 3, 0, true}, true},
        {"second start, the same", music, {2, 3, 0, true}, false},
        {"another folder has its own memory", other, {2, 3, 0, true}, true},
        {"one more in other case", music, {2, 4, 0, true}, true},
        {"a file beside the program", music, {2, 4, 1, true}, true},
        {"the look ran out of budget", music, {2, 4, 1, false}, true},
        {"the same again", music, {2, 4, 1, false}, false},
        {"all put right: nothing to tell", music, {0, 0, 0, true}, false},
        {"passed over again", music, {2, 4, 1, false}, true},
        {"the other folder is as it was", other, {2, 3, 0, true}, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(sorvinta::passedOverToBeTold(s.folder, s.found), s.told);
    }
    // Under $XDG_STATE_HOME/sorvinta, one file per folder.
    const QString file = sorvinta::passedOverMemoryFile(music);
    EXPECT_TRUE(file.startsWith(QString::fromUtf8(state.root() + "/sorvinta/passed-over-")))
        << file.toStdString();
    EXPECT_NE(file, sorvinta::passedOverMemoryFile(other));
    QFile remembered(file);
    ASSERT_TRUE(remembered.open(QIODevice::ReadOnly));
    EXPECT_EQ(remembered.readAll(), "2 4 1 0\n/home/me/Music\n");
}

TEST(PassedOverMemory, WithoutAStateHomeItLivesUnderHomeAndWithoutEitherItTellsEachTime) {
    TempTree home;
    {
        StateHome env("relative/is/ignored", home.root());
        // The key as the desktop entry's: printf %s /m | sha256sum | cut -c1-16
        EXPECT_EQ(sorvinta::passedOverMemoryFile("/m").toUtf8(),
                  home.root() + "/.local/state/sorvinta/passed-over-4da12da337c23c0a");
        EXPECT_TRUE(sorvinta::passedOverToBeTold("/m", {1, 0, 0, true}));
        EXPECT_FALSE(sorvinta::passedOverToBeTold("/m", {1, 0, 0, true}));
    }
    {
        StateHome env("", "");
        EXPECT_TRUE(sorvinta::passedOverMemoryFile("/m").isEmpty());
        EXPECT_TRUE(sorvinta::passedOverToBeTold("/m", {1, 0, 0, true}));
        EXPECT_TRUE(sorvinta::passedOverToBeTold("/m", {1, 0, 0, true}));
    }
}

}  // namespace
