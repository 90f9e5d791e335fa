// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/pcm_fifo.h"

#include <algorithm>
#include <cstring>

namespace sound {

std::size_t PcmFifo::push(const float* in, std::size_t frames) {
    const std::size_t cap = capacity();
    const std::size_t n = std::min(frames, space());
    std::size_t tail = (head_ + size_) % cap;
    std::size_t done = 0;
    while (done < n) {
        const std::size_t run = std::min(n - done, cap - tail);
        std::memcpy(&data_[tail * kChannels], in + done * kChannels,
                    run * kChannels * sizeof(float));
        done += run;
        tail = (tail + run) % cap;
    }
    size_ += n;
    return n;
}

std::size_t PcmFifo::popAddInto(float* out, std::size_t frames) {
    const std::size_t cap = capacity();
    const std::size_t n = std::min(frames, size_);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t run = std::min(n - done, cap - head_);
        const float* src = &data_[head_ * kChannels];
        float* dst = out + done * kChannels;
        for (std::size_t i = 0; i < run * kChannels; ++i) dst[i] += src[i];
        done += run;
        head_ = (head_ + run) % cap;
    }
    size_ -= n;
    if (size_ == 0) head_ = 0;
    return n;
}

}  // namespace sound
