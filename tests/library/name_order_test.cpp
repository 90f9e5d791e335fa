// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/name_order.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <clocale>
#include <vector>

#include "library/folder_listing.h"
#include "temp_tree.h"

using sorvinta::compareNames;

namespace {

struct Before {
    const char* first;
    const char* second;
};

// Each pair: the first name comes before the second.
const Before kOrdered[] = {
    {"track2", "track10"},                                // digit runs by value
    {"track9.mp3", "track10.mp3"},                        //
    {"a99999999999999999999", "a100000000000000000000"},  // longer than 64 bits
    {"track02", "track2"},                                // same value: raw bytes decide
    {"track2", "track02b"},                               // value first, then what follows
    {"a", "B"},                                           // case-insensitive
    {"ABC", "abc"},                                       // alike: raw bytes decide
    {"a", "a1"},                                          // a prefix first
    {"a 1", "a1"},                                        // space before a number
    {"a1", "a:"},                                         // a number where digits sort
    {"a1", "aa"},                                         //
    {"z", "\xc3\xa9"},                                    // é after ASCII letters
    {"\xc3\xa9", "\xc3\x89x"},                            // é and É fold alike
    {"\xe3\x81\x82", "\xe3\x81\x84"},                     // あ before い
    {"\xef\xbc\x91\xef\xbc\x90", "\xef\xbc\x92"},         // fullwidth １０ before ２: no numbers
    {"\xf0\x9f\x8e\xb5", "\xff"},                         // invalid bytes after characters
    {"\xc3\xa9", "\xe9"},                                 // é before a lone Latin-1 byte
    {"\xc0\xaf", "\xc0\xb0"},                             // overlong form: two invalid bytes
};

}  // namespace

TEST(NameOrder, PairsCompareBothWaysAndEqualOnlyToThemselves) {
    for (const Before& p : kOrdered) {
        EXPECT_LT(compareNames(p.first, p.second), 0) << p.first << " / " << p.second;
        EXPECT_GT(compareNames(p.second, p.first), 0) << p.second << " / " << p.first;
        EXPECT_EQ(compareNames(p.first, p.first), 0) << p.first;
    }
}

TEST(NameOrder, DoesNotFollowTheLocale) {
    const char* names[] = {"b", "A", "a", "\xc3\xa9", "e10", "e9", "_x", "Z"};
    auto sorted = [&] {
        std::vector<QByteArray> v(std::begin(names), std::end(names));
        std::sort(v.begin(), v.end(),
                  [](const QByteArray& x, const QByteArray& y) { return compareNames(x, y) < 0; });
        return v;
    };
    const auto inC = sorted();
    if (std::setlocale(LC_ALL, "C.UTF-8") || std::setlocale(LC_ALL, "en_US.UTF-8")) {
        EXPECT_EQ(sorted(), inC);
    }
    std::setlocale(LC_ALL, "C");
    // "Z" folds to "z", which sorts before "é".
    EXPECT_EQ(inC, (std::vector<QByteArray>{"_x", "A", "a", "b", "e9", "e10", "Z", "\xc3\xa9"}));
}

TEST(FolderListing, GivesFoldersAndFilesSortedAndSkipsOtherKinds) {
    TempTree t;
    for (const char* f : {"b10", "B2", "a", "_"}) t.folder(f);
    for (const char* f : {"t10.mp3", "t9.mp3", "T1.mp3", "x"}) t.file(f);
    t.link("a", "lnk-dir");
    t.link("x", "lnk-file");
    t.link("nowhere", "dangling");
    ASSERT_EQ(::mkfifo(t.at("fifo").constData(), 0644), 0);

    sorvinta::FolderListing listing;
    ASSERT_TRUE(listing.read(t.root()));
    std::vector<QByteArray> folders, files;
    for (qsizetype i = 0; i < listing.folderCount(); ++i)
        folders.push_back(listing.folder(i).toByteArray());
    for (qsizetype i = 0; i < listing.fileCount(); ++i)
        files.push_back(listing.file(i).toByteArray());
    EXPECT_EQ(folders, (std::vector<QByteArray>{"_", "a", "B2", "b10", "lnk-dir"}));
    EXPECT_EQ(files, (std::vector<QByteArray>{"lnk-file", "T1.mp3", "t9.mp3", "t10.mp3", "x"}));

    EXPECT_FALSE(listing.read(t.at("missing")));
    EXPECT_FALSE(listing.read(t.at("x")));  // a file, not a folder
    EXPECT_EQ(listing.folderCount() + listing.fileCount(), 0);
}
