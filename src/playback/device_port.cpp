// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/device_port.h"

#include <string_view>

#include "sound/outputs/output_signals.h"

namespace sorvinta {

SoundAnswer DevicePort::send(const QByteArray& command) {
    const sound::Result r =
        device_.send(std::string_view(command.constData(), static_cast<size_t>(command.size())));
    return {static_cast<int>(r.code), QByteArray(r.reply.data(), qsizetype(r.reply.size())),
            QByteArray(r.error.data(), qsizetype(r.error.size()))};
}

void DevicePort::prepareNext(const QByteArray& path) {
    device_.prepare(std::string(path.constData(), static_cast<size_t>(path.size())));
}

sound::Device::Source DevicePort::takeElementSource(const QByteArray& name) {
    return device_.takeSource(std::string(name.constData(), static_cast<size_t>(name.size())));
}

SoundEvents DevicePort::takeSoundEvents() {
    namespace ev = sound::output_event;
    const unsigned bits = device_.takeOutputEvents();
    return {(bits & ev::kNoDevice) != 0, (bits & ev::kServerGone) != 0,
            (bits & ev::kServerBack) != 0, (bits & ev::kCorkChanged) != 0,
            (bits & ev::kCorkRequested) != 0};
}

}  // namespace sorvinta
