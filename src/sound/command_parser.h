// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Splits one command string into its command word, its element and the words after the element.
//
//   <word> "<element>" [<words>]      the element is everything between the first and the
//                                     last double quote, spaces, quotes and any bytes included
//   <word> <element> [<words>]        without quotes: the next word, as a convenience
//
// The command word is matched without regard to ASCII case; so are the trailing words.

#include <string>
#include <string_view>
#include <vector>

namespace sound {

enum class Verb { Unknown, Open, Play, Pause, Stop, Seek, Close, Status };

struct ParsedCommand {
    Verb verb = Verb::Unknown;
    std::string word;               // the command word as written
    std::string element;            // empty when the command names none
    std::vector<std::string> rest;  // words after the element, lower-cased
};

// Any thread; no state.
ParsedCommand parseCommand(std::string_view command);

}  // namespace sound
