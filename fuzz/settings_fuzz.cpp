// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// libFuzzer target: any bytes as the content of the settings file "muini.dat".

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "playback/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)sorvinta::parseSettings(bytes);
    return 0;
}
