// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// libFuzzer target: one command string of any bytes through the command parser.
// The element must be a part of the command as written, and the command word too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sound/command_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view command(reinterpret_cast<const char*>(data), size);
    const sound::ParsedCommand parsed = sound::parseCommand(command);
    if (command.find(parsed.element) == std::string_view::npos) std::abort();
    if (command.find(parsed.word) == std::string_view::npos) std::abort();
    return 0;
}
