// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The hostile tag set (testkit's hostileTagFiles) through the real program on a private
// session bus: the monitor's ticks keep their pace while each file's tags are read, and MPRIS
// shows what a careful reader finds, once, when it has it. The ticks are the trace's
// "status ... mode" lines, stamped as they arrive; the longest gap between two of them is the
// window's longest stall (printed, for the record), compared with that over untagged files.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <filesystem>

#include "desktop_session.h"
#include "testkit/hostile_media.h"
#include "testkit/media_fixtures.h"
#include "testkit/program_folder.h"
#include "testkit/temp_dir.h"

namespace desktoptest {
namespace {

namespace fs = std::filesystem;
using testkit::Encoding;

// a/: the hostile set, numbered in play order; b/: the same sound without tags. The saved place
// is track 0, so that playing starts at track 2, the first of the set: track 1 stands before it.
constexpr int kFirstHostile = 2;
struct HostileLibrary {
    std::vector<testkit::hostile::HostileTags> files;
    std::vector<std::string> names;
    std::unique_ptr<testkit::ProgramFolder> folder;
    bool ok = false;

    HostileLibrary() {
        testkit::TempDir scratch;
        std::string error;
        if (!testkit::writeTone(scratch / "t.mp3", Encoding::Mp3, 1.0, error) ||
            !testkit::writeTone(scratch / "t.wma", Encoding::Wma, 1.0, error) ||
            !testkit::writeTone(scratch / "t.wav", Encoding::Wav, 1.0, error))
            return;
        const std::string mp3 = testkit::readBytes(scratch / "t.mp3");
        files = testkit::hostile::hostileTagFiles(mp3, testkit::readBytes(scratch / "t.wma"));
        for (std::size_t i = 0; i < files.size(); ++i)
            names.push_back("a/" + std::string(1, char('a' + i)) + "-" + files[i].name);
        const std::vector<std::string> bare = {"b/a.mp3", "b/b.wav", "b/c.wma"};
        std::vector<std::string> tracks = {"a/0-before.mp3"};
        tracks.insert(tracks.end(), names.begin(), names.end());
        tracks.insert(tracks.end(), bare.begin(), bare.end());
        folder = std::make_unique<testkit::ProgramFolder>(tracks);
        const fs::path& root = folder->root;
        std::error_code ec;
        ok = fs::create_directory(root / "a", ec) && fs::create_directory(root / "b", ec) &&
             testkit::writeBytes(root / tracks[0], testkit::hostile::withoutId3v2(mp3)) &&
             testkit::writeBytes(root / bare[0], testkit::hostile::withoutId3v2(mp3)) &&
             fs::copy_file(scratch / "t.wav", root / bare[1], ec) &&
             fs::copy_file(scratch / "t.wma", root / bare[2], ec) &&
             testkit::writeBytes(root / "muini.dat", "1,0\r\n") &&
             folder->copyProgram(SORVINTA_PROGRAM);
        for (std::size_t i = 0; ok && i < files.size(); ++i)
            ok = testkit::writeBytes(root / names[i], files[i].bytes);
    }
};

class HostileTags : public ::testing::Test, protected ProgramEnvironment {
  protected:
    void SetUp() override {
        ASSERT_TRUE(valid());
        useBusAt(bus.address());
    }
    PrivateBus bus;
};

TEST_F(HostileTags, TicksKeepTheirPaceAndMprisShowsWhatIsThere) {
    ASSERT_FALSE(bus.address().isEmpty());
    HostileLibrary lib;
    ASSERT_TRUE(lib.ok);
    const testkit::ProgramFolder& folder = *lib.folder;
    const int tracks = int(lib.names.size()) + 4;
    const auto hostile = [&](int track) {
        return track >= kFirstHostile && track < kFirstHostile + int(lib.names.size());
    };

    QProcess titles;  // every title MPRIS shows, as it changes
    titles.setProcessEnvironment(env);
    titles.start("playerctl", {"-p", "sorvinta", "--follow", "metadata", "title"});
    ASSERT_TRUE(titles.waitForStarted());

    Program p(folder.program, env);
    // The trace as it comes, each tick stamped on arrival, until the last track has played.
    struct Tick {
        qint64 ms;
        int track;
    };
    std::vector<Tick> ticks;
    QByteArray pending, seenTitles;
    QElapsedTimer clock;
    clock.start();
    QDeadlineTimer deadline(60000);
    bool lastPlayed = false, afterLast = false;
    while (!afterLast && !deadline.hasExpired() && p.process.state() == QProcess::Running) {
        p.process.waitForReadyRead(2);
        pending += p.process.readAllStandardError();
        seenTitles += titles.readAllStandardOutput();
        const qint64 now = clock.elapsed();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (!line.startsWith("sorvinta.mci: ")) continue;
            const QByteArray command = line.mid(14);
            const int track = folder.trackOf(testkit::elementOf(command));
            if (command.startsWith("status ") && command.contains(" mode =>"))
                ticks.push_back({now, track});
            if (command.startsWith("play ") && track == tracks) lastPlayed = true;
            // The last track's end: the monitor moves on from it.
            if (lastPlayed && command.startsWith("close ") && track == tracks) afterLast = true;
        }
    }
    ASSERT_TRUE(afterLast) << "it did not play through";
    ASSERT_GT(ticks.size(), 20u);

    // The longest gap between ticks while a hostile file was open or being opened, and while an
    // untagged one was.
    qint64 hostileGap = 0, bareGap = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        const qint64 gap = ticks[i].ms - ticks[i - 1].ms;
        const bool bare = !hostile(ticks[i].track) && !hostile(ticks[i - 1].track);
        (bare ? bareGap : hostileGap) = std::max(bare ? bareGap : hostileGap, gap);
    }
    std::printf(
        "longest gap between ticks: %lld ms over the hostile tag set, %lld ms over "
        "untagged files (%zu ticks)\n",
        static_cast<long long>(hostileGap), static_cast<long long>(bareGap), ticks.size());
    RecordProperty("hostile_gap_ms", int(hostileGap));
    RecordProperty("bare_gap_ms", int(bareGap));
    // A stall would be seconds (the old reader took 16 s on the TXXX flood); 100 ms a tick,
    // and room for a loaded machine.
    EXPECT_LT(hostileGap, 500);

    // Each title as the reader finds it, or the file's name when there is none; a file that
    // does not open shows nothing. No title shows the file's name first and the tags after.
    titles.waitForReadyRead(500);
    seenTitles += titles.readAllStandardOutput();
    titles.kill();
    titles.waitForFinished();
    const QByteArrayList shown = seenTitles.split('\n');
    for (std::size_t i = 0; i < lib.files.size(); ++i) {
        const auto& f = lib.files[i];
        SCOPED_TRACE(f.name);
        const std::string name = fs::path(lib.names[i]).stem().string();
        const bool opens = f.name != "35-bytes.mp3";
        if (!opens) continue;
        if (f.title.empty()) {
            EXPECT_TRUE(shown.contains(QByteArray::fromStdString(name)));
        } else {
            EXPECT_TRUE(shown.contains(QByteArray::fromStdString(f.title)));
            EXPECT_FALSE(shown.contains(QByteArray::fromStdString(name)));
        }
    }
    for (const QByteArray& t : shown) EXPECT_LE(t.size(), 1024);
    if (HasFailure()) std::printf("titles shown:\n%s\n", seenTitles.constData());
}

}  // namespace
}  // namespace desktoptest
