// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/outage_notices.h"

namespace sorvinta {

OutageNotices::OutageNotices(UserNotices& notices, std::function<Clock::time_point()> now)
    : notices_(notices),
      now_(now ? std::move(now) : std::function<Clock::time_point()>(&Clock::now)) {}

void OutageNotices::onTick(const SoundEvents& events) {
    const bool starts = events.noDevice || events.serverGone;
    const Notice cause = events.noDevice ? Notice::NoSoundDevice : Notice::SoundServerGone;
    if (starts && events.serverBack) {
        // Both since the last tick: an outage standing now ended and a new one began, or, with
        // none standing, one began and ended within the tick (too short to tell).
        if (since_) {
            end();
            begin(cause);
        }
    } else if (starts) {
        if (!since_) begin(cause);
    } else if (events.serverBack) {
        end();
    }
    if (since_ && !asked_ && now_() - *since_ >= kTellAfter) {
        asked_ = true;
        told_ = notices_.tell(cause_);  // no: said before, once a run (no device)
    }
}

void OutageNotices::begin(Notice cause) {
    since_ = now_();
    cause_ = cause;
    asked_ = told_ = false;
}

void OutageNotices::end() {
    if (since_ && told_) notices_.tell(Notice::SoundServerBack);
    since_.reset();
    asked_ = told_ = false;
}

}  // namespace sorvinta
