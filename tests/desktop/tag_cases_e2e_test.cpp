// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Tags as common taggers write them (testkit's realWorldTagCases: plain ID3v2.4 sizes,
// Shift-JIS in Latin-1 fields, controls and overrides in a title, unpadded RIFF INFO, ID3v2
// and APEv2 at the end) through the real program on a private session bus: MPRIS shows each
// track's title and artist as written, with no control or bidirectional override left in them.

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop_session.h"
#include "testkit/hostile_media.h"
#include "testkit/media_fixtures.h"
#include "testkit/program_folder.h"
#include "testkit/tag_cases.h"
#include "testkit/temp_dir.h"

namespace desktoptest {
namespace {

namespace fs = std::filesystem;

// What the desktop shows of an artist: a tab becomes a space.
std::string shownArtist(std::string artist) {
    for (char& c : artist)
        if (c == '\t') c = ' ';
    return artist;
}

TEST(TagCases, MprisShowsTagsAsTheyWereWrittenWithoutControls) {
    ProgramEnvironment session;
    ASSERT_TRUE(session.valid());
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    session.useBusAt(bus.address());
    const QProcessEnvironment& env = session.env;

    testkit::TempDir scratch;
    std::string error;
    ASSERT_TRUE(testkit::writeTone(scratch / "t.mp3", testkit::Encoding::Mp3, 1.0, error)) << error;
    const std::string mp3 = testkit::hostile::withoutId3v2(testkit::readBytes(scratch / "t.mp3"));
    const auto cases = testkit::tags::realWorldTagCases(mp3);
    // Track 1 stands before the cases (the saved place, track 0, starts playing at track 2).
    std::vector<std::string> tracks = {"a/0-before.mp3"};
    for (std::size_t i = 0; i < cases.size(); ++i)
        tracks.push_back("a/" + std::string(1, char('a' + i)) + "-" + cases[i].name);
    testkit::ProgramFolder folder(tracks);
    std::error_code ec;
    ASSERT_TRUE(fs::create_directory(folder.root / "a", ec));
    ASSERT_TRUE(testkit::writeBytes(folder.root / tracks[0], mp3));
    for (std::size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE(testkit::writeBytes(folder.root / tracks[i + 1], cases[i].bytes));
    ASSERT_TRUE(testkit::writeBytes(folder.root / "muini.dat", "1,0\r\n"));
    ASSERT_TRUE(folder.copyProgram(SORVINTA_PROGRAM));

    QProcess shown;  // every title and artist MPRIS shows, as they change
    shown.setProcessEnvironment(env);
    shown.start("playerctl",
                {"-p", "sorvinta", "--follow", "metadata", "--format", "{{title}}|{{artist}}"});
    ASSERT_TRUE(shown.waitForStarted());

    Program p(folder.program, env);
    const int last = int(tracks.size());
    QByteArray pending, seen;
    bool lastPlayed = false, afterLast = false;
    QDeadlineTimer deadline(60000);
    while (!afterLast && !deadline.hasExpired() && p.process.state() == QProcess::Running) {
        p.process.waitForReadyRead(5);
        pending += p.process.readAllStandardError();
        seen += shown.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (!line.startsWith("sorvinta.mci: ")) continue;
            const QByteArray command = line.mid(14);
            const int track = folder.trackOf(testkit::elementOf(command));
            if (command.startsWith("play ") && track == last) lastPlayed = true;
            if (lastPlayed && command.startsWith("close ") && track == last) afterLast = true;
        }
    }
    ASSERT_TRUE(afterLast) << "it did not play through";
    shown.waitForReadyRead(500);
    seen += shown.readAllStandardOutput();
    shown.kill();
    shown.waitForFinished();

    const QByteArrayList lines = seen.split('\n');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string want = c.shown + "|" + shownArtist(c.artist);
        EXPECT_TRUE(lines.contains(QByteArray::fromStdString(want))) << want;
    }
    for (const QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line);
        for (QChar ch : text) {
            const char16_t u = ch.unicode();
            EXPECT_FALSE(u < 0x20 || (u >= 0x7f && u <= 0x9f) || (u >= 0x202a && u <= 0x202e) ||
                         (u >= 0x2066 && u <= 0x2069))
                << "U+" << std::hex << int(u) << " in " << line.toStdString();
        }
    }
    if (HasFailure()) std::printf("shown:\n%s\n", seen.constData());
}

}  // namespace
}  // namespace desktoptest
