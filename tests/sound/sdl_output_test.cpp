// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// SDL's output (dummy driver) leaves the process's signals alone: SDL's audio start-up would
// otherwise take SIGINT and SIGTERM for an event that nobody reads, and the player could no
// longer be ended by Ctrl+C or kill.

#include "sound/outputs/sdl_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

TEST(SdlOutput, LeavesTheSignalsAlone) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (int signal : {SIGINT, SIGTERM}) std::signal(signal, SIG_DFL);
    std::atomic<int> calls = 0;
    sound::SdlOutput output;
    ASSERT_TRUE(output.open([&calls](float* out, std::size_t frames) {
        std::fill(out, out + frames * 2, 0.0f);
        ++calls;
        return frames;
    }));
    output.play();
    for (int i = 0; i < 500 && calls == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(calls, 0);  // it really plays
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << strsignal(signal);
    }
    output.close();
}

}  // namespace
