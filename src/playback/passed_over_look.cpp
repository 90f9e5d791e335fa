// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/passed_over_look.h"

#include <QFile>
#include <QMetaObject>
#include <QStringList>

#include "library/passed_over_memory.h"

namespace sorvinta {

namespace {

// "1 music file <where> was passed over", "3 music files <where> were passed over".
QString filesPassedOver(int count, const char* where) {
    return QStringLiteral("%1 music %2 %3 %4 passed over")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files"),
             QString::fromUtf8(where), count == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}

}  // namespace

NoticeDetails passedOverDetails(const QByteArray& folder, const PassedOverMusic& passed) {
    QStringList japanese;
    QStringList english;
    if (passed.deeper > 0) {
        japanese << QStringLiteral(
                        "もう 1 階層下のフォルダにある音楽ファイル %1 個は探す範囲の外です。")
                        .arg(passed.deeper);
        english << filesPassedOver(passed.deeper, "one level deeper");
    }
    if (passed.otherCase > 0) {
        japanese << QStringLiteral(
                        "名前の終わりの大文字・小文字が違うファイル %1 個"
                        "（例: song.MP3）は対象外です。")
                        .arg(passed.otherCase);
        english << filesPassedOver(passed.otherCase,
                                   "with the suffix in other letter case (such as song.MP3)");
    }
    if (passed.inMusicFolder > 0) {
        japanese << QStringLiteral(
                        "このフォルダに直接置かれた音楽ファイル %1 個は対象外です。"
                        "フォルダに入れてください。")
                        .arg(passed.inMusicFolder);
        english << filesPassedOver(passed.inMusicFolder, "directly in the program folder");
    }
    if (!passed.complete) {
        japanese << QStringLiteral("（ファイルが多いため、一部だけを調べました。）");
        english << QStringLiteral("(only part of the tree was looked at)");
    }
    NoticeDetails details;
    details.folder = QFile::decodeName(folder);
    details.extra = japanese.join(QLatin1Char('\n'));
    details.englishExtra = english.join(QStringLiteral("; "));
    return details;
}

PassedOverLook::~PassedOverLook() {
    if (worker_.joinable()) worker_.join();
}

void PassedOverLook::start(const QByteArray& folder, const QByteArray& lookAt) {
    if (worker_.joinable()) return;
    // The worker touches nothing of the UI thread's: it posts the details, which the event
    // loop hands to the notices (a post to a destroyed look is dropped with it).
    worker_ = std::thread([this, folder, lookAt] {
        const PassedOverMusic passed = lookForPassedOverMusic(lookAt);
        if (!passedOverToBeTold(folder, passed)) return;
        const NoticeDetails details = passedOverDetails(folder, passed);
        QMetaObject::invokeMethod(
            this, [this, details] { notices_.tell(Notice::PassedOverMusic, details); },
            Qt::QueuedConnection);
    });
}

}  // namespace sorvinta
