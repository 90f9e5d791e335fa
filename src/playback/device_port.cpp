// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/device_port.h"

#include <string_view>

namespace sorvinta {

MciAnswer DevicePort::send(const QByteArray& command) {
    const mci::Result r =
        device_.send(std::string_view(command.constData(), static_cast<size_t>(command.size())));
    return {static_cast<int>(r.code), QByteArray(r.reply.data(), qsizetype(r.reply.size())),
            QByteArray(r.error.data(), qsizetype(r.error.size()))};
}

}  // namespace sorvinta
