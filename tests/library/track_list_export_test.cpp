// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/track_list_export.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "library/folder_handle.h"
#include "temp_tree.h"

using sorvinta::exportTrackList;
using sorvinta::FolderHandle;
using sorvinta::trackListBytes;
using sorvinta::TrackTable;

namespace {

TrackTable threeTracks() {
    TrackTable t;
    const int a = t.addFolder("a");
    const int j = t.addFolder("\xe6\x9b\xb2");  // 曲
    t.add(a, "x.mp3");
    t.add(a, "y \"2\".wav");
    t.add(j, "\xe5\xa4\x9c.mid");  // 夜.mid
    return t;
}

const QByteArray kThreeTracks =
    "1,\"\\a\\x.mp3\r\"\r\n"
    "2,\"\\a\\y \"\"2\"\".wav\r\"\r\n"  // a quote in a name is doubled
    "3,\"\\\xe6\x9b\xb2\\\xe5\xa4\x9c.mid\r\"\r\n";

}  // namespace

TEST(TrackListExport, WritesOneRecordPerTrackAndReplacesTheOldList) {
    TempTree t;
    EXPECT_EQ(trackListBytes(threeTracks()), kThreeTracks);

    t.file("list.csv", QByteArray(5000, 'o'));  // longer than the new list: nothing may remain
    const sorvinta::FsResult<> exported =
        exportTrackList(FolderHandle(t.root()).fd(), threeTracks());
    ASSERT_TRUE(exported) << exported.error().what;
    EXPECT_EQ(readFile(t.at("list.csv")), kThreeTracks);

    TrackTable one;
    one.add(one.addFolder("b"), "z.mp2");
    ASSERT_TRUE(exportTrackList(FolderHandle(t.root()).fd(), one));
    EXPECT_EQ(readFile(t.at("list.csv")), "1,\"\\b\\z.mp2\r\"\r\n");
    EXPECT_EQ(contents(t), QStringList{"list.csv"});  // no temporary left behind

    ASSERT_TRUE(exportTrackList(FolderHandle(t.root()).fd(), TrackTable()));
    EXPECT_EQ(readFile(t.at("list.csv")), QByteArray());
    EXPECT_EQ(contents(t), QStringList{"list.csv"});
}

TEST(TrackListExport, AQuoteInANameIsDoubledAndEveryOtherByteStays) {
    struct Case {
        QByteArray folder, file, record;
    };
    const Case cases[] = {
        {"Weird \"dq\"", "x.mp3", "1,\"\\Weird \"\"dq\"\"\\x.mp3\r\"\r\n"},
        {"f", "\"", "1,\"\\f\\\"\"\r\"\r\n"},        // a name that is only a quote
        {"f", "end\"", "1,\"\\f\\end\"\"\r\"\r\n"},  // before the CR of the field
        {"f", "a,b\r\n\"c.wav", "1,\"\\f\\a,b\r\n\"\"c.wav\r\"\r\n"},  // commas and breaks stay
        {"\xff\"\xfe", "x.mid", "1,\"\\\xff\"\"\xfe\\x.mid\r\"\r\n"},  // not UTF-8
    };
    for (const Case& c : cases) {
        TrackTable t;
        t.add(t.addFolder(c.folder), c.file);
        EXPECT_EQ(trackListBytes(t), c.record) << c.folder.constData() << " " << c.file.constData();
    }
}

TEST(TrackListExport, FiftyThousandRecordsInOrder) {
    TrackTable big;
    const int f = big.addFolder("f");
    for (int i = 1; i <= TrackTable::kMaxTracks + 1; ++i) big.add(f, QByteArray::number(i));
    ASSERT_EQ(big.count(), TrackTable::kMaxTracks);  // the table holds no more
    const QByteArray bytes = trackListBytes(big);
    EXPECT_EQ(bytes.count("\r\"\r\n"), TrackTable::kMaxTracks);
    EXPECT_TRUE(bytes.startsWith("1,\"\\f\\1\r\"\r\n2,\"\\f\\2\r\"\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\"\r\n50000,\"\\f\\50000\r\"\r\n"));
}

TEST(TrackListExport, AFailedExportLeavesTheOldListAndNoTemporary) {
    TempTree t;
    // The folder does not exist: nothing can be created. The error names the list, then the
    // system's text, as stderr says it.
    const sorvinta::FsResult<> noFolder =
        exportTrackList(FolderHandle(t.at("missing")).fd(), threeTracks());
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.error().number, EBADF);
    EXPECT_EQ(noFolder.error().what, std::string("list.csv: ") + std::strerror(EBADF));

    // "list.csv" is a folder with something in it: nothing is written in its place.
    t.folder("list.csv");
    t.file("list.csv/keep", "kept");
    const sorvinta::FsResult<> aFolder =
        exportTrackList(FolderHandle(t.root()).fd(), threeTracks());
    ASSERT_FALSE(aFolder);
    EXPECT_EQ(aFolder.error().number, EISDIR);
    EXPECT_EQ(readFile(t.at("list.csv/keep")), "kept");
    EXPECT_EQ(contents(t), QStringList{"list.csv"});
}

TEST(TrackListExport, AWriteThatFailsHalfwayLeavesTheOldListWhole) {
    TempTree t;
    t.file("list.csv", "old list");
    TrackTable big;
    const int f = big.addFolder("f");
    for (int i = 0; i < 1000; ++i) big.add(f, "track" + QByteArray::number(i) + ".mp3");

    // A file size limit makes the write stop part way, whoever runs the test.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const sorvinta::FsResult<> exported = exportTrackList(FolderHandle(t.root()).fd(), big);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error().number, EFBIG);
    EXPECT_EQ(readFile(t.at("list.csv")), "old list");
    EXPECT_EQ(contents(t), QStringList{"list.csv"});
}
