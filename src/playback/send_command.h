// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// sendCommand: the player's one way to the sound layer.
//
// Trace: the logging category "sorvinta.mci" (off by default). With
// QT_LOGGING_RULES="sorvinta.mci.debug=true" every command writes one line to standard error:
// "sorvinta.mci: " and the command exactly as sent, then, where a reply was asked for,
// " => " and the reply; a command that failed shows " => error <code>: <what failed>" instead
// (`Open "/m/a/x.mp3" => error 5: cannot open: empty file`).

#include <QByteArray>
#include <QLoggingCategory>

#include "playback/sound_port.h"

Q_DECLARE_LOGGING_CATEGORY(lcCommands)

namespace sorvinta {

// Sends `command` through `port`. With `wantReply` the reply text comes back (empty when the
// command failed); without it the reply is dropped. `code`, when given, receives the result
// code, which the player reads only to move on past a track that does not open; `error`, when
// given, what failed (empty on success).
QByteArray sendCommand(SoundPort& port, const QByteArray& command, bool wantReply,
                       int* code = nullptr, QByteArray* error = nullptr);

}  // namespace sorvinta
