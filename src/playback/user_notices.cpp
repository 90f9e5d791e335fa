// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/user_notices.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace sorvinta {
namespace {

// Turns a cause and its details into one English line on stderr and, when a sink is installed, a
// Japanese notification. tellUser drops a cause already in the told set, then takes the texts from
// wordingOf and has stderrLineOf and bodyOf add the details. The sink pointer and the told set are
// shared by the whole process and have no lock, so calls must stay on one thread. The sink must
// outlive its use here or be replaced with nullptr first.
UserNoticeSink* sink = nullptr;
std::set<Notice> told;

struct Wording {
    const char* english;   // stderr
    const char* japanese;  // the notification's summary
};

Wording wordingOf(Notice cause) {
    switch (cause) {
        case Notice::NoSoundDevice:
            return {"no sound device; playing silently", "サウンドデバイスがありません"};
        case Notice::SoundServerGone:
            return {"the sound server went away", "サウンドサーバーが停止しました"};
        case Notice::SoundServerBack:
            return {"the sound server is back", "サウンドサーバーが復帰しました"};
        case Notice::AllTracksFailed:
            return {"no track of the library opens", "再生できる曲がありません"};
        case Notice::PlaceCannotBeSaved:
            return {"the place cannot be saved", "再生位置を保存できません"};
        case Notice::FolderDidNotAnswer:
            return {"the place was not saved: the folder did not answer",
                    "再生位置を保存できませんでした"};
        case Notice::EmptyLibrary:
            return {"no playable file found", "演奏できるファイルがありません"};
        case Notice::ListExportFailed:
            return {"the track list could not be written", "リストを作成できません"};
        case Notice::NoGraphicalSession:
            return {"Sorvinta needs a graphical session: no X display or Wayland compositor found",
                    "グラフィカルセッションが必要です"};
    }
    return {"", ""};
}

}  // namespace

bool tellUser(Notice cause, const NoticeDetails& details) {
    if (!told.insert(cause).second) return false;
    if (cause == Notice::SoundServerGone) told.erase(Notice::SoundServerBack);
    if (cause == Notice::SoundServerBack) told.erase(Notice::SoundServerGone);
    const Wording w = wordingOf(cause);
    QString line = QString::fromUtf8(w.english);
    if (!details.folder.isEmpty()) line += QStringLiteral(" (%1)").arg(details.folder);
    if (details.error != 0)
        line += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(details.error));
    else if (!details.reason.isEmpty())
        line += QStringLiteral(": ") + details.reason;
    std::fprintf(stderr, "sorvinta: %s\n", line.toLocal8Bit().constData());
    if (sink) {
        QString body = details.folder;
        if (!details.extra.isEmpty())
            body += (body.isEmpty() ? QString() : QStringLiteral("\n")) + details.extra;
        sink->show(cause, QString::fromUtf8(w.japanese), body);
    }
    return true;
}

void setUserNoticeSink(UserNoticeSink* s) {
    sink = s;
}

void finishUserNotices(int msLimit) {
    if (sink) sink->finish(msLimit);
}

void resetUserNotices() {
    // Only the told set is emptied; an installed sink stays in place.
    told.clear();
}

}  // namespace sorvinta
