// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// sorvinta-mci: sends sound commands read from standard input, one a line, through the sound
// layer, and prints one line for each: the reply (an empty line when there is none) or
// "error <code>: <what failed>". At the end of input it closes every element and exits 0.

#include <cstdio>
#include <iostream>
#include <string>

#include "sound/device.h"

namespace {

const char kUsage[] =
    "usage: sorvinta-mci < COMMANDS\n"
    "\n"
    "Reads sound commands from standard input, one a line, and prints one line for each:\n"
    "the reply, an empty line when there is none, or 'error <code>: <what failed>'.\n"
    "\n"
    "  open \"<file>\"   play \"<file>\"   pause \"<file>\"   stop \"<file>\"\n"
    "  seek \"<file>\" to start   close \"<file>\"   status \"<file>\" mode\n"
    "\n"
    "\"play\" returns at once and the end of input closes every element, so to listen keep\n"
    "standard input open, e.g.\n"
    "  (echo 'open \"x.mp3\"'; echo 'play \"x.mp3\"'; sleep 5) | sorvinta-mci\n"
    "\n"
    "SORVINTA_OUTPUT=pulse|sdl|null picks the output (null: silence that keeps real time);\n"
    "unset, the first that opens.\n";

}  // namespace

int main(int argc, char**) {
    if (argc > 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    sound::Device device;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const sound::Result r = device.send(line);
        if (r.ok())
            std::fwrite(r.reply.data(), 1, r.reply.size(), stdout);
        else
            std::fprintf(stdout, "error %d: %s", int(r.code), r.error.c_str());
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    device.closeAll();
    return 0;
}
