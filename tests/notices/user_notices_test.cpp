// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The notices of a run: each cause once, English on stderr, the window's language (with the
// program's own words for the common system errors) to the sink.

#include "notices/user_notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

namespace sorvinta {
namespace {

struct Shown {
    Notice cause;
    QString summary, body;
};

class RecordingSink : public UserNoticeSink {
  public:
    void show(Notice cause, const QString& summary, const QString& body) override {
        shown.push_back({cause, summary, body});
    }
    void finish(int msLimit) override { finishedWith = msLimit; }
    std::vector<Shown> shown;
    int finishedWith = -1;
};

// A run's notices with a sink that records what reaches the desktop.
struct Telling {
    RecordingSink sink;
    UserNotices notices{&sink};
};

TEST(UserNotices, EachCauseIsToldOnceWithFolderAndReasonInBothLanguages) {
    Telling t;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(
        t.notices.tell(Notice::PlaceCannotBeSaved, {QStringLiteral("/home/u/音楽"), EROFS}));
    EXPECT_FALSE(t.notices.tell(Notice::PlaceCannotBeSaved, {QStringLiteral("/other"), EACCES}));
    NoticeDetails empty;
    empty.folder = QStringLiteral("/m");
    empty.extra = QStringLiteral("1 個");
    empty.englishExtra = QStringLiteral("1 file passed over");
    EXPECT_TRUE(t.notices.tell(Notice::EmptyLibrary, empty));
    const std::string err = ::testing::internal::GetCapturedStderr();

    // stderr: English, with the system's text for the errno.
    EXPECT_EQ(err,
              "sorvinta: the place will not be saved at the close: muini.dat cannot be written "
              "(/home/u/音楽): " +
                  std::string(std::strerror(EROFS)) +
                  "\nsorvinta: no playable file found (/m); 1 file passed over\n");
    // The sink: the window's language, with the user's words for the errno.
    ASSERT_EQ(t.sink.shown.size(), 2u);
    EXPECT_EQ(t.sink.shown[0].cause, Notice::PlaceCannotBeSaved);
    EXPECT_EQ(t.sink.shown[0].summary, QStringLiteral("再生位置を保存できません"));
    EXPECT_TRUE(t.sink.shown[0].body.contains(QStringLiteral("フォルダ: /home/u/音楽")));
    EXPECT_TRUE(t.sink.shown[0].body.contains(QStringLiteral("理由: ") + userReason(EROFS)));
    EXPECT_EQ(t.sink.shown[1].body, QStringLiteral("フォルダ: /m\n1 個"));
    EXPECT_FALSE(t.sink.shown[1].body.contains(QStringLiteral("passed over")));  // no English
}

TEST(UserNotices, TheServerGoingAndComingBackIsToldAtEachOutage) {
    Telling t;
    ::testing::internal::CaptureStderr();
    const Notice sequence[] = {
        Notice::SoundServerGone, Notice::SoundServerGone, Notice::SoundServerBack,
        Notice::SoundServerBack, Notice::SoundServerGone, Notice::SoundServerBack,
        Notice::NoSoundDevice,   Notice::SoundServerBack, Notice::NoSoundDevice};
    std::vector<bool> told;
    for (Notice n : sequence) told.push_back(t.notices.tell(n));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false, true, true, true, true, false}));
    EXPECT_EQ(t.sink.shown.size(), 6u);
    // The sound's going and its return share one bubble on the desktop; nothing else does.
    EXPECT_EQ(bubbleOf(Notice::SoundServerBack), bubbleOf(Notice::SoundServerGone));
    EXPECT_EQ(bubbleOf(Notice::NoSoundDevice), bubbleOf(Notice::SoundServerGone));
    EXPECT_NE(bubbleOf(Notice::EmptyLibrary), bubbleOf(Notice::SoundServerGone));
    EXPECT_NE(bubbleOf(Notice::EmptyLibrary), bubbleOf(Notice::PlaceCannotBeSaved));
}

// What was told is the run's, not the program's: another run's notices tell every cause anew.
TEST(UserNotices, WhatWasToldBelongsToOneObject) {
    Telling first, second;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(first.notices.tell(Notice::AllTracksFailed));
    EXPECT_FALSE(first.notices.tell(Notice::AllTracksFailed));
    EXPECT_TRUE(second.notices.tell(Notice::AllTracksFailed));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.sink.shown.size(), 1u);
    EXPECT_EQ(second.sink.shown.size(), 1u);
}

// The common failures of the music folder are said in the program's own words, each its own;
// any other error in the system's text.
TEST(UserNotices, TheCommonErrorsHaveTheProgramsOwnWordsTheRestTheSystems) {
    const int common[] = {EACCES, EROFS, ENOSPC, EIO, ENOENT, EDQUOT};
    std::set<QString> words;
    for (const int error : common) {
        SCOPED_TRACE(std::strerror(error));
        const QString reason = userReason(error);
        EXPECT_NE(reason, QString::fromLocal8Bit(std::strerror(error)));
        // In the window's language: Japanese script, not a translation left in English.
        EXPECT_TRUE(std::any_of(reason.begin(), reason.end(), [](QChar c) {
            return c.unicode() >= 0x3000;
        })) << reason.toStdString();
        words.insert(reason);
    }
    EXPECT_EQ(words.size(), std::size(common));
    for (const int error : {EISDIR, EBADF, ENODEV, ECANCELED})
        EXPECT_EQ(userReason(error), QString::fromLocal8Bit(std::strerror(error)));
}

TEST(UserNotices, WithoutASinkStderrAloneAndTheEndReachesTheSink) {
    Telling t;
    t.notices.finish(250);
    EXPECT_EQ(t.sink.finishedWith, 250);
    t.notices.setSink(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(t.notices.tell(Notice::NoSoundDevice));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "sorvinta: no sound device; playing silently\n");
    EXPECT_TRUE(t.sink.shown.empty());
    t.notices.finish(100);  // nothing to wait for
    EXPECT_EQ(t.sink.finishedWith, 250);
}

}  // namespace
}  // namespace sorvinta
