// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The media keys while the window has the focus (XF86AudioNext, Prev, Play, Pause, Stop and
// the play/pause toggle; Qt's Key_MediaNext ... Key_MediaTogglePlayPause) act as the remote
// controls do. The Play key toggles, as desktop media-key daemons take it: most keyboards carry
// one key for both. UI thread.

namespace sorvinta {

class MainWindow;
class RemoteControl;

void bindMediaKeys(MainWindow& window, RemoteControl& remote);

}  // namespace sorvinta
