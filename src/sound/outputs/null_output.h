// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A silent output that keeps real time: while playing, a thread of its own renders one period
// (1024 frames) and sleeps until that period's deadline on the steady clock, so tracks progress
// and end as they would on a sound card. Paused, the thread waits on a condition variable.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/outputs/audio_output.h"

namespace sound {

class NullOutput final : public AudioOutput {
  public:
    static constexpr std::size_t kPeriodFrames = 1024;

    NullOutput() = default;
    ~NullOutput() override;

    bool open(Render render) override;
    void play() override;
    void pause() override;
    void close() override;

  private:
    void run();

    Render render_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool playing_ = false;
    bool rendering_ = false;
    bool quit_ = false;
    std::vector<float> buffer_;
};

std::unique_ptr<AudioOutput> makeNullOutput();

}  // namespace sound
