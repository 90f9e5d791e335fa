// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library/library_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

#include "library/folder_listing.h"
#include "library/folder_prefetch.h"
#include "temp_tree.h"

using sorvinta::isMusicFileName;
using sorvinta::scanLibrary;
using sorvinta::ScanResult;
using sorvinta::TrackTable;

namespace {

// Track numbers start at 1, so the loop runs up to and including count(); entry(0) and
// entry(count() + 1) give an empty array, as the last test checks.
std::vector<QByteArray> entries(const TrackTable& t) {
    std::vector<QByteArray> out;
    for (int n = 1; n <= t.count(); ++n) out.push_back(t.entry(n));
    return out;
}

// Start-up's way over the same folder: its listing read through the folder's open handle (the
// handle opened as a path only, which cannot list, the folder's own way), the subfolders'
// listings under way before the scan starts: started over top's folders once they are known, or
// over the names that may be folders (folders and links) before the links are looked up.
ScanResult scanAsStartUpDoes(const TempTree& t, int flags, bool beforeTheLinks) {
    const int fd = ::open(t.root().constData(), flags | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    sorvinta::FolderListing top;
    EXPECT_TRUE(top.readHandle(fd));
    std::unique_ptr<sorvinta::FolderPrefetch> subfolders;
    std::function<void(std::vector<QByteArray>)> listAhead;
    if (beforeTheLinks)
        listAhead = [&](std::vector<QByteArray> names) {
            subfolders = std::make_unique<sorvinta::FolderPrefetch>(fd, std::move(names),
                                                                    std::function<bool()>());
        };
    // Read again from the start, wherever the handle stood.
    EXPECT_TRUE(top.readHandle(fd, {}, listAhead));
    if (beforeTheLinks) {
        EXPECT_NE(subfolders, nullptr) << "a local disk gives every entry's kind";
        // The links found to be no folders are passed over, as start-up does once it knows.
        qsizetype f = 0;
        for (size_t i = 0; subfolders && i < subfolders->names().size(); ++i) {
            if (f < top.folderCount() && top.folder(f) == subfolders->names()[i])
                ++f;
            else
                subfolders->passOver(i);
        }
    }
    if (!subfolders)
        subfolders = std::make_unique<sorvinta::FolderPrefetch>(fd, sorvinta::subfolderNames(top),
                                                                std::function<bool()>());
    ScanResult r = scanLibrary(*subfolders);
    ::close(fd);
    return r;
}

// Every case scanned both ways: by the folder's name and as start-up scans it.
ScanResult scan(const TempTree& t, int* yields = nullptr) {
    int count = 0;
    ScanResult r = scanLibrary(t.root(), [&] { ++count; });
    if (yields) *yields = count;
    for (const int flags : {O_RDONLY, O_PATH})
        for (const bool beforeTheLinks : {false, true}) {
            const ScanResult again = scanAsStartUpDoes(t, flags, beforeTheLinks);
            EXPECT_EQ(entries(again.tracks), entries(r.tracks))
                << "open flags " << flags << ", listed before the links " << beforeTheLinks;
            EXPECT_EQ(again.lastAcceptedName, r.lastAcceptedName)
                << "open flags " << flags << ", listed before the links " << beforeTheLinks;
        }
    return r;
}

}  // namespace

// The match is on the name's last bytes, so a bare "wav" or "songmp3" passes. "a.midi" ends in
// "idi", not "mid", so the four-letter suffix needs its own check. Fullwidth letters and a
// trailing space don't match.
TEST(MusicFileName, ExactCaseSuffixWithoutDot) {
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {
        {"a.wav", true},
        {"a.wma", true},
        {"a.mp3", true},
        {"a.mp2", true},
        {"a.mid", true},
        {"a.midi", true},
        {"wav", true},
        {"mid", true},
        {"midi", true},
        {"xmidi", true},
        {"songmp3", true},
        {"x.midi", true},
        {"A.WAV", false},
        {"x.Mp3", false},
        {"x.MID", false},
        {"x.mp3.txt", false},
        {"x.mp3 ", false},
        {"x.mp4", false},
        {"x.mi", false},
        {"idi", false},
        {"av", false},
        {"", false},
        {"x.wav~", false},
        {"x.midI", false},
        {"\xe6\x9b\xb2.mp3", true},
        {"x.\xef\xbd\x8d\xef\xbd\x90\x33", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isMusicFileName(c.name), c.accepted) << c.name;
}

TEST(LibraryScan, TwoLevelsOnlyInNameOrderWithObAndAYieldPerFile) {
    TempTree t;
    t.file("top.mp3");  // in the music folder itself: never looked at
    t.folder("b");
    t.file("b/02 x.mid");
    t.file("b/cover.jpg");
    t.file("b/10 y.wav");
    t.folder("b/deeper");
    t.file("b/deeper/z.mp3");
    t.folder("a");
    t.file("a/one.MP3");
    t.file("a/one.mp3");
    t.folder("empty");
    t.folder("c");
    t.file("c/notes.txt");

    int yields = 0;
    const ScanResult r = scan(t, &yields);
    EXPECT_EQ(entries(r.tracks),
              (std::vector<QByteArray>{"\\a\\one.mp3", "\\b\\02 x.mid", "\\b\\10 y.wav"}));
    EXPECT_EQ(r.lastAcceptedName, "10 y.wav");
    EXPECT_EQ(yields, 6);  // every file directly in a subfolder, accepted or not
    EXPECT_EQ(r.tracks.path(t.root(), 2), t.at("b/02 x.mid"));
}

TEST(LibraryScan, ObIsTheLastAcceptedEvenWhenLaterFilesAreNot) {
    TempTree t;
    t.folder("a");
    t.file("a/x.midi");
    t.folder("b");
    t.file("b/readme");
    const ScanResult r = scan(t);
    EXPECT_EQ(r.tracks.count(), 1);
    EXPECT_EQ(r.lastAcceptedName, "x.midi");
}

TEST(LibraryScan, EmptyOrMissingLibraries) {
    TempTree t;
    EXPECT_EQ(scan(t).tracks.count(), 0);
    t.folder("a");
    t.file("a/x.txt");
    const ScanResult r = scan(t);
    EXPECT_EQ(r.tracks.count(), 0);
    EXPECT_TRUE(r.lastAcceptedName.isEmpty());
    EXPECT_EQ(scanLibrary(t.at("missing"), {}).tracks.count(), 0);
}

TEST(LibraryScan, StopsRightAfterTheFiftyThousandth) {
    TempTree t;
    // "a": 30000 tracks and 5 other files; "b": 20010 tracks; "c" must not be looked at.
    t.folder("a");
    for (int i = 1; i <= 30000; ++i) t.file("a/f" + QByteArray::number(i) + ".mp3");
    for (int i = 1; i <= 5; ++i) t.file("a/z" + QByteArray::number(i) + ".txt");
    t.folder("b");
    for (int i = 1; i <= 20010; ++i) t.file("b/f" + QByteArray::number(i) + ".wav");
    t.folder("c");
    t.file("c/late.mp3");

    int calls = 0;
    const ScanResult r = scanLibrary(t.root(), [&] { ++calls; });
    EXPECT_EQ(r.tracks.count(), TrackTable::kMaxTracks);
    EXPECT_EQ(r.tracks.entry(TrackTable::kMaxTracks), "\\b\\f20000.wav");
    EXPECT_EQ(r.tracks.entry(30000), "\\a\\f30000.mp3");
    EXPECT_EQ(r.lastAcceptedName, "f20000.wav");
    EXPECT_EQ(calls, 30005 + 19999);  // no yield after the 50000th
}

TEST(LibraryScan, PassesOverFoldersThatCannotBeRead) {
    TempTree t;
    t.folder("a");
    t.file("a/1.mp3");
    t.folder("b");  // removed during the scan, after the top folder was listed
    t.file("b/2.mp3");
    t.link("nowhere", "c");  // dangling: neither a folder nor a file
    t.folder("d");
    t.file("d/3.mp3");
    t.folder("e");
    t.file("e/4.mp3");
    const bool asRoot = ::geteuid() == 0;  // permissions do not stop root
    if (!asRoot) {
        ASSERT_EQ(::chmod(t.at("e").constData(), 0), 0);
    }

    // "b" goes after the top folder was listed and before the scan reads it.
    const int fd = ::open(t.root().constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    sorvinta::FolderListing top;
    ASSERT_TRUE(top.read(fd, "."));
    ASSERT_EQ(::unlink(t.at("b/2.mp3").constData()), 0);
    ASSERT_EQ(::rmdir(t.at("b").constData()), 0);
    const ScanResult r = scanLibrary(fd, top);
    ::close(fd);
    if (!asRoot) ::chmod(t.at("e").constData(), 0755);
    std::vector<QByteArray> expected = {"\\a\\1.mp3", "\\d\\3.mp3"};
    if (asRoot) expected.push_back("\\e\\4.mp3");
    EXPECT_EQ(entries(r.tracks), expected);
}

TEST(LibraryScan, LinksCountByWhatTheyPointAt) {
    TempTree t;
    t.folder("real");
    t.file("real/a.mp3");
    t.link("real", "via-link");
    t.folder("w");
    // A relative target is resolved from the link's own folder, here w, hence the "../".
    t.link("../real/a.mp3", "w/b.mp3");
    t.link("missing.mp3", "w/c.mp3");
    t.link("../real", "w/d.mp3");  // a folder named like a track
    // A FIFO has an accepted name but is not a regular file, so it is neither listed nor counted.
    ASSERT_EQ(::mkfifo(t.at("w/e.mp3").constData(), 0644), 0);
    int yields = 0;
    const ScanResult r = scan(t, &yields);
    EXPECT_EQ(entries(r.tracks),
              (std::vector<QByteArray>{"\\real\\a.mp3", "\\via-link\\a.mp3", "\\w\\b.mp3"}));
    // One call each for real/a.mp3, via-link/a.mp3 and w/b.mp3: the same file reached three ways
    // is three tracks.
    EXPECT_EQ(yields, 3);
}

TEST(LibraryScan, OddNamesKeepTheirBytesInEntryAndPath) {
    TempTree t;
    const QByteArray folders[] = {"back\\slash", "\xe6\x9b\xb2 \"quoted\"", "latin\xe9"};
    const QByteArray files[] = {"a\\b.mp3", "\xe5\xa4\x9c, 'x'.wav", "\xff\xfe.mid"};
    for (int i = 0; i < 3; ++i) {
        t.folder(folders[i]);
        t.file(folders[i] + "/" + files[i], "track" + QByteArray::number(i));
    }
    const ScanResult r = scan(t);
    ASSERT_EQ(r.tracks.count(), 3);
    // Folders in name order: "back\slash", "latin\xe9", then the one starting with a CJK letter.
    const int order[] = {0, 2, 1};
    EXPECT_EQ(r.lastAcceptedName, files[1]);
    for (int n = 1; n <= 3; ++n) {
        const int i = order[n - 1];
        EXPECT_EQ(r.tracks.entry(n), "\\" + folders[i] + "\\" + files[i]);
        EXPECT_EQ(r.tracks.path(t.root(), n), t.root() + "/" + folders[i] + "/" + files[i]);
        EXPECT_EQ(readFile(r.tracks.path(t.root(), n)), "track" + QByteArray::number(i));
    }
    EXPECT_EQ(r.tracks.entry(0), QByteArray());
    EXPECT_EQ(r.tracks.entry(4), QByteArray());
    EXPECT_EQ(r.tracks.path(t.root(), 0), t.root());
}
