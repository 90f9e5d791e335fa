/*
 * Picks the output that sound goes to and falls back when one does not open. makeChosenOutput()
 * builds a candidate list from the environment or the table; the ChosenOutput it returns walks
 * that list at open() and passes the later calls to the candidate that opened.
 */
#include "output_table.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "null_output.h"
#include "pulse_output.h"
#include "sdl_output.h"

namespace mci {

namespace {

bool always() {
    return true;
}

// The order is the order of preference, so the silent output, whose probe passes at once, has to
// stay last.
constexpr OutputKind kOutputs[] = {
    {"pulse", &pulseServerPossible, &makePulseOutput},
    {"sdl", &always, &makeSdlOutput},  // SdlOutput::open() itself refuses when no device can be
    {"null", &always, &makeNullOutput},
};

// Tries its candidates in order at each open() and then stands for the one that opened.
class ChosenOutput final : public AudioOutput {
  public:
    ChosenOutput(std::vector<const OutputKind*> candidates, bool probe)
        : candidates_(std::move(candidates)), probe_(probe) {}

    bool open(Render render) override {
        if (current_) return true;
        bool tried = false;
        for (const OutputKind* kind : candidates_) {
            // A candidate skipped here does not set `tried`: the message below needs an open()
            // that really failed.
            if (probe_ && !kind->probe()) continue;
            if (kind->name == "null" && tried)
                std::fprintf(stderr,
                             "sorvinta: no sound device could be opened; playing silently\n");
            auto output = kind->make();
            // `render` is copied, not moved, since the next candidate needs it if this one fails.
            if (output->open(render)) {
                current_ = std::move(output);
                return true;
            }
            tried = true;
        }
        return false;
    }
    // Valid only between a successful open() and close(); outside that, current_ is null.
    void play() override { current_->play(); }
    void pause() override { current_->pause(); }
    void drain() override { current_->drain(); }
    void discard() override { current_->discard(); }
    void close() override {
        if (current_) current_->close();
        // With current_ empty, the next open() starts again from the first candidate.
        current_.reset();
    }
    bool costsWhilePaused() const override { return current_ && current_->costsWhilePaused(); }

  private:
    const std::vector<const OutputKind*> candidates_;
    const bool probe_;
    std::unique_ptr<AudioOutput> current_;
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
            // A named output skips its probe and has only silence behind it: "sdl" gives sdl, then
            // null, never pulse.
            candidates = {kind, find("null")};
            return std::make_unique<ChosenOutput>(std::move(candidates), false);
        }
        std::fprintf(stderr, "sorvinta: SORVINTA_OUTPUT=%s names no output (pulse, sdl, null)\n",
                     env);
    }
    // Reached when the variable is unset, empty or unknown.
    for (const OutputKind& kind : kOutputs) candidates.push_back(&kind);
    return std::make_unique<ChosenOutput>(std::move(candidates), true);
}

}  // namespace mci
