// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The notice registry: each cause once a run, English on stderr, the window's language (with
// the program's own words for the common system errors) to the sink.

#include "notices/user_notices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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

class UserNotices : public ::testing::Test {
  protected:
    void SetUp() override {
        resetUserNotices();
        setUserNoticeSink(&sink);
    }
    void TearDown() override {
        setUserNoticeSink(nullptr);
        resetUserNotices();
    }
    RecordingSink sink;
};

TEST_F(UserNotices, EachCauseIsToldOnceWithFolderAndReasonInBothLanguages) {
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(tellUser(Notice::PlaceCannotBeSaved, {QStringLiteral("/home/u/音楽"), EROFS}));
    EXPECT_FALSE(tellUser(Notice::PlaceCannotBeSaved, {QStringLiteral("/other"), EACCES}));
    NoticeDetails empty;
    empty.folder = QStringLiteral("/m");
    empty.extra = QStringLiteral("1 個");
    empty.englishExtra = QStringLiteral("1 file passed over");
    EXPECT_TRUE(tellUser(Notice::EmptyLibrary, empty));
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(err,
              "sorvinta: the place will not be saved at the close: muini.dat cannot be written "
              "(/home/u/音楽): " +
                  std::string(std::strerror(EROFS)) +
                  "\nsorvinta: no playable file found (/m); 1 file passed over\n");
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(sink.shown[0].cause, Notice::PlaceCannotBeSaved);
    EXPECT_EQ(sink.shown[0].summary, QStringLiteral("再生位置を保存できません"));
    EXPECT_TRUE(sink.shown[0].body.contains(QStringLiteral("フォルダ: /home/u/音楽")));
    EXPECT_TRUE(sink.shown[0].body.contains(QStringLiteral("理由: 読み取り専用の場所です")));
    EXPECT_EQ(sink.shown[1].body, QStringLiteral("フォルダ: /m\n1 個"));
    EXPECT_FALSE(sink.shown[1].body.contains(QStringLiteral("passed over")));  // no English
}

TEST_F(UserNotices, TheServerGoingAndComingBackIsToldAtEachOutage) {
    ::testing::internal::CaptureStderr();
    const Notice sequence[] = {
        Notice::SoundServerGone, Notice::SoundServerGone, Notice::SoundServerBack,
        Notice::SoundServerBack, Notice::SoundServerGone, Notice::SoundServerBack,
        Notice::NoSoundDevice,   Notice::SoundServerBack, Notice::NoSoundDevice};
    std::vector<bool> told;
    for (Notice n : sequence) told.push_back(tellUser(n));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false, true, true, true, true, false}));
    EXPECT_EQ(sink.shown.size(), 6u);
    // The sound's going and its return share one bubble on the desktop; nothing else does.
    EXPECT_EQ(bubbleOf(Notice::SoundServerBack), bubbleOf(Notice::SoundServerGone));
    EXPECT_EQ(bubbleOf(Notice::NoSoundDevice), bubbleOf(Notice::SoundServerGone));
    EXPECT_NE(bubbleOf(Notice::EmptyLibrary), bubbleOf(Notice::SoundServerGone));
    EXPECT_NE(bubbleOf(Notice::EmptyLibrary), bubbleOf(Notice::PlaceCannotBeSaved));
}

TEST_F(UserNotices, TheCommonErrorsHaveTheProgramsOwnWordsTheRestTheSystems) {
    const struct {
        int error;
        const char* words;
    } table[] = {
        {EACCES, "書き込みの権限がありません"},
        {EROFS, "読み取り専用の場所です"},
        {ENOSPC, "ディスクに空きがありません"},
        {EIO, "読み書きの途中でエラーが起きました"},
        {ENOENT, "ファイルまたはフォルダがありません"},
        {EDQUOT, "ディスクの使用量が上限に達しています"},
    };
    for (const auto& row : table) EXPECT_EQ(userReason(row.error), QString::fromUtf8(row.words));
    EXPECT_EQ(userReason(EISDIR), QString::fromLocal8Bit(std::strerror(EISDIR)));
}

TEST_F(UserNotices, WithoutASinkStderrAloneAndTheEndReachesTheSink) {
    finishUserNotices(250);
    EXPECT_EQ(sink.finishedWith, 250);
    setUserNoticeSink(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(tellUser(Notice::NoSoundDevice));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "sorvinta: no sound device; playing silently\n");
    EXPECT_TRUE(sink.shown.empty());
    finishUserNotices(100);  // nothing to wait for
}

}  // namespace
}  // namespace sorvinta
