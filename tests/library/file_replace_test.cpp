// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The atomic file replace's own leftovers: what a kill between creating the hidden temporary
// file and renaming it leaves behind, and that only those go at the next start.

#include "library/file_replace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <csignal>

#include "library/folder_handle.h"
#include "temp_tree.h"

using sorvinta::FolderHandle;
using sorvinta::removeReplaceLeftovers;
using sorvinta::replaceFile;

namespace {

TEST(ReplaceLeftovers, OnlyTheTemporaryFilesOfTheNamedFilesGo) {
    struct Case {
        const char* entry;
        bool removed;
    };
    const Case cases[] = {
        {".muini.dat.sorvinta-tmp-3wZ0aQ", true},
        {".list.csv.sorvinta-tmp-000000", true},
        {".list.csv.sorvinta-tmp-zzzzzz", true},
        {".muini.dat.sorvinta-tmp-", false},         // no random part
        {".muini.dat.sorvinta-tmp-3wZ0a", false},    // five characters
        {".muini.dat.sorvinta-tmp-3wZ0aQx", false},  // seven
        {".muini.dat.sorvinta-tmp-3w-0aQ", false},   // not of the random part's alphabet
        {".muini.dat.sorvinta-TMP-3wZ0aQ", false},   // the marker's case counts
        {"muini.dat.sorvinta-tmp-3wZ0aQ", false},    // not hidden
        {".other.sorvinta-tmp-3wZ0aQ", false},       // another file's
        // What a user keeps beside the program, and the older naming's leftovers: never touched.
        {".muini.dat.3w5e11264sgsf", false},
        {".muini.dat.0", false},
        {".list.csv.old", false},
        {".muini.dat.bak", false},
        {".list.csv.2024", false},
        {".list.csv.Old", false},
        {"muini.dat~", false},
        {"muini.dat", false},
        {"list.csv", false},
    };
    TempTree t;
    for (const Case& c : cases) t.file(c.entry, "x");
    t.folder(".list.csv.sorvinta-tmp-dir001");  // a folder of that form is not a leftover
    ASSERT_EQ(::symlink("muini.dat", t.at(".muini.dat.sorvinta-tmp-link01").constData()), 0);

    int expected = 0;
    for (const Case& c : cases) expected += c.removed;
    EXPECT_EQ(removeReplaceLeftovers(FolderHandle(t.root()).fd(), {"muini.dat", "list.csv"}),
              expected);
    const QStringList left = contents(t);
    for (const Case& c : cases)
        EXPECT_EQ(left.contains(QString::fromUtf8(c.entry)), !c.removed) << c.entry;
    EXPECT_TRUE(left.contains(".list.csv.sorvinta-tmp-dir001"));
    EXPECT_TRUE(left.contains(".muini.dat.sorvinta-tmp-link01"));
}

TEST(ReplaceLeftovers, AFileOfThatFormOwnedBySomeoneElseStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TempTree t;
    t.file(".muini.dat.sorvinta-tmp-Other1", "not ours");
    ASSERT_EQ(::chown(t.at(".muini.dat.sorvinta-tmp-Other1").constData(), 65534, 65534), 0);
    EXPECT_EQ(removeReplaceLeftovers(FolderHandle(t.root()).fd(), {"muini.dat"}), 0);
    EXPECT_EQ(readFile(t.at(".muini.dat.sorvinta-tmp-Other1")), "not ours");
}

TEST(ReplaceLeftovers, WhatAKilledReplaceLeavesIsRemovedAndTheOldFileIsWhole) {
    TempTree t;
    t.file("list.csv", "old list");
    // A child is killed part way through writing the new list: a file size limit raises
    // SIGXFSZ, whose default action ends the process at once, as a kill would.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, SIG_DFL);
        (void)replaceFile(FolderHandle(t.root()).fd(), "list.csv", QByteArray(1 << 20, 'x'));
        ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList left = contents(t);
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
    EXPECT_TRUE(left[0].startsWith(".list.csv.sorvinta-tmp-")) << left[0].toStdString();
    EXPECT_EQ(left[0].size(), qsizetype(sizeof ".list.csv.sorvinta-tmp-XXXXXX") - 1);

    EXPECT_EQ(removeReplaceLeftovers(FolderHandle(t.root()).fd(), {"muini.dat", "list.csv"}), 1);
    EXPECT_EQ(contents(t), QStringList{"list.csv"});
    QFile old(QFile::decodeName(t.at("list.csv")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old list"));
    EXPECT_EQ(removeReplaceLeftovers(FolderHandle(t.at("missing")).fd(), {"list.csv"}), 0);
}

}  // namespace

namespace {

TEST(ReplaceFile, TheNewFileHasTheModeOfAnyNewFileOfTheUser) {
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        TempTree t;
        t.file("list.csv", "old");
        const mode_t before = ::umask(mask);
        const sorvinta::FsResult<> written =
            replaceFile(FolderHandle(t.root()).fd(), "list.csv", "new");
        ::umask(before);
        ASSERT_TRUE(written) << written.error().what;
        struct stat st;
        ASSERT_EQ(::stat(t.at("list.csv").constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
    }
}

// The gate before the old file is touched: asked once the new bytes are aside; a no leaves the
// old file whole and nothing of the new one behind.
TEST(ReplaceFile, AGateThatSaysNoLeavesTheOldFileAsItIs) {
    for (const bool may : {true, false}) {
        SCOPED_TRACE(may ? "yes" : "no");
        TempTree t;
        t.file("muini.dat", "1,2\r\n");
        int asked = 0;
        QStringList aside;  // what the folder held when the gate was asked
        const FolderHandle folder(t.root());
        const sorvinta::FsResult<> written = replaceFile(folder.fd(), "muini.dat", "2,3\r\n",
                                                         sorvinta::WhenFolderIsReadOnly::Fail, [&] {
                                                             ++asked;
                                                             aside = contents(t);
                                                             return may;
                                                         });
        EXPECT_EQ(written.ok(), may);
        EXPECT_EQ(written.number(), may ? 0 : ECANCELED);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(aside.size(), 2) << "the new bytes were not aside yet";
        EXPECT_EQ(readFile(t.at("muini.dat")), may ? "2,3\r\n" : "1,2\r\n");
        EXPECT_EQ(contents(t), QStringList{"muini.dat"});
    }
}

}  // namespace
