// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sound/command_parser.h"
#include "sound/decoder_registry.h"
#include "sound/opener.h"
#include "sound/outputs/output_table.h"
#include "sound/pcm_format.h"
#include "sound/sound_engine.h"
#include "sound/source_shelf.h"

namespace sound {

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

// What says that a path still names the file prepared: its device, inode, size and
// modification time, taken through a handle at the preparation, against one look-up of the
// path at "open". A file renamed over (a tag editor's save), deleted or changed in place since
// is opened afresh from its name; the look-up costs one call on a share.
class FileStamp {
  public:
    // Opener thread: takes the stamp of `path` through a handle of its own.
    void take(const std::string& path) {
        const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        known_ = fd >= 0 && ::fstat(fd, &taken_) == 0;
        if (fd >= 0) ::close(fd);  // a path handle: nothing for the share to do
    }
    // Opener thread: whether `path` names the file as it was when taken.
    bool unchanged(const std::string& path) const {
        struct stat now {};
        if (!known_ || ::stat(path.c_str(), &now) != 0) return false;
        return now.st_dev == taken_.st_dev && now.st_ino == taken_.st_ino &&
               now.st_size == taken_.st_size && now.st_mtim.tv_sec == taken_.st_mtim.tv_sec &&
               now.st_mtim.tv_nsec == taken_.st_mtim.tv_nsec;
    }

  private:
    bool known_ = false;
    struct stat taken_ {};
};

// The file of a hint, opened ahead: what the opener made of it, and the stamp taken before.
struct PreparedSource {
    std::string name;
    std::shared_ptr<PendingOpen> job;
    std::shared_ptr<FileStamp> stamp;  // written by the preparing work, read by the taking one
    std::chrono::steady_clock::time_point since;
    std::uint64_t shelfTicket = 0;  // the preparation's in the device's SourceShelf
};

}  // namespace

class Device::Impl {
  public:
    explicit Impl(DeviceOptions options)
        : context_(std::make_shared<DecoderContext>(makeDecoderContext(options.soundfontPath))),
          engine_(chooseOutput(options), options.idleOutputCloseDelay),
          opener_(
              [this](std::shared_ptr<void> reference) { engine_.dropLater(std::move(reference)); }),
          openWait_(options.openWait),
          openFile_(options.openFile ? std::move(options.openFile) : openDecoder) {}

    Result send(std::string_view command) {
        const ParsedCommand cmd = parseCommand(command);
        if (cmd.verb == Verb::Unknown) return fail(Code::UnknownCommand, cmd.word);
        if (cmd.element.empty()) return fail(Code::BadSyntax, "no element");
        const bool syntaxOk = cmd.verb == Verb::Status ? statusItemOf(cmd.rest) != StatusItem::None
                              : cmd.verb == Verb::Seek ? restIs(cmd.rest, {"to", "start"})
                                                       : cmd.rest.empty();
        if (!syntaxOk) return fail(Code::BadSyntax, "unexpected words after the element");

        dropStalePreparation();
        const std::string& name = cmd.element;
        if (cmd.verb == Verb::Open) return open(name);
        // One look at the element answers the command: whether it is open, failed or not
        // ready, and its mode, are of one moment (the opener and the decoder thread go on).
        const std::optional<SoundEngine::Look> look = engine_.look(name);
        if (!look) return fail(Code::NotOpen, name);
        // An open that went on in the background and failed: the element ends here, and the
        // command that finds it says why, as the "open" would have.
        if (look->open == SoundEngine::OpenState::Failed) {
            engine_.remove(name);
            return fail(Code::CannotOpen, look->error);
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
                shelf_->drop(name);  // the file goes with its element
                break;
            case Verb::Status:
                r.reply = statusReply(name, *look, statusItemOf(cmd.rest));
                break;
            default:
                break;
        }
        return r;
    }

    ~Impl() { dropPreparation(); }

    void prepare(const std::string& name, std::chrono::milliseconds deferBy) {
        dropPreparation();
        if (name.empty() || engine_.contains(name)) return;
        auto stamp = std::make_shared<FileStamp>();
        const std::uint64_t ticket = shelf_->expect(name);
        auto job = opener_.start(
            name,
            [context = context_, openFile = openFile_, shelf = shelf_, ticket, name, stamp] {
                stamp->take(name);
                OpenedStream opened = openFile(name, *context);
                shelf->put(name, ticket, std::move(opened.shared));
                return Opener::Result{std::move(opened.stream), std::move(opened.error), {}};
            },
            deferBy);
        prepared_ = {name, std::move(job), std::move(stamp), std::chrono::steady_clock::now(),
                     ticket};
    }

    bool isPrepared(const std::string& name) const {
        if (!prepared_.job || prepared_.name != name) return false;
        std::lock_guard lock(prepared_.job->mutex);
        return prepared_.job->stream != nullptr;
    }

    Device::Source takeSource(const std::string& name) {
        const std::optional<SoundEngine::Look> look = engine_.look(name);
        if (!look || look->open == SoundEngine::OpenState::Failed) return {};
        SourceFile file = shelf_->take(name);
        const bool opening = !file.valid() && look->open == SoundEngine::OpenState::NotReady;
        return {std::move(file), opening};
    }

    void closeAll() {
        engine_.removeAll();
        shelf_->dropAll();
    }
    unsigned takeOutputEvents() { return engine_.takeOutputEvents(); }
    std::uint64_t dropouts() const { return engine_.dropouts(); }

  private:
    // The reply of "status" for an open element: the mode word, or a time in milliseconds.
    // A not-ready element is "not ready" until a "stop" makes it "stopped" (at once, so that
    // a player moves on from a file that does not answer).
    std::string statusReply(const std::string& name, const SoundEngine::Look& look,
                            StatusItem item) const {
        switch (item) {
            case StatusItem::Mode:
                if (look.open == SoundEngine::OpenState::NotReady && !look.stopAsked)
                    return "not ready";
                return modeWord(look.mode);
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
        if (const auto look = engine_.look(name)) {
            if (look->open != SoundEngine::OpenState::Failed) return fail(Code::AlreadyOpen, name);
            engine_.remove(name);  // a failed background open nobody asked about yet
        }
        std::shared_ptr<PendingOpen> job = opener_.start(name, openWork(name));
        if (!job->waitFor(openWait_)) {
            engine_.addPending(name, std::move(job));
            return {};
        }
        std::unique_ptr<DecoderStream> stream;
        std::string error;
        std::shared_ptr<DecoderStream> unused;
        {
            std::lock_guard lock(job->mutex);
            stream = std::move(job->stream);
            error = job->error;
            unused = std::move(job->unused);
        }
        if (unused) engine_.dropLater(std::move(unused));
        if (!stream) return fail(Code::CannotOpen, error);
        engine_.add(name, std::move(stream));
        return {};
    }

    // The work of an "open" of `name`: the prepared source when it is of this file and the file
    // is as it was then (its preparation ran before, the opener going in order), else a fresh
    // open. A prepared source that goes unused leaves with the job, on the decoder thread.
    Opener::Work openWork(const std::string& name) {
        if (prepared_.name != name || !prepared_.job) {
            dropPreparation();
            const std::uint64_t ticket = shelf_->expect(name);
            return [context = context_, openFile = openFile_, shelf = shelf_, ticket, name] {
                OpenedStream opened = openFile(name, *context);
                shelf->put(name, ticket, std::move(opened.shared));
                return Opener::Result{std::move(opened.stream), std::move(opened.error), {}};
            };
        }
        PreparedSource prepared = std::move(prepared_);
        prepared_ = {};
        engine_.dropLater(prepared.job);  // the device's reference; the work keeps its own
        return [context = context_, openFile = openFile_, shelf = shelf_,
                ticket = prepared.shelfTicket, name, job = std::move(prepared.job),
                stamp = std::move(prepared.stamp)] {
            std::unique_ptr<DecoderStream> ready;
            {
                std::lock_guard lock(job->mutex);
                ready = std::move(job->stream);
            }
            if (ready && stamp->unchanged(name)) return Opener::Result{std::move(ready), {}, {}};
            OpenedStream opened = openFile(name, *context);
            shelf->put(name, ticket, std::move(opened.shared));
            return Opener::Result{std::move(opened.stream), std::move(opened.error),
                                  std::move(ready)};
        };
    }

    // The prepared source, if any, goes (its stream ends on the decoder thread).
    void dropPreparation() {
        if (prepared_.job) shelf_->drop(prepared_.name);
        if (prepared_.job) engine_.dropLater(std::move(prepared_.job));
        prepared_ = {};
    }
    void dropStalePreparation() {
        if (prepared_.job && std::chrono::steady_clock::now() - prepared_.since > kPreparedKeep)
            dropPreparation();
    }

    // How long a prepared source waits for its "open" before it is let go.
    static constexpr std::chrono::minutes kPreparedKeep{30};

    PreparedSource prepared_;  // caller thread
    // Shared with the opener's jobs, which put into it (a job may outlast the device).
    std::shared_ptr<SourceShelf> shelf_ = std::make_shared<SourceShelf>();
    // Shared with the opener's jobs, so that one stuck on a share past the device's end still
    // has it; the engine's streams use it too.
    std::shared_ptr<DecoderContext> context_;
    SoundEngine engine_;
    Opener opener_;  // ends before the engine, to which it hands its jobs back
    const std::chrono::milliseconds openWait_;
    const OpenFile openFile_;  // copied into each open's work, which may outlive the device
};

Device::Device(DeviceOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Device::~Device() = default;

Result Device::send(std::string_view command) {
    return impl_->send(command);
}

void Device::prepare(const std::string& path, std::chrono::milliseconds deferBy) {
    impl_->prepare(path, deferBy);
}

bool Device::isPrepared(const std::string& path) const {
    return impl_->isPrepared(path);
}

Device::Source Device::takeSource(const std::string& name) {
    return impl_->takeSource(name);
}

void Device::closeAll() {
    impl_->closeAll();
}

unsigned Device::takeOutputEvents() {
    return impl_->takeOutputEvents();
}

std::uint64_t Device::dropouts() const {
    return impl_->dropouts();
}

}  // namespace sound
