// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A fixed-size ring of interleaved PCM frames (pcm_format.h) between the decoder thread, which
// pushes, and the output's render, which mixes from it. Not locked: its owner (Element) guards it.

#include <cstddef>
#include <vector>

#include "sound/pcm_format.h"

namespace sound {

class PcmFifo {
  public:
    explicit PcmFifo(std::size_t capacityFrames) : data_(capacityFrames * kChannels) {}

    std::size_t capacity() const { return data_.size() / kChannels; }
    std::size_t size() const { return size_; }
    std::size_t space() const { return capacity() - size_; }
    bool empty() const { return size_ == 0; }
    void clear() { head_ = size_ = 0; }

    // Appends up to `frames` frames from `in`; returns how many fitted.
    std::size_t push(const float* in, std::size_t frames);

    // Takes up to `frames` frames off the front and adds them into `out`; returns how many.
    std::size_t popAddInto(float* out, std::size_t frames);

  private:
    std::vector<float> data_;
    std::size_t head_ = 0;  // first frame
    std::size_t size_ = 0;  // frames held
};

}  // namespace sound
