// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The keys of the window's controls where Qt's own differ from what a keyboard user expects.
// UI thread only: the filters run inside the key events of the widgets they watch.
//
// - A horizontal QScrollBar lowers its value on Right and raises it on Left (Qt's scroll bars
//   invert their controls for the wheel's sake). Here Right moves the thumb right and Left
//   moves it left, one small change, through the bar's own action, so the value changes (and
//   the Change handler runs) exactly as for a click on an arrow. Every other key and the wheel
//   keep Qt's directions.
// - A push button outside a dialog ignores Enter. Here Enter and keypad Enter press the focused
//   button once (its clicked signal, as a mouse click or Space), and nothing else: no default
//   button, and a held key does not repeat the click.

class QAbstractButton;
class QScrollBar;

namespace sorvinta {

// Makes Left and Right move `bar`'s thumb in their own direction. Call once per bar.
void moveThumbWithArrowKeys(QScrollBar* bar);

// Makes Enter and keypad Enter press `button` while it has the focus. Call once per button.
void pressWithEnterKey(QAbstractButton* button);

}  // namespace sorvinta
