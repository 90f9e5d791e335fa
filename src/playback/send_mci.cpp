#include "send_mci.h"

#include <cstdio>

Q_LOGGING_CATEGORY(lcMci, "sorvinta.mci", QtWarningMsg)

namespace sorvinta {

namespace {

// The trace line carries the command's own bytes (paths need not be UTF-8), so it is written
// here rather than through the message handler, which would re-encode it.
void traceLine(const QByteArray& command, const QByteArray* reply) {
    QByteArray line = QByteArrayLiteral("sorvinta.mci: ") + command;
    if (reply) line += QByteArrayLiteral(" => ") + *reply;
    line += '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

QByteArray SendMci(MciPort& port, const QByteArray& command, bool wantReply, int* code) {
    MciAnswer answer = port.send(command);
    if (code) *code = answer.code;
    if (!wantReply) answer.reply.clear();
    if (lcMci().isDebugEnabled()) traceLine(command, wantReply ? &answer.reply : nullptr);
    return answer.reply;
}

}  // namespace sorvinta
