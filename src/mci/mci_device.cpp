// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mci/mci_device.h"

#include "mci/command_parser.h"
#include "mci/decoder_registry.h"
#include "mci/opener.h"
#include "mci/outputs/output_table.h"
#include "mci/pcm_format.h"
#include "mci/sound_engine.h"

namespace mci {

std::string_view describe(Code code) {
    switch (code) {
        case Code::Ok:
            return "ok";
        case Code::UnknownCommand:
            return "unknown command";
        case Code::BadSyntax:
            return "bad syntax";
        case Code::NotOpen:
            return "not open";
        case Code::AlreadyOpen:
            return "already open";
        case Code::CannotOpen:
            return "cannot open";
    }
    return "unknown code";
}

namespace {

Result fail(Code code, const std::string& detail) {
    Result r;
    r.code = code;
    r.error = std::string(describe(code));
    if (!detail.empty()) r.error += ": " + detail;
    return r;
}

const char* modeWord(Mode mode) {
    switch (mode) {
        case Mode::Stopped:
            return "stopped";
        case Mode::Playing:
            return "playing";
        case Mode::Paused:
            return "paused";
    }
    return "";
}

bool restIs(const std::vector<std::string>& rest, std::initializer_list<const char*> words) {
    if (rest.size() != words.size()) return false;
    auto it = rest.begin();
    for (const char* w : words)
        if (*it++ != w) return false;
    return true;
}

// What "status" reports: the word after the element.
enum class StatusItem { None, Mode, Length, Position };

StatusItem statusItemOf(const std::vector<std::string>& rest) {
    if (restIs(rest, {"mode"})) return StatusItem::Mode;
    if (restIs(rest, {"length"})) return StatusItem::Length;
    if (restIs(rest, {"position"})) return StatusItem::Position;
    return StatusItem::None;
}

// Frames -> whole milliseconds, rounded down.
std::uint64_t msFromFrames(std::uint64_t frames) {
    return frames / kSampleRate * 1000 + frames % kSampleRate * 1000 / kSampleRate;
}

std::unique_ptr<AudioOutput> chooseOutput(const DeviceOptions& options) {
    return options.makeOutput ? withSilentFallback(options.makeOutput()) : makeChosenOutput();
}

}  // namespace

class Device::Impl {
  public:
    explicit Impl(DeviceOptions options)
        : context_(std::make_shared<DecoderContext>(makeDecoderContext(options.soundfontPath))),
          engine_(chooseOutput(options), options.idleOutputCloseDelay),
          opener_([this](std::shared_ptr<PendingOpen> job) { engine_.dropLater(std::move(job)); }),
          openWait_(options.openWait) {}

    Result send(std::string_view command) {
        const ParsedCommand cmd = parseCommand(command);
        if (cmd.verb == Verb::Unknown) return fail(Code::UnknownCommand, cmd.word);
        if (cmd.element.empty()) return fail(Code::BadSyntax, "no element");
        const bool syntaxOk = cmd.verb == Verb::Status ? statusItemOf(cmd.rest) != StatusItem::None
                              : cmd.verb == Verb::Seek ? restIs(cmd.rest, {"to", "start"})
                                                       : cmd.rest.empty();
        if (!syntaxOk) return fail(Code::BadSyntax, "unexpected words after the element");

        const std::string& name = cmd.element;
        if (cmd.verb == Verb::Open) return open(name);
        if (!engine_.contains(name)) return fail(Code::NotOpen, name);
        // An open that went on in the background and failed: the element ends here, and the
        // command that finds it says why, as the "open" would have.
        std::string openError;
        if (engine_.openState(name, &openError) == SoundEngine::OpenState::Failed) {
            engine_.remove(name);
            return fail(Code::CannotOpen, openError);
        }

        Result r;
        switch (cmd.verb) {
            case Verb::Play:
                engine_.play(name);
                break;
            case Verb::Pause:
                engine_.pause(name);
                break;
            case Verb::Stop:
                engine_.stop(name);
                break;
            case Verb::Seek:
                engine_.rewind(name);
                break;
            case Verb::Close:
                engine_.remove(name);
                break;
            case Verb::Status:
                r.reply = statusReply(name, statusItemOf(cmd.rest));
                break;
            default:
                break;
        }
        return r;
    }

    void closeAll() { engine_.removeAll(); }
    unsigned takeOutputEvents() { return engine_.takeOutputEvents(); }

  private:
    // The reply of "status" for an open element: the mode word, or a time in milliseconds.
    std::string statusReply(const std::string& name, StatusItem item) const {
        switch (item) {
            case StatusItem::Mode:
                if (engine_.openState(name) == SoundEngine::OpenState::NotReady) return "not ready";
                return modeWord(*engine_.mode(name));
            case StatusItem::Length:
                return std::to_string(msFromFrames(*engine_.lengthFrames(name)));
            case StatusItem::Position:
                return std::to_string(msFromFrames(*engine_.playedFrames(name)));
            case StatusItem::None:
                break;
        }
        return {};
    }

    // The file is opened and probed on the opener's thread: what finishes within openWait_
    // (a local disk) is answered as ever; a slower open leaves the element "not ready".
    Result open(const std::string& name) {
        if (engine_.contains(name)) {
            if (engine_.openState(name) != SoundEngine::OpenState::Failed)
                return fail(Code::AlreadyOpen, name);
            engine_.remove(name);  // a failed background open nobody asked about yet
        }
        std::shared_ptr<PendingOpen> job = opener_.start([context = context_, name] {
            OpenedStream opened = openDecoder(name, *context);
            return Opener::Result{std::move(opened.stream), std::move(opened.error)};
        });
        if (!job->waitFor(openWait_)) {
            engine_.addPending(name, std::move(job));
            return {};
        }
        std::unique_ptr<DecoderStream> stream;
        std::string error;
        {
            std::lock_guard lock(job->mutex);
            stream = std::move(job->stream);
            error = job->error;
        }
        if (!stream) return fail(Code::CannotOpen, error);
        engine_.add(name, std::move(stream));
        return {};
    }

    // Shared with the opener's jobs, so that one stuck on a share past the device's end still
    // has it; the engine's streams use it too.
    std::shared_ptr<DecoderContext> context_;
    SoundEngine engine_;
    Opener opener_;  // ends before the engine, to which it hands its jobs back
    const std::chrono::milliseconds openWait_;
};

Device::Device(DeviceOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Device::~Device() = default;

Result Device::send(std::string_view command) {
    return impl_->send(command);
}

void Device::closeAll() {
    impl_->closeAll();
}

unsigned Device::takeOutputEvents() {
    return impl_->takeOutputEvents();
}

}  // namespace mci
