// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A player over a real temporary music tree and the scripted port, with the window's widgets
// real but never shown. The monitor's timer is stopped after start-up: tests tick by hand.

#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notices/user_notices.h"
#include "playback/player_state.h"
#include "rig_track_names.h"
#include "scripted_port.h"
#include "window/main_window.h"
#include "window/player.h"

namespace sorvinta::testing {

class PlayerRig {
  public:
    // A tree with `tracks` empty files named by rigTrackFile() ("d100/t100001.mp3" ...), plus
    // `settings` as the bytes of "muini.dat" if given. `lastName`, if given, names the last
    // track's file; `searchLimits` bound the player's search for a track that opens.
    explicit PlayerRig(int tracks, std::optional<QByteArray> settings = std::nullopt,
                       const QByteArray& lastName = {}, SearchLimits searchLimits = {});

    void load();  // startUp, then the timer is stopped
    void tick() { player->tick(); }
    // The track plays to its end and the next tick advances.
    void finishAndTick();

    QByteArray element(int track) const;           // '"' + path of track + '"'
    int trackOf(const QByteArray& element) const;  // 0 if none
    // The track the last "play " command was sent for (0: none, or not a track).
    int lastPlayed() const;
    // The log without "status " commands, from `from` on; commands of track elements are
    // written "<verb> #n", others as sent.
    std::vector<std::string> commands(qsizetype from = 0) const;
    QByteArray settingsFile() const;

    QTemporaryDir dir;
    QByteArray folder;
    ScriptedPort port;
    MainWindow window;
    UserNotices notices;  // stderr only, until a test gives it a sink
    std::unique_ptr<Player> player;
    float random = 0.0f;   // what the random source gives
    bool ended = false;    // the player asked to end the program
    QStringList warnings;  // texts the player showed in a warning box
    int tracks;
};

// Settings that make start-up land on track k in play order `order` of `n` tracks (random
// order lands through the random source instead).
inline QByteArray settingsFor(int order, int n, int k) {
    // The start-up step goes one on from the saved cursor, after clamping it into 1..n.
    int saved = order == orderNumber(PlayOrder::Sequential) ? (k == 1 ? n : k - 1)
                : order == orderNumber(PlayOrder::Reverse)  ? (k == n ? 1 : k + 1)
                                                            : k;
    return QByteArray::number(order) + ',' + QByteArray::number(saved) + "\r\n";
}

}  // namespace sorvinta::testing
