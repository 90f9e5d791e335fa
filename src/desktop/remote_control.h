// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What desktop remote controls (the session bus, the media keys) may ask of the player, each
// carried out by the window's own handler so that it lands exactly as the button does:
//   next       ">>"  (nextClicked)
//   previous   "<<"  (previousClicked; nothing in random order)
//   pause      "| |" (pauseClicked) while a track is open and not paused; nothing otherwise
//   play       ">"   (playClicked) while paused; nothing otherwise
//   playPause  whichever of play and pause applies;  stop: as pause
//   setShuffle picks "ランダム" (on) or "順番" (off, from random order) in playOrderBox
//   raise      shows, raises and activates the window;  quit: closes it (the orderly shutdown)
// Nothing runs once shutdown has run. UI thread only.

#include <QObject>

namespace sorvinta {

class MainWindow;
class PlaybackView;
class Player;

class RemoteControl : public QObject {
    Q_OBJECT
  public:
    RemoteControl(Player& player, MainWindow& window, const PlaybackView& view)
        : player_(player), window_(window), view_(view) {}

    void next();
    void previous();
    void pause();
    void play();
    void playPause();
    void stop();
    void setShuffle(bool on);
    void raise();
    void quit();

  signals:
    // After an action that may have changed the player's state.
    void acted();

  private:
    Player& player_;
    MainWindow& window_;
    const PlaybackView& view_;
};

}  // namespace sorvinta
