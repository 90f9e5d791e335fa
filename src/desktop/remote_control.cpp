// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/remote_control.h"

#include <QComboBox>

#include "desktop/playback_view.h"
#include "window/main_window.h"
#include "window/player.h"
#include "window/player_view.h"

namespace sorvinta {

void RemoteControl::next() {
    if (player_.ended()) return;
    player_.nextClicked();
    emit acted();
}

void RemoteControl::previous() {
    if (player_.ended()) return;
    player_.previousClicked();
    emit acted();
}

void RemoteControl::pause() {
    if (player_.ended() || !view_.trackOpen() || view_.player().pausedByUser()) return;
    player_.pauseClicked();
    emit acted();
}

void RemoteControl::play() {
    if (player_.ended() || !view_.trackOpen() || !view_.player().pausedByUser()) return;
    player_.playClicked();
    emit acted();
}

void RemoteControl::playPause() {
    if (view_.player().pausedByUser())
        play();
    else
        pause();
}

void RemoteControl::stop() {
    pause();
}

void RemoteControl::setShuffle(bool on) {
    if (player_.ended()) return;
    QComboBox& combo = *window_.playOrderBox;
    if (combo.count() < kPlayOrders || on == view_.shuffle()) return;
    // As a pick from the list: the text changes, playOrderEdited sets the play order, and the
    // next advance follows it. Off leaves random order for sequential.
    const int index = orderNumber(orderForShuffle(on));  // the list holds the orders in order
    combo.setCurrentIndex(index);
    combo.setEditText(combo.itemText(index));  // in case the text was typed over
    emit acted();
}

void RemoteControl::raise() {
    if (player_.ended()) return;
    window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void RemoteControl::quit() {
    if (player_.ended()) return;
    window_.close();  // runs shutDown, as when the user closes the window
}

}  // namespace sorvinta
