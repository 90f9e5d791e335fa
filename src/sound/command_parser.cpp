// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/command_parser.h"

namespace sound {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

// Cuts the next whitespace-delimited word off the front of `s`; empty when none is left.
std::string_view nextWord(std::string_view& s) {
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && !isSpace(s[j])) ++j;
    std::string_view word = s.substr(i, j - i);
    s.remove_prefix(j);
    return word;
}

Verb verbOf(const std::string& w) {
    if (w == "open") return Verb::Open;
    if (w == "play") return Verb::Play;
    if (w == "pause") return Verb::Pause;
    if (w == "stop") return Verb::Stop;
    if (w == "seek") return Verb::Seek;
    if (w == "close") return Verb::Close;
    if (w == "status") return Verb::Status;
    return Verb::Unknown;
}

}  // namespace

ParsedCommand parseCommand(std::string_view command) {
    ParsedCommand parsed;

    // The command word ends at white space or at the element's opening quote.
    std::size_t i = 0;
    while (i < command.size() && isSpace(command[i])) ++i;
    std::size_t j = i;
    while (j < command.size() && !isSpace(command[j]) && command[j] != '"') ++j;
    parsed.word = std::string(command.substr(i, j - i));
    parsed.verb = verbOf(lowered(parsed.word));
    std::string_view rest = command.substr(j);

    const std::size_t first = rest.find('"');
    const std::size_t last = rest.rfind('"');
    if (first != std::string_view::npos && last != first) {
        parsed.element = std::string(rest.substr(first + 1, last - first - 1));
        rest.remove_prefix(last + 1);
    } else if (first == std::string_view::npos) {
        parsed.element = std::string(nextWord(rest));
    } else {
        // A lone quote: no element; what follows is left for the caller to reject.
        rest.remove_prefix(first + 1);
    }
    for (std::string_view w = nextWord(rest); !w.empty(); w = nextWord(rest))
        parsed.rest.push_back(lowered(w));
    return parsed;
}

}  // namespace sound
