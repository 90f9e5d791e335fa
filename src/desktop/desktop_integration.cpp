// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/desktop_integration.h"

#include "desktop/media_keys.h"
#include "desktop/mpris_service.h"
#include "window/main_window.h"
#include "window/player.h"

namespace sorvinta {

DesktopIntegration::DesktopIntegration(Player& player, MainWindow& window, SoundPort& port,
                                       QString folderBusName)
    : view_(player.view(), port,
            // On the tag worker's thread: the UI thread picks the tags up at its next pass.
            [this] {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (mpris_ && !view_.player().ended()) mpris_->refresh(false);
                    },
                    Qt::QueuedConnection);
            }),
      remote_(player, window, view_) {
    view_.update();
    bindMediaKeys(window, remote_);
    mpris_ = new MprisService(view_, remote_, std::move(folderBusName), this);
    mpris_->start();
    // What the interfaces show is compared right after each tick and each remote action.
    connect(&player, &Player::ticked, this, [this] { mpris_->refresh(true); });
    connect(&remote_, &RemoteControl::acted, this, [this] { mpris_->refresh(false); });
    connect(&player, &Player::shutdownBegan, mpris_, &MprisService::letGoOfNames);
}

DesktopIntegration::~DesktopIntegration() = default;

}  // namespace sorvinta
