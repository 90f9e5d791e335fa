// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "notices/user_notices.h"

#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sorvinta {
namespace {

struct Wording {
    const char* english;      // stderr
    const char* summary;      // the notification's summary, in the window's language
    const char* consequence;  // its first line: what the program does about it
};

Wording wordingOf(Notice cause) {
    switch (cause) {
        case Notice::NoSoundDevice:
            return {"no sound device; playing silently", "サウンドデバイスがありません",
                    "音を出さずに再生を続けます。"};
        case Notice::SoundServerGone:
            return {"the sound server went away; playing silently until it is back",
                    "サウンドサーバーとの接続が切れました",
                    "つながるまで音を出さずに再生を続けます。"};
        case Notice::SoundServerBack:
            return {"the sound server is back; the sound plays on it again",
                    "サウンドサーバーにつながりました", "音が戻りました。"};
        case Notice::AllTracksFailed:
            return {"no track of the library opens; nothing plays", "どの曲も開けません",
                    "再生できる曲がないため、何も再生しません。"};
        case Notice::PlaceCannotBeSaved:
            return {"the place will not be saved at the close: muini.dat cannot be written",
                    "再生位置を保存できません",
                    "終了するときに「muini.dat」を書き込めないため、次回は今回の続きから"
                    "始まりません。"};
        case Notice::FolderDidNotAnswer:
            return {"the place was not saved: the folder did not answer",
                    "再生位置を保存できませんでした",
                    "フォルダが応答しないため、「muini.dat」を書き込めませんでした。"};
        case Notice::EmptyLibrary:
            return {"no playable file found", "演奏できるファイルがありません", ""};
        case Notice::PassedOverMusic:
            return {"music files were passed over", "再生の対象外の音楽ファイルがあります",
                    "見つかった曲の再生は続けます。"};
        case Notice::ListExportFailed:
            return {"list.csv could not be written", "list.csv を書き込めませんでした", ""};
        case Notice::NoGraphicalSession:
            return {"Sorvinta needs a graphical session: no X display or Wayland compositor found",
                    "グラフィカルセッションが必要です", ""};
        case Notice::NotAMusicFolder:
            return {"this folder is not taken as a music folder", "音楽フォルダではありません", ""};
        case Notice::PreviousCopyStillEnding:
            return {
                "the copy of Sorvinta for this folder has not ended yet and does not answer; "
                "start it again once it has ended",
                "前に起動した Sorvinta がまだ終わっていません",
                "このフォルダの Sorvinta が応答しないため、起動できませんでした。終わるのを"
                "待ってから、もう一度起動してください。"};
    }
    return {"", "", ""};
}

// The notification's body: what the program does, then the folder, the reason and the
// cause's own detail, one to a line.
QString bodyOf(const Wording& w, const NoticeDetails& details) {
    QStringList lines;
    if (*w.consequence) lines << QString::fromUtf8(w.consequence);
    if (!details.folder.isEmpty()) lines << QStringLiteral("フォルダ: ") + details.folder;
    if (details.error != 0)
        lines << QStringLiteral("理由: ") + userReason(details.error);
    else if (!details.reason.isEmpty())
        lines << QStringLiteral("理由: ") + details.reason;
    if (!details.extra.isEmpty()) lines << details.extra;
    return lines.join(QLatin1Char('\n'));
}

QString stderrLineOf(const Wording& w, const NoticeDetails& details) {
    QString line = QString::fromUtf8(w.english);
    if (!details.folder.isEmpty()) line += QStringLiteral(" (%1)").arg(details.folder);
    if (details.error != 0)
        line += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(details.error));
    else if (!details.reason.isEmpty())
        line += QStringLiteral(": ") + details.reason;
    if (!details.englishExtra.isEmpty()) line += QStringLiteral("; ") + details.englishExtra;
    return line;
}

}  // namespace

QString userReason(int error) {
    switch (error) {
        case EACCES:
            return QStringLiteral("書き込みの権限がありません");
        case EROFS:
            return QStringLiteral("読み取り専用の場所です");
        case ENOSPC:
            return QStringLiteral("ディスクに空きがありません");
        case EIO:
            return QStringLiteral("読み書きの途中でエラーが起きました");
        case ENOENT:
            return QStringLiteral("ファイルまたはフォルダがありません");
        case EDQUOT:
            return QStringLiteral("ディスクの使用量が上限に達しています");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

Notice bubbleOf(Notice cause) {
    switch (cause) {
        case Notice::NoSoundDevice:
        case Notice::SoundServerGone:
        case Notice::SoundServerBack:
            return Notice::SoundServerGone;
        default:
            return cause;
    }
}

bool stillHoldsLater(Notice cause) {
    switch (cause) {
        case Notice::NoSoundDevice:
        case Notice::SoundServerGone:
        case Notice::AllTracksFailed:
        case Notice::PlaceCannotBeSaved:
        case Notice::EmptyLibrary:
        case Notice::PassedOverMusic:
            return true;
        default:
            return false;
    }
}

bool UserNotices::tell(Notice cause, const NoticeDetails& details) {
    if (!told_.insert(cause).second) return false;
    if (cause == Notice::SoundServerGone || cause == Notice::NoSoundDevice)
        told_.erase(Notice::SoundServerBack);
    if (cause == Notice::SoundServerBack) told_.erase(Notice::SoundServerGone);
    const Wording w = wordingOf(cause);
    std::fprintf(stderr, "sorvinta: %s\n", stderrLineOf(w, details).toLocal8Bit().constData());
    std::fflush(stderr);
    if (sink_) sink_->show(cause, QString::fromUtf8(w.summary), bodyOf(w, details));
    return true;
}

void UserNotices::finish(int msLimit) {
    if (sink_) sink_->finish(msLimit);
}

}  // namespace sorvinta
