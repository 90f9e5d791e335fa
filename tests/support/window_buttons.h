// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The window's five transport buttons by what they do, for tests that hold tables of clicks.

#include <QPushButton>

#include "window/main_window.h"

namespace sorvinta::testing {

// nextButton ">>", restartButton "<", previousButton "<<", pauseButton "| |", playButton ">".
enum class Button { Next, Restart, Previous, Pause, Play };

inline constexpr Button kButtons[] = {Button::Next, Button::Restart, Button::Previous,
                                      Button::Pause, Button::Play};

inline QPushButton* buttonOf(MainWindow& w, Button b) {
    switch (b) {
        case Button::Next:
            return w.nextButton;
        case Button::Restart:
            return w.restartButton;
        case Button::Previous:
            return w.previousButton;
        case Button::Pause:
            return w.pauseButton;
        case Button::Play:
            return w.playButton;
    }
    return nullptr;
}

}  // namespace sorvinta::testing
