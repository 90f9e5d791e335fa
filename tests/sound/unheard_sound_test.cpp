// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a sound server's stream holds unheard, as the libpulse output counts it: the server's
// own account where it gave one, and before that (a new stream, after a flush, while an account
// is stale after a cork) never less than what may still be in it; and the sound a server that
// went away held unheard, kept and played on in order.

#include "sound/outputs/unheard_sound.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <vector>

#include "sound/pcm_format.h"

namespace {

using sound::UnheardSound;
using Account = UnheardSound::Account;

// Frames whose left sample is their number from `first` on, so a test sees which frames came.
std::vector<float> numbered(std::size_t first, std::size_t frames) {
    std::vector<float> pcm(frames * sound::kChannels);
    for (std::size_t f = 0; f < frames; ++f) pcm[f * 2] = pcm[f * 2 + 1] = float(first + f);
    return pcm;
}

void write(UnheardSound& u, std::size_t first, std::size_t frames) {
    const std::vector<float> pcm = numbered(first, frames);
    u.wrote(pcm.data(), frames);
}

std::vector<float> takeAll(UnheardSound& u, std::size_t chunk) {
    std::vector<float> left;
    std::vector<float> out(chunk * sound::kChannels);
    for (std::size_t n; (n = u.takePending(out.data(), chunk)) > 0;)
        for (std::size_t f = 0; f < n; ++f) left.push_back(out[f * 2]);
    return left;
}

TEST(UnheardSound, WhatIsHeldFollowsTheServersAccountAndNeverLessBeforeIt) {
    UnheardSound u(sound::framesFromMs(4000));
    struct Step {
        const char* what;
        std::size_t writeMs;                    // written first
        bool forget;                            // then a flush
        std::optional<std::int64_t> accountUs;  // then the server's account, if it gave one
        std::size_t heldMs;                     // what counts as held then
    } steps[] = {
        {"a new stream, no account yet: nothing written is heard", 1000, false, {}, 1000},
        {"still none, more written", 250, false, {}, 1250},
        {"the first account", 0, false, 400'000, 400},
        {"a stale account (after a cork): what it said plus what came since", 250, false, {}, 650},
        {"a fresh one", 0, false, 300'000, 300},
        {"run dry: behind the read position", 0, false, -20'000, 0},
        {"flushed: only what came after counts, until it is accounted for", 100, true, {}, 0},
        {"written after the flush", 100, false, {}, 100},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        write(u, 0, sound::framesFromMs(s.writeMs));
        if (s.forget) u.forget();
        const std::optional<Account> account =
            s.accountUs ? std::optional<Account>(Account{*s.accountUs}) : std::nullopt;
        EXPECT_EQ(u.held(account), sound::framesFromMs(s.heldMs));
    }
}

TEST(UnheardSound, WhatALostServerHeldUnheardIsPlayedOnInOrder) {
    constexpr std::size_t kKept = 1000;
    {
        // A stream that never lost a server asks for pending sound at every write.
        UnheardSound fresh(kKept);
        std::vector<float> out(64 * sound::kChannels);
        EXPECT_EQ(fresh.takePending(out.data(), 64), 0u);
    }
    struct Case {
        const char* what;
        std::size_t written;  // frames 0, 1, ... written in one go
        std::size_t unheard;  // what the server held when it went
        std::size_t first;    // the first frame pending then
    } cases[] = {
        {"the last frames written", 3000, 400, 2600},
        {"more than is kept: what is kept", 3000, 5000, 2000},
        {"nothing held: nothing pending", 3000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnheardSound u(kKept);
        write(u, 0, c.written);
        u.keepUnheard(c.unheard);
        const std::size_t n = std::min(c.unheard, kKept);
        EXPECT_EQ(u.pendingFrames(), n);
        EXPECT_EQ(u.held(std::nullopt), 0u) << "a new stream holds nothing of it yet";
        std::vector<float> want(n);
        std::iota(want.begin(), want.end(), float(c.first));
        EXPECT_EQ(takeAll(u, 333), want);
    }

    // Lost again before all of it was played: what the second stream held comes first, then
    // what it had not been given yet; and a flush of the element drops what is pending.
    UnheardSound u(kKept);
    write(u, 0, 1000);
    u.keepUnheard(600);  // frames 400 .. 999
    std::vector<float> out(200 * sound::kChannels);
    ASSERT_EQ(u.takePending(out.data(), 200), 200u);  // 400 .. 599 to the next stream
    u.wrote(out.data(), 200);
    u.keepUnheard(50);  // it played all but 550 .. 599
    std::vector<float> want(50 + 400);
    std::iota(want.begin(), want.begin() + 50, 550.0f);
    std::iota(want.begin() + 50, want.end(), 600.0f);
    EXPECT_EQ(takeAll(u, 128), want);
    write(u, 0, 500);
    u.keepUnheard(500);
    u.dropPending();
    EXPECT_EQ(u.pendingFrames(), 0u);
}

}  // namespace
