// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/media_keys.h"

#include <QShortcut>

#include "desktop/remote_control.h"
#include "window/main_window.h"

namespace sorvinta {

// Pairs each media key with a RemoteControl member function in a table and makes one shortcut per
// row, so a new key needs only a new row.
void bindMediaKeys(MainWindow& window, RemoteControl& remote) {
    const struct {
        Qt::Key key;
        void (RemoteControl::*act)();
    } keys[] = {
        {Qt::Key_MediaNext, &RemoteControl::next},
        {Qt::Key_MediaPrevious, &RemoteControl::previous},
        {Qt::Key_MediaPlay, &RemoteControl::playPause},
        {Qt::Key_MediaTogglePlayPause, &RemoteControl::playPause},
        {Qt::Key_MediaPause, &RemoteControl::pause},
        {Qt::Key_MediaStop, &RemoteControl::stop},
    };
    for (const auto& k : keys) {
        // The window as parent owns the shortcut and deletes it with itself.
        auto* shortcut = new QShortcut(QKeySequence(k.key), &window);
        // With the remote as receiver, Qt drops the connection when the remote is destroyed.
        QObject::connect(shortcut, &QShortcut::activated, &remote, k.act);
    }
}

}  // namespace sorvinta
