#include "mci_device.h"

#include "command_parser.h"
#include "decoder_registry.h"
#include "output_table.h"
#include "sound_engine.h"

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

std::unique_ptr<AudioOutput> chooseOutput(const DeviceOptions& options) {
    return options.make_output ? options.make_output() : makeChosenOutput();
}

}  // namespace

class Device::Impl {
  public:
    explicit Impl(DeviceOptions options)
        : context_{std::move(options.soundfont_path), nullptr},
          engine_(chooseOutput(options), options.idle_output_close_delay) {}

    Result send(std::string_view command) {
        const ParsedCommand cmd = parseCommand(command);
        if (cmd.verb == Verb::Unknown) return fail(Code::UnknownCommand, cmd.word);
        if (cmd.element.empty()) return fail(Code::BadSyntax, "no element");
        const bool syntax_ok = cmd.verb == Verb::Status ? restIs(cmd.rest, {"mode"})
                               : cmd.verb == Verb::Seek ? restIs(cmd.rest, {"to", "start"})
                                                        : cmd.rest.empty();
        if (!syntax_ok) return fail(Code::BadSyntax, "unexpected words after the element");

        const std::string& name = cmd.element;
        if (cmd.verb == Verb::Open) return open(name);
        if (!engine_.contains(name)) return fail(Code::NotOpen, name);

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
                r.reply = modeWord(*engine_.mode(name));
                break;
            default:
                break;
        }
        return r;
    }

    void closeAll() { engine_.removeAll(); }

  private:
    Result open(const std::string& name) {
        if (engine_.contains(name)) return fail(Code::AlreadyOpen, name);
        OpenedStream opened = openDecoder(name, context_);
        if (!opened.stream) return fail(Code::CannotOpen, opened.error);
        engine_.add(name, std::move(opened.stream));
        return {};
    }

    DecoderContext context_;  // outlives the engine, whose streams may use it
    SoundEngine engine_;
};

Device::Device(DeviceOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Device::~Device() = default;

Result Device::send(std::string_view command) {
    return impl_->send(command);
}

void Device::closeAll() {
    impl_->closeAll();
}

}  // namespace mci
