// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/folder_refusal.h"

#include <QCoreApplication>
#include <QFile>

#include "desktop/desktop_notices.h"
#include "notices/user_notices.h"
#include "startup/desktop_identity.h"
#include "startup/graphical_session.h"

namespace sorvinta {

namespace {

// How long the notification service gets to take the notice.
constexpr int kNoticeLimitMs = 500;

}  // namespace

int refuseMusicFolder(int& argc, char** argv, FolderRefusal why, UserNotices& notices) {
    const QByteArray folder = musicFolderPath();
    const bool display = graphicalSessionThere(argc, argv);
    releaseDisplayCheck();
    NoticeDetails details;
    details.folder = QFile::decodeName(folder.isEmpty() ? QByteArray("/") : folder);
    const bool package = why == FolderRefusal::PackageFolder;
    details.extra =
        (package ? QStringLiteral(
                       "プログラムがインストールされたフォルダなので、ここでは再生しません。")
                 : QStringLiteral("システムのフォルダなので、ここでは再生しません。")) +
        QLatin1Char('\n') +
        QStringLiteral(
            "音楽フォルダは sorvinta-add-to-desktop で選べます"
            "（フォルダを指定せずに実行すると、フォルダを選ぶ画面が開きます）。");
    details.englishExtra =
        (package ? QStringLiteral("it is the installed program's own folder")
                 : QStringLiteral("it is a folder of the system's")) +
        (display ? QStringLiteral("; choose your music folder with sorvinta-add-to-desktop "
                                  "(run without a folder, it opens a folder chooser)")
                 : QStringLiteral("; choose your music folder with: sorvinta-add-to-desktop "
                                  "FOLDER"));
    if (!display) {
        notices.tell(Notice::NotAMusicFolder, details);
        return 2;
    }
    QCoreApplication app(argc, argv);  // Qt D-Bus needs one; no window
    DesktopNotices sink(desktopEntryName(folder), kIconName);
    notices.setSink(&sink);
    notices.tell(Notice::NotAMusicFolder, details);
    notices.finish(kNoticeLimitMs);
    notices.setSink(nullptr);
    return 2;
}

}  // namespace sorvinta
