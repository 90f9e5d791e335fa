// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The play-order and position controls: Combo1, the menu items, HScroll1 and Text1.

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

#include "library/track_list_export.h"
#include "playback/send_mci.h"
#include "playback/user_notices.h"
#include "player/main_window.h"
#include "player/player.h"

namespace sorvinta {

void Player::Combo1_Change() {
    playOrderFromText(*this, window_.Combo1->currentText());
}

void Player::choosePlayOrder(int code) {
    b1 = 0;
    a1 = code;
    a2 = cursorForOrderItem(code, a2, nmax);
    askFreshStart(*this);
    window_.Combo1->setEditText(ModeName[code]);  // runs Combo1_Change
    // The next tick finds the device stopped and moves on at once.
    SendMci(port_, "stop " + SoundFile, true);
}

void Player::ra_Click() {
    choosePlayOrder(kRandomOrder);
}
void Player::jun_Click() {
    choosePlayOrder(kSequentialOrder);
}
void Player::gya_Click() {
    choosePlayOrder(kReverseOrder);
}

void Player::HScroll1_Change() {
    QScrollBar& bar = *window_.HScroll1;
    bar.setMinimum(1);
    // With an empty library the range 1..0 would be inverted; 1..1 holds the bar still.
    bar.setMaximum(std::max(nmax, 1));
    a2 = bar.value();
    window_.Text1->setText(QString::number(a2));  // runs Text1_Change
}

void Player::Text1_Change() {
    // The box only shows a2: whatever is typed is replaced at once.
    window_.Text1->setText(QString::number(a2));
}

void Player::lis_Click() {
    std::string error;
    int errorNumber = 0;
    if (exportTrackList(folderFd_, FileList, error, &errorNumber)) return;
    std::fprintf(stderr, "sorvinta: %s (%s)\n", error.c_str(), Pare.constData());
    // The box speaks the window's language: the folder, and the reason in the user's words.
    warn_(QStringLiteral("list.csv を書き込めませんでした。\nフォルダ: %1\n理由: %2")
              .arg(QFile::decodeName(Pare), userReason(errorNumber)));
}

}  // namespace sorvinta
