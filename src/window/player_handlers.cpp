// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The play-order and position controls: playOrderBox, the menu items, trackBar and trackNumberBox.

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

#include "library/track_list_export.h"
#include "notices/user_notices.h"
#include "playback/send_command.h"
#include "window/main_window.h"
#include "window/player.h"

namespace sorvinta {

void Player::playOrderEdited() {
    playOrderFromText(*this, window_.playOrderBox->currentText());
    tellChanges();
}

void Player::choosePlayOrder(PlayOrder order) {
    pausedByUser = false;
    playOrder = order;
    cursor = cursorForOrderItem(order, cursor, trackCount);
    askFreshStart(*this);
    window_.playOrderBox->setEditText(playOrderNames[orderNumber(order)]);  // runs playOrderEdited
    // The next tick finds the device stopped and moves on at once.
    sendCommand(port_, "stop " + element, true);
    tellChanges();
}

void Player::randomChosen() {
    choosePlayOrder(PlayOrder::Random);
}
void Player::sequentialChosen() {
    choosePlayOrder(PlayOrder::Sequential);
}
void Player::reverseChosen() {
    choosePlayOrder(PlayOrder::Reverse);
}

void Player::trackBarChanged() {
    QScrollBar& bar = *window_.trackBar;
    bar.setMinimum(1);
    // With an empty library the range 1..0 would be inverted; 1..1 holds the bar still.
    bar.setMaximum(std::max(trackCount, 1));
    cursor = bar.value();
    window_.trackNumberBox->setText(QString::number(cursor));  // runs trackNumberEdited
}

void Player::trackNumberEdited() {
    // The box only shows cursor: whatever is typed is replaced at once.
    window_.trackNumberBox->setText(QString::number(cursor));
}

void Player::exportListChosen() {
    const FsResult<> exported = exportTrackList(folderFd_, tracks);
    if (exported) return;
    const FsError& error = exported.error();
    std::fprintf(stderr, "sorvinta: %s (%s)\n", error.what.c_str(), musicFolder.constData());
    // The box speaks the window's language: the folder, and the reason in the user's words.
    warn_(QStringLiteral("list.csv を書き込めませんでした。\nフォルダ: %1\n理由: %2")
              .arg(QFile::decodeName(musicFolder), userReason(error.number)));
}

}  // namespace sorvinta
