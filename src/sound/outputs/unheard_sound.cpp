// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/outputs/unheard_sound.h"

#include <algorithm>
#include <cstring>

#include "sound/pcm_format.h"

namespace sound {

UnheardSound::UnheardSound(std::size_t keptFrames)
    : keptFrames_(keptFrames), kept_(keptFrames * kChannels) {}

void UnheardSound::wrote(const float* pcm, std::size_t frames) {
    std::lock_guard lock(mutex_);
    written_ += frames;
    writtenSinceAccount_ += frames;
    if (keptFrames_ == 0) return;
    if (frames > keptFrames_) {  // only the newest fit
        pcm += (frames - keptFrames_) * kChannels;
        frames = keptFrames_;
    }
    while (frames > 0) {
        const std::size_t run = std::min(frames, keptFrames_ - keptEnd_);
        std::memcpy(kept_.data() + keptEnd_ * kChannels, pcm, run * kChannels * sizeof(float));
        keptEnd_ = (keptEnd_ + run) % keptFrames_;
        keptSize_ = std::min(keptFrames_, keptSize_ + run);
        pcm += run * kChannels;
        frames -= run;
    }
}

void UnheardSound::forget() {
    std::lock_guard lock(mutex_);
    written_ = 0;
    accounted_ = false;
    lastHeld_ = 0;
    writtenSinceAccount_ = 0;
    keptEnd_ = keptSize_ = 0;
}

std::size_t UnheardSound::held(std::optional<Account> account) {
    std::lock_guard lock(mutex_);
    if (account) {
        accounted_ = true;
        lastHeld_ = account->heldUs <= 0
                        ? 0
                        : std::size_t(std::uint64_t(account->heldUs) * kSampleRate / 1'000'000);
        writtenSinceAccount_ = 0;
        return lastHeld_;
    }
    return std::size_t(accounted_ ? lastHeld_ + writtenSinceAccount_ : written_);
}

void UnheardSound::keepUnheard(std::size_t frames) {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(frames, keptSize_);
    std::vector<float> unheard(n * kChannels);
    // The last n frames of the ring, oldest first.
    const std::size_t start = (keptEnd_ + keptFrames_ - n) % std::max<std::size_t>(keptFrames_, 1);
    for (std::size_t done = 0; done < n;) {
        const std::size_t from = (start + done) % keptFrames_;
        const std::size_t run = std::min(n - done, keptFrames_ - from);
        std::memcpy(unheard.data() + done * kChannels, kept_.data() + from * kChannels,
                    run * kChannels * sizeof(float));
        done += run;
    }
    unheard.insert(unheard.end(), pending_.begin() + long(pendingFront_ * kChannels),
                   pending_.end());
    pending_ = std::move(unheard);
    pendingFront_ = 0;
    written_ = 0;
    accounted_ = false;
    lastHeld_ = 0;
    writtenSinceAccount_ = 0;
    keptEnd_ = keptSize_ = 0;
}

std::size_t UnheardSound::pendingFrames() const {
    std::lock_guard lock(mutex_);
    return pending_.size() / kChannels - pendingFront_;
}

std::size_t UnheardSound::takePending(float* out, std::size_t frames) {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(frames, pending_.size() / kChannels - pendingFront_);
    if (n == 0) return 0;  // nothing pending: its buffer may not even exist
    std::memcpy(out, pending_.data() + pendingFront_ * kChannels, n * kChannels * sizeof(float));
    pendingFront_ += n;
    if (pendingFront_ * kChannels == pending_.size()) {
        pending_.clear();
        pendingFront_ = 0;
    }
    return n;
}

void UnheardSound::dropPending() {
    std::lock_guard lock(mutex_);
    pending_.clear();
    pendingFront_ = 0;
}

}  // namespace sound
