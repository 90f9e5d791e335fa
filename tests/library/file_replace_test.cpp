// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The atomic file replace's own leftovers: what a kill between creating the hidden temporary
// file and renaming it leaves behind, and that only those go at the next start.

#include "library/file_replace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <csignal>

#include "temp_tree.h"

using sorvinta::removeReplaceLeftovers;
using sorvinta::replaceFile;

namespace {

TEST(ReplaceLeftovers, OnlyTheTemporaryFilesOfTheNamedFilesGo) {
    struct Case {
        const char* entry;
        bool removed;
    };
    const Case cases[] = {
        {".muini.dat.3w5e11264sgsf", true},  // the longest random part: 2^64 - 1
        {".muini.dat.0", true},
        {".list.csv.k2j4h", true},
        {".muini.dat.", false},                // no random part
        {".muini.dat.3w5e11264sgsf0", false},  // longer than any 64-bit number
        {".muini.dat.ABC", false},             // not how the random part is written
        {".muini.dat.a-b", false},
        {".muini.dat.a.b", false},
        {"muini.dat.abc", false},  // not hidden
        {".other.abc", false},     // another file's
        {"muini.dat", false},
        {"list.csv", false},
    };
    TempTree t;
    for (const Case& c : cases) t.file(c.entry, "x");
    t.folder(".list.csv.dir1");  // a folder of that form is not a leftover
    ASSERT_EQ(::symlink("muini.dat", t.at(".muini.dat.link1").constData()), 0);

    int expected = 0;
    for (const Case& c : cases) expected += c.removed;
    EXPECT_EQ(removeReplaceLeftovers(t.root(), {"muini.dat", "list.csv"}), expected);
    const QStringList left = contents(t);
    for (const Case& c : cases)
        EXPECT_EQ(left.contains(QString::fromUtf8(c.entry)), !c.removed) << c.entry;
    EXPECT_TRUE(left.contains(".list.csv.dir1"));
    EXPECT_TRUE(left.contains(".muini.dat.link1"));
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
        std::string error;
        replaceFile(t.root(), "list.csv", QByteArray(1 << 20, 'x'), error);
        ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList left = contents(t);
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
    EXPECT_TRUE(left[0].startsWith(".list.csv.")) << left[0].toStdString();

    EXPECT_EQ(removeReplaceLeftovers(t.root(), {"muini.dat", "list.csv"}), 1);
    EXPECT_EQ(contents(t), QStringList{"list.csv"});
    QFile old(QFile::decodeName(t.at("list.csv")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old list"));
    EXPECT_EQ(removeReplaceLeftovers(t.at("missing"), {"list.csv"}), 0);
}

}  // namespace
