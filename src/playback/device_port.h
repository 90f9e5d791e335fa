// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// SoundPort over the real sound layer.

#include "playback/sound_port.h"
#include "sound/device.h"

namespace sorvinta {

class DevicePort final : public SoundPort {
  public:
    explicit DevicePort(sound::DeviceOptions options = {}) : device_(std::move(options)) {}
    SoundAnswer send(const QByteArray& command) override;
    SoundEvents takeSoundEvents() override;
    void prepareNext(const QByteArray& path) override;
    sound::Device::Source takeElementSource(const QByteArray& name) override;
    sound::Device& device() { return device_; }

  private:
    sound::Device device_;
};

}  // namespace sorvinta
