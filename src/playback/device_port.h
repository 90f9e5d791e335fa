// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// MciPort over the real sound layer.

#include "mci/mci_device.h"
#include "playback/mci_port.h"

namespace sorvinta {

class DevicePort final : public MciPort {
  public:
    explicit DevicePort(mci::DeviceOptions options = {}) : device_(std::move(options)) {}
    MciAnswer send(const QByteArray& command) override;
    SoundEvents takeSoundEvents() override;
    void prepareNext(const QByteArray& path) override;
    mci::Device::Source takeElementSource(const QByteArray& name) override;
    mci::Device& device() { return device_; }

  private:
    mci::Device device_;
};

}  // namespace sorvinta
