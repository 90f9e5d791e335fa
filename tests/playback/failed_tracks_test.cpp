// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The failed tracks of a run: which tracks are left in either direction, a track forgotten only
// when its file changes, and the recheck of their files bounded per call and going round.

#include "playback/failed_tracks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

namespace sorvinta::testing {
namespace {

void writeFile(const QByteArray& path, const QByteArray& bytes) {
    QFile f(QFile::decodeName(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(FailedTracks, FindsTheTracksNotFailedInEitherDirection) {
    FailedTracks f;
    f.reset(6);
    for (int n : {1, 3, 4, 6}) f.markFailed(n, "/nonexistent");
    EXPECT_EQ(f.usable(), 2);
    EXPECT_TRUE(f.failed(3));
    EXPECT_FALSE(f.failed(2));
    EXPECT_FALSE(f.failed(0));
    EXPECT_FALSE(f.failed(7));
    struct Case {
        int from, step, expected;
    };
    const Case cases[] = {{2, 1, 2}, {3, 1, 5}, {6, 1, 2}, {3, -1, 2}, {1, -1, 5}, {6, -1, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(firstNotFailed(c.from, c.step, 6, f), c.expected) << c.from << " by " << c.step;
    EXPECT_EQ(f.nthUsable(1), 2);
    EXPECT_EQ(f.nthUsable(2), 5);
    EXPECT_EQ(f.nthUsable(3), 0);
    f.markFailed(2, "/nonexistent");
    f.markFailed(5, "/nonexistent");
    f.markFailed(5, "/nonexistent");  // counted once
    EXPECT_EQ(f.usable(), 0);
    EXPECT_EQ(firstNotFailed(1, 1, 6, f), 0);
}

TEST(FailedTracks, ATrackIsForgottenOnlyWhenItsFileChanges) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path()) + "/x.wma";
    const QByteArray other = QFile::encodeName(dir.path()) + "/y.wma";
    struct Case {
        const char* name;
        std::function<void()> change;  // nothing: the file stays as it was
        bool forgotten;
    };
    const Case cases[] = {
        {"unchanged", nullptr, false},
        {"other bytes", [&] { writeFile(path, "longer bytes"); }, true},
        {"same size, another modification time",
         [&] {
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000, 0}};
             ::utimensat(AT_FDCWD, path.constData(), times, 0);
         },
         true},
        {"replaced by another file of the same bytes",
         [&] {
             writeFile(other, "bytes");
             ::rename(other.constData(), path.constData());
         },
         true},
        {"removed", [&] { ::unlink(path.constData()); }, true},
    };
    for (const Case& c : cases) {
        writeFile(path, "bytes");
        FailedTracks f;
        f.reset(3);
        f.markFailed(2, path);
        if (c.change) c.change();
        const auto pathOfTrack = [&](int) { return path; };
        EXPECT_EQ(f.recheck(10, 10, pathOfTrack), c.forgotten ? 1 : 0) << c.name;
        EXPECT_EQ(f.failed(2), !c.forgotten) << c.name;
    }
    // A file that was missing at the failure and has appeared since.
    ::unlink(path.constData());
    FailedTracks f;
    f.reset(1);
    f.markFailed(1, path);
    EXPECT_EQ(f.recheck(10, 10, [&](int) { return path; }), 0);
    writeFile(path, "bytes");
    EXPECT_EQ(f.recheck(10, 10, [&](int) { return path; }), 1);
}

TEST(FailedTracks, TheRecheckIsBoundedAndGoesRound) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path()) + "/x.mp3";
    writeFile(path, "a");
    FailedTracks f;
    f.reset(10);
    for (int n = 1; n <= 10; ++n) f.markFailed(n, path);
    int stats = 0;
    const auto counting = [&](int) {
        ++stats;
        return path;
    };
    EXPECT_EQ(f.recheck(100, 100, counting), 0);  // unchanged: each file looked at once
    EXPECT_EQ(stats, 10);
    writeFile(path, "changed");  // every track's file, as they share it
    stats = 0;
    EXPECT_EQ(f.recheck(100, 3, counting), 3);  // three stats at most
    EXPECT_EQ(stats, 3);
    EXPECT_EQ(f.recheck(2, 100, counting), 2);    // two tracks visited at most
    EXPECT_EQ(f.recheck(100, 100, counting), 5);  // the round goes on and wraps
    EXPECT_EQ(f.usable(), 10);
    stats = 0;
    EXPECT_EQ(f.recheck(100, 100, counting), 0);  // nothing failed: nothing looked at
    EXPECT_EQ(stats, 0);
}

}  // namespace
}  // namespace sorvinta::testing
