// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The player's place on the desktop: the media keys of the window and, where there is a
// session bus, MPRIS (mpris_service.h). It follows the player through the player's own signals
// (MPRIS compares what it shows right after each Player::ticked and each remote action) and
// reads it through Player::view(). Made after start-up, before the window is first shown; lives
// as long as the window. UI thread only (the tag worker's callback only posts to it).

#include <QObject>
#include <QString>

#include "desktop/playback_view.h"
#include "desktop/remote_control.h"

namespace sorvinta {

class MainWindow;
class SoundPort;
class MprisService;
class Player;

class DesktopIntegration : public QObject {
    Q_OBJECT
  public:
    // `folderBusName`: the music folder's own name on the session bus (see MprisService).
    DesktopIntegration(Player& player, MainWindow& window, SoundPort& port,
                       QString folderBusName = {});
    ~DesktopIntegration() override;

  private:
    PlaybackView view_;
    RemoteControl remote_;
    MprisService* mpris_ = nullptr;
};

}  // namespace sorvinta
