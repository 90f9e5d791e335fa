// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/send_command.h"

#include <cstdio>

Q_LOGGING_CATEGORY(lcCommands, "sorvinta.mci", QtWarningMsg)

namespace sorvinta {

namespace {

// The trace line carries the command's own bytes (paths need not be UTF-8), so it is written
// here rather than through the message handler, which would re-encode it.
// A failed command shows its code and reason where a reply would stand, as the command tool
// prints them.
void traceLine(const QByteArray& command, const SoundAnswer& answer, bool wantReply) {
    QByteArray line = QByteArrayLiteral("sorvinta.mci: ") + command;
    if (answer.code != 0)
        line += " => error " + QByteArray::number(answer.code) + ": " + answer.error;
    else if (wantReply)
        line += QByteArrayLiteral(" => ") + answer.reply;
    line += '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

QByteArray sendCommand(SoundPort& port, const QByteArray& command, bool wantReply, int* code,
                       QByteArray* error) {
    SoundAnswer answer = port.send(command);
    if (code) *code = answer.code;
    if (error) *error = answer.error;
    if (!wantReply) answer.reply.clear();
    if (lcCommands().isDebugEnabled()) traceLine(command, answer, wantReply);
    return answer.reply;
}

}  // namespace sorvinta
