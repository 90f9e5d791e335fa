// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/outputs/output_table.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sound/outputs/null_output.h"
#include "sound/outputs/pulse_output.h"
#include "sound/outputs/sdl_output.h"

namespace sound {

namespace {

bool always() {
    return true;
}

// A server that is there, or one that a session is to have and that is not there yet: the
// libpulse output then waits for it, playing silently.
bool pulseServerThereOrExpected() {
    return pulseServerPossible() || pulseServerExpected();
}

// The silent output stands in because no other opened: said on stderr at once, and posted for
// the player to tell the user.
void noDevice(OutputSignals* outputSignals) {
    std::fprintf(stderr, "sorvinta: no sound device could be opened; playing silently\n");
    if (outputSignals) outputSignals->post(output_event::kNoDevice);
}

// Each probe runs before its output opens, whether the output was chosen by SORVINTA_OUTPUT
// or is tried in turn; the outputs' open() do not probe again.
constexpr OutputKind kOutputs[] = {
    {"pulse", &pulseServerThereOrExpected, &makePulseOutput},
    {"sdl", &sdlDevicePossible, &makeSdlOutput},
    {"null", &always, &makeNullOutput},
};

// Tries its candidates in order at each open() and then stands for the one that opened.
class ChosenOutput final : public AudioOutput {
  public:
    explicit ChosenOutput(std::vector<const OutputKind*> candidates)
        : candidates_(std::move(candidates)) {}

    void attach(std::shared_ptr<OutputSignals> outputSignals) override {
        signals_ = std::move(outputSignals);
    }
    bool open(Render render) override {
        if (current_) return true;
        bool tried = false;  // an output stood before the silent one and did not open
        for (const OutputKind* kind : candidates_) {
            if (kind->name == "null" && tried) noDevice(signals_.get());
            if (!kind->probe()) {  // cannot be there: counts as tried, nothing is opened
                tried = true;
                continue;
            }
            auto output = kind->make();
            output->attach(signals_);
            if (output->open(render)) {
                current_ = std::move(output);
                return true;
            }
            tried = true;
        }
        return false;
    }
    void play() override { current_->play(); }
    void pause() override { current_->pause(); }
    void drain() override { current_->drain(); }
    void discard() override { current_->discard(); }
    void close() override {
        if (current_) current_->close();
        current_.reset();
    }
    bool costsWhilePaused() const override { return current_ && current_->costsWhilePaused(); }

  private:
    const std::vector<const OutputKind*> candidates_;
    std::unique_ptr<AudioOutput> current_;
    std::shared_ptr<OutputSignals> signals_;
};

// A given output, replaced by the silent one from the first open that fails.
class FallbackOutput final : public AudioOutput {
  public:
    explicit FallbackOutput(std::unique_ptr<AudioOutput> given) : current_(std::move(given)) {}

    void attach(std::shared_ptr<OutputSignals> outputSignals) override {
        signals_ = outputSignals;
        current_->attach(std::move(outputSignals));
    }
    bool open(Render render) override {
        if (current_->open(render)) return true;
        if (silent_) return false;
        noDevice(signals_.get());
        current_ = makeNullOutput();
        silent_ = true;
        return current_->open(render);
    }
    void play() override { current_->play(); }
    void pause() override { current_->pause(); }
    void drain() override { current_->drain(); }
    void discard() override { current_->discard(); }
    void close() override { current_->close(); }
    bool costsWhilePaused() const override { return current_->costsWhilePaused(); }
    bool rendersOnDemand() const override { return current_->rendersOnDemand(); }

  private:
    std::unique_ptr<AudioOutput> current_;
    bool silent_ = false;
    std::shared_ptr<OutputSignals> signals_;
};

const OutputKind* find(std::string_view name) {
    for (const OutputKind& kind : kOutputs)
        if (kind.name == name) return &kind;
    return nullptr;
}

}  // namespace

std::span<const OutputKind> outputKinds() {
    return kOutputs;
}

std::unique_ptr<AudioOutput> makeChosenOutput() {
    std::vector<const OutputKind*> candidates;
    if (const char* env = std::getenv("SORVINTA_OUTPUT"); env && *env) {
        if (const OutputKind* kind = find(env)) {
            candidates = {kind, find("null")};
            return std::make_unique<ChosenOutput>(std::move(candidates));
        }
        std::fprintf(stderr, "sorvinta: SORVINTA_OUTPUT=%s names no output (pulse, sdl, null)\n",
                     env);
    }
    for (const OutputKind& kind : kOutputs) candidates.push_back(&kind);
    return std::make_unique<ChosenOutput>(std::move(candidates));
}

std::unique_ptr<AudioOutput> withSilentFallback(std::unique_ptr<AudioOutput> output) {
    return std::make_unique<FallbackOutput>(std::move(output));
}

}  // namespace sound
