// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Plays through a real sound server: a private PulseAudio with a null sink (or a private
// PipeWire with pipewire-pulse), started here in a temporary XDG_RUNTIME_DIR and HOME.
// sorvinta-mci and the real program choose their output by themselves; what the sink plays is
// recorded from its monitor with parec, with the time each block arrived, and the tests check
// that the sound is there while playing, gone after "pause", "stop" and "close", and back after
// "play" (each within a generous bound), that the stream says what it is, that it comes back
// after the server restarted or killed it, that modes and positions follow what is heard, that
// the next track follows without a gap, that MPRIS's Position after a Next (on a private
// session bus) is what was heard of the new track, and that a call on a "phone" stream pauses
// the player.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/media_fixtures.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRate = 44100;
// From a command to the state it asks for, at most (the server answers in a few ms; a sound
// server's buffer played out, 150 ms and more, is what this catches).
constexpr auto kBound = 200ms;

// A process started with extra environment; stopped (SIGTERM) and reaped on destruction.
class Process {
  public:
    // `log`: where its standard error goes (appended), else nowhere.
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& log = "/dev/null") {
        pid_ = ::fork();
        if (pid_ == 0) {
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            std::freopen(log.c_str(), "a", stderr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Process() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    pid_t pid_ = -1;
};

std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A child process whose standard output or error (`fd`) comes through a pipe to `reader`, on
// a thread of the parent's, until the child closes it; the other of the two goes to /dev/null.
// stop() (and the destructor) ends the child with SIGTERM, reaps it and joins the reader.
class ReadChild {
  public:
    ReadChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, int fd,
              std::function<void(FILE*)> reader) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], fd);
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            std::freopen("/dev/null", "w", fd == STDOUT_FILENO ? stderr : stdout);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        pipe_ = ::fdopen(fds[0], "r");
        if (pid_ > 0 && pipe_)
            thread_ = std::thread([this, reader = std::move(reader)] { reader(pipe_); });
    }
    ~ReadChild() { stop(); }
    bool ok() const { return pid_ > 0 && pipe_ != nullptr; }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (thread_.joinable()) thread_.join();
        if (pipe_) std::fclose(pipe_);
        pipe_ = nullptr;
    }

  private:
    pid_t pid_ = -1;
    FILE* pipe_ = nullptr;
    std::thread thread_;
};

// The monitor's recording: frames and, for each read, when it arrived and the frames by then.
class Recorder {
  public:
    explicit Recorder(const std::vector<std::string>& env)
        : child_({"parec", "-d", "out.monitor", "--format=float32le", "--rate=44100",
                  "--channels=2", "--latency-msec=10", "--raw"},
                 env, STDOUT_FILENO, [this](FILE* pipe) { read(pipe); }) {}
    bool ok() const { return child_.ok(); }
    void stop() { child_.stop(); }

    // Whether the window of `length` starting at `t` (as heard) holds sound: its loudest
    // sample is above -60 dBFS. Nothing recorded there counts as silence.
    bool soundAt(Clock::time_point t, std::chrono::milliseconds length) const {
        std::lock_guard lock(mutex_);
        const auto from = frameAt(t), to = frameAt(t + length);
        float peak = 0;
        for (long f = std::max(0L, from); f < to && std::size_t(f) * 2 + 1 < pcm_.size(); ++f)
            peak = std::max({peak, std::fabs(pcm_[f * 2]), std::fabs(pcm_[f * 2 + 1])});
        return peak > 0.001f;
    }
    std::size_t frames() const {
        std::lock_guard lock(mutex_);
        return pcm_.size() / 2;
    }
    // The end of the last 5 ms window before `t` that holds sound.
    std::optional<Clock::time_point> lastSoundBefore(Clock::time_point t) const {
        std::lock_guard lock(mutex_);
        for (auto at = t - 5ms; frameAt(at) >= 0; at -= 5ms)
            if (soundAt(at, 5ms)) return at + 5ms;
        return std::nullopt;
    }
    // The start of the first 5 ms window at or after `t` that holds sound.
    std::optional<Clock::time_point> firstSoundAfter(Clock::time_point t) const {
        std::lock_guard lock(mutex_);
        for (auto at = t; frameAt(at) < long(frames()); at += 5ms)
            if (soundAt(at, 5ms)) return at;
        return std::nullopt;
    }

    // Whether anything has been recorded yet, waiting up to 10 s for the recorder to start.
    bool waitRecording() const {
        for (int i = 0; i < 1000 && frames() == 0; ++i) std::this_thread::sleep_for(10ms);
        return frames() > 0;
    }

    // The stretches whose sound is louder than `peak` (5 ms windows whose loudest sample is
    // above it, one after the other), from the first such sample to the last, in seconds of the
    // recording.
    std::vector<std::pair<double, double>> loudSpans(float peak) const {
        constexpr std::size_t kWindow = kRate / 200;
        std::lock_guard lock(mutex_);
        auto loud = [&](std::size_t f) {
            return std::max(std::fabs(pcm_[f * 2]), std::fabs(pcm_[f * 2 + 1])) > peak;
        };
        std::vector<std::pair<double, double>> spans;
        bool in = false;
        for (std::size_t w = 0; (w + 1) * kWindow <= frames(); ++w) {
            std::size_t first = w * kWindow, last = first;  // the window's loud samples
            bool any = false;
            for (std::size_t f = w * kWindow; f < (w + 1) * kWindow; ++f)
                if (loud(f)) {
                    if (!any) first = f;
                    last = f;
                    any = true;
                }
            if (any && !in) spans.push_back({double(first) / kRate, 0});
            if (any) spans.back().second = double(last + 1) / kRate;
            in = any;
        }
        return spans;
    }
    // Where a stretch of the sine `hz`, one of the `tones`, starts at or after `from` (seconds
    // into the recording): the first 10 ms window in which it is the strongest of them and
    // clearly there, taken back over the sound (1 ms windows that hold any) just before it, up to
    // a window's length. So a tone that follows silence is found to the millisecond, one that
    // follows another tone to the window.
    std::optional<double> toneStart(double from, double hz,
                                    const std::vector<double>& tones) const {
        constexpr std::size_t kWindow = kRate / 100, kMs = kRate / 1000;
        std::lock_guard lock(mutex_);
        for (std::size_t w = std::size_t(std::max(0.0, from) * kRate) / kWindow;
             (w + 1) * kWindow <= frames(); ++w) {
            double strongest = 0, strength = 0;
            for (double tone : tones)
                if (const double a = amplitude(w * kWindow, kWindow, tone); a > strength)
                    strongest = tone, strength = a;
            if (strongest != hz || strength < 0.03) continue;
            std::size_t start = w * kWindow;
            const std::size_t limit = start - std::min(start, kWindow);
            while (start >= limit + kMs && peakOf(start - kMs, kMs) > 0.001f) start -= kMs;
            return double(start) / kRate;
        }
        return std::nullopt;
    }

    // Seconds into the recording of the moment `t`.
    double secondsAt(Clock::time_point t) const {
        std::lock_guard lock(mutex_);
        return double(frameAt(t)) / kRate;
    }

    // Seconds of sound heard in all (or before `until`): 10 ms windows that hold sound, counted.
    double soundSeconds(std::optional<Clock::time_point> until = std::nullopt) const {
        constexpr std::size_t kWindow = kRate / 100;
        std::lock_guard lock(mutex_);
        const std::size_t end =
            until ? std::min(frames(), std::size_t(std::max(0L, frameAt(*until)))) : frames();
        std::size_t loud = 0;
        for (std::size_t w = 0; (w + 1) * kWindow <= end; ++w) {
            float peak = 0;
            for (std::size_t i = w * kWindow * 2; i < (w + 1) * kWindow * 2; ++i)
                peak = std::max(peak, std::fabs(pcm_[i]));
            loud += peak > 0.001f;
        }
        return double(loud) / 100;
    }

  private:
    void read(FILE* pipe) {
        std::vector<char> buf(16384);
        std::vector<char> pending;
        for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) {
            const auto now = Clock::now();
            std::lock_guard lock(mutex_);
            pending.insert(pending.end(), buf.begin(), buf.begin() + long(n));
            const std::size_t whole = pending.size() / 8 * 8;
            const std::size_t old = pcm_.size();
            pcm_.resize(old + whole / 4);
            std::memcpy(pcm_.data() + old, pending.data(), whole);
            pending.erase(pending.begin(), pending.begin() + long(whole));
            // The earliest estimate of when frame 0 was heard, over all reads.
            const auto start = now - std::chrono::microseconds(long(frames()) * 1000000 / kRate);
            if (!have_start_ || start < start_) start_ = start, have_start_ = true;
        }
    }
    // The amplitude of the sine `hz` in the left channel over `n` frames from `first`
    // (Goertzel's filter; exact for a whole number of periods in the frames).
    double amplitude(std::size_t first, std::size_t n, double hz) const {
        const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
        double s1 = 0, s2 = 0;
        for (std::size_t f = first; f < first + n; ++f) {
            const double s0 = pcm_[f * 2] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / double(n);
    }
    float peakOf(std::size_t first, std::size_t n) const {
        float peak = 0;
        for (std::size_t i = first * 2; i < (first + n) * 2; ++i)
            peak = std::max(peak, std::fabs(pcm_[i]));
        return peak;
    }
    long frameAt(Clock::time_point t) const {
        return long(std::chrono::duration<double>(t - start_).count() * kRate);
    }

    // The record, written by the reading thread while the test looks at it.
    mutable std::recursive_mutex mutex_;
    std::vector<float> pcm_;
    Clock::time_point start_;
    bool have_start_ = false;
    ReadChild child_;  // last: its reader uses the members above
};

// The real program (or a tool) with the sound-command trace on standard error, each line with
// the moment it was read; stopped (SIGTERM) and reaped on destruction.
class TracedChild {
  public:
    TracedChild(const std::vector<std::string>& argv, std::vector<std::string> env)
        : child_(argv, traced(std::move(env)), STDERR_FILENO, [this](FILE* pipe) { read(pipe); }) {}
    void stop() { child_.stop(); }

    struct Line {
        std::string text;
        Clock::time_point at;
    };
    // Waits up to `timeout` for a line from index `from` on that starts with `prefix`; its
    // index.
    std::optional<std::size_t> waitFor(std::size_t from, const std::string& prefix,
                                       std::chrono::milliseconds timeout = 30s) {
        std::unique_lock lock(mutex_);
        std::optional<std::size_t> found;
        cv_.wait_for(lock, timeout, [&] {
            for (std::size_t i = from; i < lines_.size() && !found; ++i)
                if (lines_[i].text.rfind(prefix, 0) == 0) found = i;
            return found || ended_;
        });
        return found;
    }
    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    static std::vector<std::string> traced(std::vector<std::string> env) {
        env.push_back("QT_LOGGING_RULES=sorvinta.mci.debug=true");
        env.push_back("OMP_WAIT_POLICY=passive");
        return env;
    }
    void read(FILE* pipe) {
        char* buf = nullptr;
        std::size_t size = 0;
        for (ssize_t n; (n = ::getline(&buf, &size, pipe)) > 0;) {
            std::string text(buf, std::size_t(n));
            while (!text.empty() && text.back() == '\n') text.pop_back();
            std::lock_guard lock(mutex_);
            lines_.push_back({std::move(text), Clock::now()});
            cv_.notify_all();
        }
        std::free(buf);
        std::lock_guard lock(mutex_);
        ended_ = true;
        cv_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Line> lines_;
    bool ended_ = false;
    ReadChild child_;  // last: its reader uses the members above
};

class SoundServer : public ::testing::Test {
  protected:
    // A music folder `lib` with the program file and the wav tracks a/<name>, `seconds` each;
    // false, with the reason, if a file could not be made.
    static bool makeLibrary(const fs::path& lib, const std::vector<std::string>& names,
                            double seconds, std::string& error) {
        fs::create_directories(lib / "a");
        for (const std::string& name : names)
            if (!testkit::writeTone(lib / "a" / name, testkit::Encoding::Wav, seconds, error))
                return false;
        std::error_code ec;
        fs::copy_file(SORVINTA_PROGRAM, lib / "sorvinta", ec);
        if (ec) error = ec.message();
        return !ec;
    }
    // Puts the program file into the music folder `lib` and a "muini.dat" that starts it in
    // sequential order on the first of `tracks` tracks; false, with the reason, if it failed.
    static bool putProgramIn(const fs::path& lib, int tracks, std::string& error) {
        std::error_code ec;
        fs::copy_file(SORVINTA_PROGRAM, lib / "sorvinta", ec);
        if (ec) error = ec.message();
        if (!ec && !testkit::writeBytes(lib / "muini.dat", "1," + std::to_string(tracks) + "\r\n"))
            error = "cannot write muini.dat";
        return error.empty();
    }
    // The environment of the real program on the private server, choosing its output by itself.
    std::vector<std::string> ownOutputEnvironment() const {
        std::vector<std::string> env = env_;
        env.push_back("SORVINTA_OUTPUT=");
        return env;
    }
    void SetUp() override {
        char pattern[] = "/tmp/sorvinta-pa-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "run");
        fs::create_directories(dir_ / "home");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        env_ = {"XDG_RUNTIME_DIR=" + (dir_ / "run").string(), "HOME=" + (dir_ / "home").string()};
        for (const auto& e : env_) shell_env_ += shellQuoted(e) + " ";
        ASSERT_TRUE(startServer()) << "the private sound server did not start (packages "
                                      "pulseaudio, pulseaudio-utils, pipewire, wireplumber, "
                                      "pipewire-pulse: scripts/deps.sh --test)";
    }
    void TearDown() override {
        stopServer();
        bus_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Starts the server and waits until it takes connections (true) or a generous while.
    virtual bool startServer() {
        server_ = std::make_unique<Process>(
            std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                     "--use-pid-file=yes", "-L", "module-null-sink sink_name=out",
                                     "-L", "module-native-protocol-unix", "-L",
                                     "module-always-sink", "-L", "module-cli-protocol-unix"},
            env_);
        return waitUntilUp();
    }
    virtual void stopServer() { server_.reset(); }
    // What the server said (where it is kept).
    virtual std::string serverLog() { return {}; }

    // A private session bus (dbus-daemon) for everything started from now on, once a test: the
    // one PipeWire's services meet on, and the player's MPRIS. False if it gave no address.
    bool startBus() {
        if (bus_) return true;
        const fs::path address = dir_ / "bus-address";
        bus_ = std::make_unique<Process>(
            std::vector<std::string>{"sh", "-c",
                                     "exec dbus-daemon --session --nofork --print-address=3 3>" +
                                         shellQuoted(address.string())},
            env_);
        for (int i = 0; i < 200 && testkit::readBytes(address).empty(); ++i)
            std::this_thread::sleep_for(10ms);
        std::string bus = testkit::readBytes(address);
        while (!bus.empty() && bus.back() == '\n') bus.pop_back();
        if (bus.empty()) return false;
        env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
        shell_env_ += shellQuoted(env_.back()) + " ";
        return true;
    }

    // Whether the server answers pactl within 30 s (a loaded machine starts PipeWire's three
    // processes slowly); the time it first did in upAt_.
    bool waitUntilUp() {
        const auto deadline = Clock::now() + 30s;
        while (Clock::now() < deadline) {
            if (std::system(("env " + shell_env_ + " pactl info >/dev/null 2>&1").c_str()) == 0) {
                upAt_ = Clock::now();
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Plays a long track through sorvinta-mci, takes the server away for `outage` and starts it
    // again: the sound was heard before; within a second of the server taking connections the
    // stream is back on it, playing, and it is heard from then on; the track's position ran on
    // while it was away; and the sound goes on from what was last heard (what the first server
    // held unheard is played on the second, nothing is heard twice).
    //
    // A null sink that has been idle renders its first sound late (here 1.1 to 1.4 s after
    // pacat starts, 1.7 s for a stream with a second of buffer), so the time back is taken at
    // the server (the stream uncorked on it) and the monitor only has to hear it within that
    // delay more.
    void bridgesAnOutage(std::chrono::milliseconds outage) {
        const fs::path track = dir_ / "long.wav";
        std::string error;
        ASSERT_TRUE(testkit::writeTone(track, testkit::Encoding::Wav, 30, error)) << error;
        const std::string e = "\"" + track.string() + "\"";
        const fs::path replies = dir_ / "replies.txt";
        auto before = std::make_unique<Recorder>(env_);
        ASSERT_TRUE(before->ok());
        std::this_thread::sleep_for(300ms);
        FILE* tool = ::popen(("env -u SORVINTA_OUTPUT " + shell_env_ + " " SORVINTA_MCI_TOOL " >" +
                              replies.string() + " 2>/dev/null")
                                 .c_str(),
                             "we");  // not inherited by a server started later
        ASSERT_NE(tool, nullptr);
        std::fprintf(tool, "open %s\nplay %s\n", e.c_str(), e.c_str());
        std::fflush(tool);
        std::this_thread::sleep_for(3000ms);
        const bool heardBefore = before->soundAt(Clock::now() - 600ms, 300ms);
        const auto goneAt = Clock::now();
        stopServer();
        before->stop();
        const double heardBeforeSeconds = before->soundSeconds();
        before.reset();
        std::this_thread::sleep_for(outage);
        ASSERT_TRUE(startServer());
        const auto upAt = upAt_;
        Recorder after(env_);
        ASSERT_TRUE(after.ok());
        std::optional<Clock::time_point> onServer;  // uncorked on the new server
        for (int i = 0; i < 300 && !onServer; ++i) {
            const std::string inputs = pactl("list sink-inputs");
            if (inputs.find("application.name = \"Sorvinta\"") != std::string::npos &&
                inputs.find("Corked: no") != std::string::npos)
                onServer = Clock::now();
            else
                std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(4000ms);
        std::fprintf(tool, "status %s position\n", e.c_str());
        std::fflush(tool);
        const std::string inputs = pactl("list sink-inputs");
        ::pclose(tool);
        after.stop();

        EXPECT_TRUE(heardBefore) << "not heard before the server went away";
        ASSERT_TRUE(onServer) << "no stream on the server after it came back";
        const auto backMs = std::chrono::duration_cast<std::chrono::milliseconds>(*onServer - upAt);
        const auto heard = after.firstSoundAfter(upAt);
        ASSERT_TRUE(heard) << "not heard again after the server came back";
        const auto heardMs = std::chrono::duration_cast<std::chrono::milliseconds>(*heard - upAt);
        std::printf(
            "from the server taking connections again: the stream playing on it after "
            "%lld ms, heard at the monitor after %lld ms\n",
            static_cast<long long>(backMs.count()), static_cast<long long>(heardMs.count()));
        RecordProperty("stream_back_ms", std::to_string(backMs.count()));
        RecordProperty("heard_back_ms", std::to_string(heardMs.count()));
        EXPECT_LE(backMs, 1000ms);
        EXPECT_LE(heardMs, 1000ms + 2000ms);  // the null sink's own start, measured up to 1.7 s
        // Once back, it stays.
        for (auto t = *heard + 100ms; t + 50ms < *heard + 2000ms; t += 50ms)
            ASSERT_TRUE(after.soundAt(t, 50ms))
                << std::chrono::duration_cast<std::chrono::milliseconds>(t - *heard).count()
                << " ms after the sound came back";
        EXPECT_NE(inputs.find("application.name = \"Sorvinta\""), std::string::npos) << inputs;
        EXPECT_NE(inputs.find("media.role = \"music\""), std::string::npos) << inputs;

        // The position: what was heard on both servers plus the time the silent output stood
        // in (from the server's going to the stream's playing again); what the first server
        // held unheard when it went is heard on the second. A position that stood still while
        // away would miss the outage; sound skipped would make it run ahead of what was heard,
        // sound played twice would make it lag.
        const double away = std::chrono::duration<double>(*onServer - goneAt).count();
        const double expected = heardBeforeSeconds + away + after.soundSeconds();
        const double position = std::atof(testkit::readBytes(replies).c_str()) / 1000;
        std::printf("position less what was heard and the outage: %+.0f ms\n",
                    (position - expected) * 1000);
        RecordProperty("skipped_beyond_outage_ms",
                       std::to_string(int((position - expected) * 1000)));
        EXPECT_GT(position, expected - 0.3) << "heard " << heardBeforeSeconds << " s + "
                                            << after.soundSeconds() << " s, away " << away;
        EXPECT_LT(position, expected + 0.3) << "heard " << heardBeforeSeconds << " s + "
                                            << after.soundSeconds() << " s, away " << away;
    }

    // The real program plays a library of short tracks (0.3 to 1.5 s, in every format) in
    // sequential order: each track is given its time (from its "play" to the next, at least its
    // length less 250 ms) and each is heard whole at the sink's monitor, for its length within
    // 30 ms (its length as it decodes: a MIDI file's with its release). The tracks are loud and
    // quiet in turn, so that where one ends and the next begins shows in the recording although
    // they follow without a gap; MIDI tracks are quiet ones. The first track is the stream's
    // first sound; the last is bounded by the first heard again.
    void shortTracksAreHeardWhole() {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        struct Track {
            double seconds = 0;
            std::string suffix;
        };
        const double kLengths[] = {1.5, 1.0, 0.5, 0.3};  // the stream starts with the longest
        const char* const kPcm[] = {"wav", "wma", "mp3", "mp2"};
        const testkit::Encoding kEncodings[] = {testkit::Encoding::Wav, testkit::Encoding::Wma,
                                                testkit::Encoding::Mp3, testkit::Encoding::Mp2};
        constexpr float kLoud = 0.25f;  // loud tracks peak at 0.5, quiet ones far below
        std::vector<Track> tracks(20);
        for (int m = 0; m < 4; ++m) tracks[std::size_t(1 + 4 * m)] = {kLengths[m], "mid"};
        for (std::size_t i = 0, slot = 0; i < 16; ++i, ++slot) {  // every length in every format
            while (!tracks[slot].suffix.empty()) ++slot;
            tracks[slot] = {kLengths[i % 4], kPcm[(i % 4 + i / 4) % 4]};
        }
        const fs::path lib = dir_ / "lib";
        fs::create_directories(lib / "a");
        std::vector<std::string> names;
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            const Track& t = tracks[k];
            names.push_back((k < 10 ? "0" : "") + std::to_string(k) + "." + t.suffix);
            const fs::path path = lib / "a" / names.back();
            if (t.suffix == "mid") {
                ASSERT_TRUE(testkit::writeMidi(path, {{60, 0, int(t.seconds * 1000), 40}}, 40));
                continue;
            }
            testkit::ToneFormat format;
            format.volume = k % 2 == 0 ? 4 : 0.5;
            const auto e = kEncodings[std::find(std::begin(kPcm), std::end(kPcm), t.suffix) -
                                      std::begin(kPcm)];
            std::string error;
            ASSERT_TRUE(testkit::writeTone(path, e, t.seconds, format, error)) << error;
        }
        // Each track's length as the sound layer plays it, and (a PCM file's, as FFmpeg
        // decodes it) how long it is quieter than loud at its start and end (a codec's delay and
        // padding, its ramps), which the recording shows on its neighbours' side.
        std::vector<double> decoded, lead(tracks.size()), trail(tracks.size());
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            const fs::path path = lib / "a" / names[k];
            std::string out, error;
            ASSERT_TRUE(testkit::runTool({MCI_DECODE_TOOL, path.string()}, error, &out)) << error;
            const auto at = out.find(" seconds=");
            ASSERT_NE(at, std::string::npos) << out;
            decoded.push_back(std::atof(out.c_str() + at + 9));
            if (tracks[k].suffix == "mid") continue;
            std::vector<float> pcm;
            ASSERT_TRUE(testkit::ffmpegConversion(path, &pcm, error)) << error;
            const std::size_t frames = pcm.size() / 2;
            decoded.back() = double(frames) / kRate;
            auto loud = [&](std::size_t f) {
                return std::max(std::fabs(pcm[f * 2]), std::fabs(pcm[f * 2 + 1])) > kLoud;
            };
            std::size_t first = 0, end = frames;
            while (first < frames && !loud(first)) ++first;
            while (end > first && !loud(end - 1)) --end;
            lead[k] = double(first) / kRate;
            trail[k] = double(frames - end) / kRate;
        }
        std::string error;
        ASSERT_TRUE(putProgramIn(lib, 20, error)) << error;

        Recorder rec(env_);
        ASSERT_TRUE(rec.ok());
        ASSERT_TRUE(rec.waitRecording()) << "nothing recorded from the monitor";
        TracedChild player({(lib / "sorvinta").string()}, ownOutputEnvironment());
        std::vector<Clock::time_point> plays;  // each track's "play", and the first's again
        const auto firstPlay = player.waitFor(0, "sorvinta.mci: play \"");
        ASSERT_TRUE(firstPlay) << "nothing played";
        const std::string first = player.lines()[*firstPlay].text;
        ASSERT_EQ(first.rfind("sorvinta.mci: play \"" + (lib / "a" / names[0]).string() + "\"", 0),
                  0u)
            << first;
        for (std::size_t k = 0, from = *firstPlay; k <= tracks.size(); ++k) {
            const std::string name = names[k % tracks.size()];
            const std::string play = "sorvinta.mci: play \"" + (lib / "a" / name).string() + "\"";
            const auto at = player.waitFor(from, play);
            ASSERT_TRUE(at) << "no play of " << name;
            plays.push_back(player.lines()[*at].at);
            from = *at + 1;
        }
        // The loud stretches from the first track's on, until that track is heard again.
        std::vector<std::pair<double, double>> spans;
        auto fromFirst = [&] {
            spans = rec.loudSpans(kLoud);
            const auto first = std::find_if(spans.begin(), spans.end(), [&](const auto& span) {
                return span.first > rec.secondsAt(plays[0]) - 0.5;
            });
            spans.erase(spans.begin(), first);
        };
        for (int i = 0; i < 500 && spans.size() <= tracks.size() / 2; ++i) {
            std::this_thread::sleep_for(10ms);
            fromFirst();
        }
        player.stop();
        rec.stop();
        fromFirst();

        double shortest = 1e9;  // the least time given to a track beyond its length
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            const double given = std::chrono::duration<double>(plays[k + 1] - plays[k]).count();
            shortest = std::min(shortest, given - tracks[k].seconds);
            EXPECT_GE(given, tracks[k].seconds - 0.25) << names[k] << " was left early";
        }
        std::printf("shortest spacing between plays: the track's length %+.0f ms\n",
                    shortest * 1000);
        RecordProperty("shortest_spacing_less_length_ms", std::to_string(int(shortest * 1000)));
        ASSERT_GT(spans.size(), tracks.size() / 2) << "not every loud track was heard";
        double worst = 0;
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            const auto& span = spans[k / 2];
            const double heard =
                k % 2 == 0 ? span.second - span.first : spans[k / 2 + 1].first - span.second;
            // What the recording shows of it: a loud track without its quiet edges, a quiet
            // one with its neighbours'.
            const double shows = k % 2 == 0
                                     ? decoded[k] - lead[k] - trail[k]
                                     : trail[k - 1] + decoded[k] + lead[(k + 1) % tracks.size()];
            worst = std::max(worst, std::fabs(heard - shows));
            EXPECT_NEAR(heard, shows, 0.03) << names[k] << " as heard";
        }
        std::printf("each track heard for its length within %.0f ms\n", worst * 1000);
        RecordProperty("heard_length_error_ms", std::to_string(int(worst * 1000)));
        if (HasFailure())
            for (const auto& [from, to] : spans)
                std::printf("heard loud from %.3f s to %.3f s\n", from, to);
    }

    // A stream's position follows what is heard from its first sound on: 300 ms after "play"
    // (a new stream on the server, nothing heard of it yet at first) and again after a pause,
    // the position is within 100 ms of what the monitor has heard.
    void positionFollowsTheSoundFromTheStart() {
        const fs::path track = dir_ / "tone.wav";
        std::string error;
        ASSERT_TRUE(testkit::writeTone(track, testkit::Encoding::Wav, 10, error)) << error;
        const std::string e = "\"" + track.string() + "\"";
        Recorder rec(env_);
        ASSERT_TRUE(rec.ok());
        ASSERT_TRUE(rec.waitRecording()) << "nothing recorded from the monitor";
        const std::vector<std::pair<std::string, std::chrono::milliseconds>> commands = {
            {"open " + e, 0ms},
            {"play " + e, 300ms},
            {"status " + e + " position", 700ms},
            {"status " + e + " position", 0ms},
            {"pause " + e, 500ms},
            {"play " + e, 300ms},
            {"status " + e + " position", 0ms}};
        std::vector<Clock::time_point> sentAt;
        const std::string replies = runTool(commands, nullptr, &sentAt);
        std::this_thread::sleep_for(100ms);  // the recorder's own short latency
        rec.stop();
        std::vector<long> positions;
        for (std::size_t at = 0, nl; (nl = replies.find('\n', at)) != std::string::npos;
             at = nl + 1)
            if (nl > at) positions.push_back(std::atol(replies.c_str() + at));
        ASSERT_EQ(positions.size(), 3u) << replies;
        const std::size_t asked[] = {2, 3, 6};
        double worst = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const double heard = rec.soundSeconds(sentAt[asked[i]]) - rec.soundSeconds(sentAt[1]);
            const double error = positions[i] / 1000.0 - heard;
            if (i == 0) {
                std::printf("300 ms after play: position %ld ms, heard %.0f ms\n", positions[i],
                            heard * 1000);
                RecordProperty("start_position_error_ms", std::to_string(int(error * 1000)));
            }
            worst = std::max(worst, std::fabs(error));
            EXPECT_NEAR(positions[i] / 1000.0, heard, 0.1) << commands[asked[i]].first;
        }
        std::printf("the position within %.0f ms of what was heard\n", worst * 1000);
    }

    // The real program with its MPRIS on the private bus plays long sine tones of different
    // pitches in sequential order, and each track in turn is skipped with MPRIS's Next: 300 ms
    // later the Position read through the bus is within 100 ms of what the monitor has heard of
    // the new track when the player read it (from where the new track's pitch starts in the
    // recording to the moment of the player's trace line of that read).
    void positionAfterANextIsWhatWasHeard() {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        ASSERT_TRUE(startBus()) << "dbus-daemon gave no address";
        const std::vector<double> tones = {400, 700, 1000, 1300};  // whole periods in 10 ms
        const fs::path lib = dir_ / "lib";
        fs::create_directories(lib / "a");
        std::vector<std::string> elements;
        for (std::size_t k = 0; k < tones.size(); ++k) {
            const fs::path path = lib / "a" / (std::to_string(k + 1) + ".wav");
            std::string error;
            ASSERT_TRUE(
                testkit::runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "sine=frequency=" + std::to_string(int(tones[k])) +
                                      ":sample_rate=44100:duration=30",
                                  "-ac", "2", path.string()},
                                 error))
                << error;
            elements.push_back("\"" + path.string() + "\"");
        }
        std::string error;
        ASSERT_TRUE(putProgramIn(lib, 4, error)) << error;

        Recorder rec(env_);
        ASSERT_TRUE(rec.ok());
        ASSERT_TRUE(rec.waitRecording()) << "nothing recorded from the monitor";
        TracedChild player({(lib / "sorvinta").string()}, ownOutputEnvironment());
        const std::string trace = "sorvinta.mci: ";
        auto played = player.waitFor(0, trace + "play " + elements[0]);
        ASSERT_TRUE(played) << "nothing played";
        bool onBus = false;
        for (int i = 0; i < 600 && !onBus; ++i) {
            onBus = playerProperty("PlaybackStatus").find("\"Playing\"") != std::string::npos;
            if (!onBus) std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(onBus) << "MPRIS does not say Playing";

        double worst = 0;
        for (std::size_t k = 0; k + 1 < tones.size(); ++k) {
            SCOPED_TRACE("from track " + std::to_string(k + 1));
            // The track is heard, then skipped.
            const double playedAt = rec.secondsAt(player.lines()[*played].at);
            std::optional<double> heard;
            for (int i = 0; i < 1000 && !heard; ++i)
                if (!(heard = rec.toneStart(playedAt, tones[k], tones)))
                    std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(heard) << "not heard";
            const std::size_t mark = player.lines().size();
            const auto nextAt = Clock::now();
            const std::string next = mpris("org.mpris.MediaPlayer2.Player.Next");
            ASSERT_EQ(next.rfind("method return", 0), 0u) << next;
            std::this_thread::sleep_for(300ms);
            const std::string reply = playerProperty("Position");
            const auto int64 = reply.find("int64 ");
            ASSERT_NE(int64, std::string::npos) << reply;
            const long long positionUs = std::atoll(reply.c_str() + int64 + 6);

            // The player's read of that position, in its trace.
            std::optional<TracedChild::Line> read;
            for (std::size_t from = mark; !read;) {
                const auto i = player.waitFor(from, trace + "status ");
                if (!i) break;
                const auto line = player.lines()[*i];
                if (line.text.find(" position => ") != std::string::npos) read = line;
                from = *i + 1;
            }
            ASSERT_TRUE(read) << "no position read in the trace";
            const std::string ofNew = trace + "status " + elements[k + 1] + " position => ";
            ASSERT_EQ(read->text.rfind(ofNew, 0), 0u) << "not of the new track: " << read->text;
            EXPECT_EQ(std::atoll(read->text.c_str() + ofNew.size()) * 1000, positionUs);
            played = player.waitFor(mark, trace + "play " + elements[k + 1]);
            ASSERT_TRUE(played) << "the new track was not played";

            // Where the new track starts in the recording, once it is recorded past the read.
            const double readAt = rec.secondsAt(read->at);
            std::optional<double> start;
            for (int i = 0; i < 1000; ++i) {
                start = rec.toneStart(rec.secondsAt(nextAt), tones[k + 1], tones);
                if (start && double(rec.frames()) / kRate > readAt) break;
                std::this_thread::sleep_for(10ms);
            }
            ASSERT_TRUE(start) << "the new track is not heard";
            const double heardOfNew = std::max(0.0, readAt - *start);
            const double position = double(positionUs) / 1e6;
            std::printf(
                "Next from track %zu: position %.0f ms, heard %.0f ms (from the Next: play %+.0f "
                "ms, heard from %+.0f ms, read %+.0f ms)\n",
                k + 1, position * 1000, heardOfNew * 1000,
                (rec.secondsAt(player.lines()[*played].at) - rec.secondsAt(nextAt)) * 1000,
                (*start - rec.secondsAt(nextAt)) * 1000, (readAt - rec.secondsAt(nextAt)) * 1000);
            worst = std::max(worst, std::fabs(position - heardOfNew));
            EXPECT_NEAR(position, heardOfNew, 0.1);
        }
        std::printf("the position after a Next within %.0f ms of what was heard\n", worst * 1000);
        RecordProperty("position_after_next_error_ms", std::to_string(int(worst * 1000)));
    }

    // A short track on a new stream turns "stopped" only once at most 200 ms of it is still to
    // be heard, although the server has not given an account of the stream yet when its whole
    // sound is written.
    void aShortTrackStopsAsItsEndIsHeard() {
        const fs::path track = dir_ / "half.wav";
        std::string error;
        ASSERT_TRUE(testkit::writeTone(track, testkit::Encoding::Wav, 0.5, error)) << error;
        const std::string e = "\"" + track.string() + "\"";
        Recorder rec(env_);
        ASSERT_TRUE(rec.ok());
        ASSERT_TRUE(rec.waitRecording()) << "nothing recorded from the monitor";
        std::vector<std::pair<std::string, std::chrono::milliseconds>> commands = {
            {"open " + e, 0ms}, {"play " + e, 0ms}};
        for (int i = 0; i < 50; ++i) commands.push_back({"status " + e + " mode", 20ms});
        std::vector<Clock::time_point> sentAt;
        const std::string replies = runTool(commands, nullptr, &sentAt);
        std::this_thread::sleep_for(100ms);  // the recorder's own short latency
        rec.stop();
        std::vector<std::string> lines;
        for (std::size_t at = 0, nl; (nl = replies.find('\n', at)) != std::string::npos;
             at = nl + 1)
            lines.push_back(replies.substr(at, nl - at));
        ASSERT_EQ(lines.size(), commands.size()) << replies;
        const auto stopped = std::find(lines.begin() + 2, lines.end(), "stopped");
        ASSERT_NE(stopped, lines.end()) << "never stopped";
        const std::size_t i = std::size_t(stopped - lines.begin());
        const double heard = rec.soundSeconds(sentAt[i]) - rec.soundSeconds(sentAt[1]);
        std::printf("\"stopped\" with %.0f ms of 500 heard\n", heard * 1000);
        EXPECT_GE(heard, 0.5 - 0.2 - 0.05) << "stopped while more than 200 ms was to be heard";
    }

    // Started while there is no server (a session whose server comes later): the track plays
    // silently, and once the server takes connections (3 s later) the stream is on it within a
    // second and heard; the output says once that there is no server and once that it is there.
    void playsThroughAServerStartedLater() {
        stopServer();
        const fs::path track = dir_ / "long.wav";
        std::string error;
        ASSERT_TRUE(testkit::writeTone(track, testkit::Encoding::Wav, 30, error)) << error;
        const std::string e = "\"" + track.string() + "\"";
        const fs::path replies = dir_ / "replies.txt", said = dir_ / "stderr.txt";
        FILE* tool = ::popen(("env -u SORVINTA_OUTPUT " + shell_env_ + " " SORVINTA_MCI_TOOL " >" +
                              replies.string() + " 2>" + said.string())
                                 .c_str(),
                             "we");
        ASSERT_NE(tool, nullptr);
        std::fprintf(tool, "open %s\nplay %s\n", e.c_str(), e.c_str());
        std::fflush(tool);
        std::this_thread::sleep_for(3000ms);  // the server comes later
        ASSERT_TRUE(startServer());
        const auto upAt = upAt_;
        Recorder rec(env_);
        ASSERT_TRUE(rec.ok());
        std::optional<Clock::time_point> onServer;  // uncorked on the server
        std::string inputs;
        for (int i = 0; i < 500 && !onServer; ++i) {
            inputs = pactl("list sink-inputs");
            if (inputs.find("application.name = \"Sorvinta\"") != std::string::npos &&
                inputs.find("Corked: no") != std::string::npos)
                onServer = Clock::now();
            else
                std::this_thread::sleep_for(10ms);
        }
        std::optional<Clock::time_point> heard;
        for (int i = 0; i < 500 && !heard; ++i) {
            std::this_thread::sleep_for(10ms);
            heard = rec.firstSoundAfter(upAt);
        }
        std::fprintf(tool, "status %s position\n", e.c_str());
        std::fflush(tool);
        ::pclose(tool);
        rec.stop();

        ASSERT_TRUE(onServer) << "no stream on the server after it came; its streams:\n"
                              << inputs << "the output said:\n"
                              << testkit::readBytes(said) << "the server said:\n"
                              << serverLog();
        const auto backMs = std::chrono::duration_cast<std::chrono::milliseconds>(*onServer - upAt);
        std::printf(
            "from the late server taking connections: the stream playing on it after %lld "
            "ms",
            static_cast<long long>(backMs.count()));
        RecordProperty("late_stream_ms", std::to_string(backMs.count()));
        EXPECT_LE(backMs, 1000ms);
        ASSERT_TRUE(heard) << "not heard on the server that came later";
        const auto heardMs = std::chrono::duration_cast<std::chrono::milliseconds>(*heard - upAt);
        std::printf(", heard at the monitor after %lld ms\n",
                    static_cast<long long>(heardMs.count()));
        RecordProperty("late_heard_ms", std::to_string(heardMs.count()));
        EXPECT_GT(std::atol(testkit::readBytes(replies).c_str()), 3000)
            << "the track did not run on while there was no server";
        const std::string text = testkit::readBytes(said);
        auto count = [&](const std::string& what) {
            std::size_t n = 0;
            for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("no sound server yet"), 1u) << text;
        EXPECT_EQ(count("the sound server is back"), 1u) << text;
    }

    // What a shell command run in the test's environment printed on standard output.
    std::string inEnvironment(const std::string& command) {
        std::string out;
        if (FILE* p = ::popen(("env " + shell_env_ + " " + command).c_str(), "r")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }
    std::string pactl(const std::string& args) { return inEnvironment("pactl " + args); }
    // A call of the player's MPRIS object on the private bus (dbus-send, which waits for the
    // reply): what it printed, the reply or the error.
    std::string mpris(const std::string& method, const std::string& args = "") {
        return inEnvironment(
            "dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.sorvinta "
            "/org/mpris/MediaPlayer2 " +
            method + " " + args + " 2>&1");
    }
    std::string playerProperty(const std::string& name) {
        return mpris("org.freedesktop.DBus.Properties.Get",
                     "string:org.mpris.MediaPlayer2.Player string:" + name);
    }

    // Starts sorvinta-mci on the server (choosing its output by itself) and sends it
    // `commands`, one a line, each followed by its pause; `after` runs after the pause of the
    // command whose index it is given, and `sentAt` gets the moment each command was sent.
    // Returns what the tool printed.
    std::string runTool(
        const std::vector<std::pair<std::string, std::chrono::milliseconds>>& commands,
        const std::function<void(std::size_t)>& after = nullptr,
        std::vector<Clock::time_point>* sentAt = nullptr) {
        const fs::path replies = dir_ / "replies.txt";
        if (sentAt) sentAt->assign(commands.size(), {});
        FILE* tool = ::popen(("env -u SORVINTA_OUTPUT " + shell_env_ + " " SORVINTA_MCI_TOOL " >" +
                              replies.string() + " 2>/dev/null")
                                 .c_str(),
                             "we");  // not inherited by a server started later
        if (!tool) return {};
        for (std::size_t i = 0; i < commands.size(); ++i) {
            std::fprintf(tool, "%s\n", commands[i].first.c_str());
            std::fflush(tool);
            if (sentAt) (*sentAt)[i] = Clock::now();  // (a sleep on a loaded machine runs over)
            std::this_thread::sleep_for(commands[i].second);
            if (after) after(i);
        }
        ::pclose(tool);
        return testkit::readBytes(replies);
    }

    fs::path dir_;
    std::vector<std::string> env_;
    std::string shell_env_;
    std::unique_ptr<Process> server_;
    std::unique_ptr<Process> bus_;  // the private session bus, once started
    Clock::time_point upAt_;
};

TEST_F(SoundServer, ControlsAreHeardAtOnceAndTheStreamSaysWhatItIs) {
    const fs::path track = dir_ / "tone.mp3";
    std::string error;
    ASSERT_TRUE(testkit::writeTone(track, testkit::Encoding::Mp3, 20, error)) << error;
    const std::string e = "\"" + track.string() + "\"";

    Recorder rec(env_);
    ASSERT_TRUE(rec.ok());
    std::this_thread::sleep_for(300ms);
    FILE* tool = ::popen(
        ("env -u SORVINTA_OUTPUT " + shell_env_ + " " SORVINTA_MCI_TOOL " >/dev/null 2>&1").c_str(),
        "we");
    ASSERT_NE(tool, nullptr);
    struct Step {
        std::string command;
        bool sound;  // what the monitor should hear from kBound after it until the next step
        Clock::time_point at;
    };
    std::vector<Step> steps = {{"play " + e, true, {}}, {"pause " + e, false, {}},
                               {"play " + e, true, {}}, {"stop " + e, false, {}},
                               {"play " + e, true, {}}, {"close " + e, false, {}}};
    std::fprintf(tool, "open %s\n", e.c_str());
    std::string inputs;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].at = Clock::now();
        std::fprintf(tool, "%s\n", steps[i].command.c_str());
        std::fflush(tool);
        // A null sink that has been idle starts its first sound late, for any player.
        std::this_thread::sleep_for(i == 0 ? 2500ms : 700ms);
        if (i == 0) inputs = pactl("list sink-inputs");
    }
    const auto end = Clock::now();
    ::pclose(tool);
    rec.stop();

    EXPECT_NE(inputs.find("application.name = \"Sorvinta\""), std::string::npos) << inputs;
    EXPECT_NE(inputs.find("media.role = \"music\""), std::string::npos) << inputs;
    EXPECT_NE(inputs.find("application.icon_name = \"sorvinta\""), std::string::npos) << inputs;
    EXPECT_NE(inputs.find("media.name = "), std::string::npos) << inputs;

    ASSERT_GT(rec.frames(), std::size_t(kRate)) << "nothing recorded from the monitor";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].command);
        const auto next = i + 1 < steps.size() ? steps[i + 1].at : end;
        // The first play: the end of its stretch only (see above).
        const auto from = i == 0 ? next - 500ms : steps[i].at + kBound;
        for (auto t = from; t + 20ms <= next - 30ms; t += 20ms)  // (the estimate is within ms)
            ASSERT_EQ(rec.soundAt(t, 20ms), steps[i].sound)
                << std::chrono::duration_cast<std::chrono::milliseconds>(t - steps[i].at).count()
                << " ms after the command";
    }
}

// Paused and stopped in the middle, a track still sounds for exactly its length: nothing held in
// the server is skipped or played twice, and its end is heard in full.
TEST_F(SoundServer, AResumedTrackGoesOnWhereItStoppedAndEndsInFull) {
    const fs::path track = dir_ / "three.wav";
    std::string error;
    ASSERT_TRUE(testkit::writeTone(track, testkit::Encoding::Wav, 3, error)) << error;
    const std::string e = "\"" + track.string() + "\"";
    Recorder rec(env_);
    ASSERT_TRUE(rec.ok());
    std::this_thread::sleep_for(300ms);
    runTool({{"open " + e, 0ms},
             {"play " + e, 1000ms},
             {"pause " + e, 500ms},
             {"play " + e, 700ms},
             {"stop " + e, 500ms},
             {"play " + e, 4000ms}});  // ends, and its last second plays out of the server
    rec.stop();
    // A skip or a repeat would be a write's worth (0.25 s) or more; a recorder that falls behind
    // on a loaded machine (sanitizer runs) can lose a few 10 ms windows of what it hears.
    EXPECT_NEAR(rec.soundSeconds(), 3.0, 0.12);
}

// The server goes away in the middle of a track: the track still plays on (silently) and ends,
// so the player moves on instead of waiting for it for ever.
TEST_F(SoundServer, ATrackStillEndsWhenTheServerGoesAway) {
    const fs::path track = dir_ / "short.wav";
    std::string error;
    // Long enough that what the server took before it went (up to a second) leaves seconds to
    // play silently, however late the loaded machine gets to the first status.
    ASSERT_TRUE(testkit::writeTone(track, testkit::Encoding::Wav, 3.0, error)) << error;
    const std::string e = "\"" + track.string() + "\"";
    const std::string replies = runTool({{"open " + e, 0ms},
                                         {"play " + e, 300ms},
                                         {"status " + e + " mode", 5000ms},
                                         {"status " + e + " mode", 0ms}},
                                        [&](std::size_t i) {
                                            if (i == 1) server_.reset();  // while it plays
                                        });
    EXPECT_EQ(replies, "\n\nplaying\nstopped\n");
}

// A track's mode turns "stopped" as its end is about to be heard, not when its last frame went
// into the server's second of buffer; and the position of the track played next starts at 0
// and follows what is heard.
TEST_F(SoundServer, ModeAndPositionFollowWhatIsHeard) {
    const fs::path first = dir_ / "first.wav", next = dir_ / "next.mp3";
    std::string error;
    ASSERT_TRUE(testkit::writeTone(first, testkit::Encoding::Wav, 3.5, error)) << error;
    ASSERT_TRUE(testkit::writeTone(next, testkit::Encoding::Mp3, 20, error)) << error;
    const std::string a = "\"" + first.string() + "\"", b = "\"" + next.string() + "\"";
    Recorder rec(env_);
    ASSERT_TRUE(rec.ok());
    std::this_thread::sleep_for(300ms);
    // A's mode every 20 ms until well after its end; then B in its place, its position at once
    // and after a while.
    std::vector<std::pair<std::string, std::chrono::milliseconds>> commands = {{"open " + a, 0ms},
                                                                               {"play " + a, 0ms}};
    const std::size_t firstPoll = commands.size();
    for (int i = 0; i < 300; ++i) commands.push_back({"status " + a + " mode", 20ms});
    const std::size_t afterPolls = commands.size();
    commands.insert(commands.end(), {{"close " + a, 0ms},
                                     {"open " + b, 0ms},
                                     {"play " + b, 0ms},
                                     {"status " + b + " position", 1500ms},
                                     {"status " + b + " position", 0ms}});
    std::vector<Clock::time_point> sentAt;
    const std::string replies = runTool(commands, nullptr, &sentAt);
    rec.stop();

    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = replies.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(replies.substr(at, nl - at));
    ASSERT_EQ(lines.size(), commands.size()) << replies;
    std::size_t stopped = firstPoll;
    while (stopped < afterPolls && lines[stopped] != "stopped") ++stopped;
    ASSERT_LT(stopped, afterPolls) << "A never stopped";
    ASSERT_GT(stopped, firstPoll) << "A stopped at once";
    const auto heardEnd = rec.lastSoundBefore(sentAt[afterPolls]);
    ASSERT_TRUE(heardEnd);
    // Stopped at most about 200 ms (and a poll) before its end is heard, and not after it.
    const auto early =
        std::chrono::duration_cast<std::chrono::milliseconds>(*heardEnd - sentAt[stopped]);
    std::printf("\"stopped\" %lld ms before the end was heard\n",
                static_cast<long long>(early.count()));
    EXPECT_LE(early, 250ms);
    EXPECT_GE(early, -50ms);

    // B: nothing of it heard yet at the first look; later, what was heard of it.
    const long atOnce = std::atol(lines[afterPolls + 3].c_str());
    EXPECT_LE(atOnce, 100) << "B's position ran ahead of what was heard";
    const long later = std::atol(lines[afterPolls + 4].c_str());
    const double heardOfB =
        rec.soundSeconds(sentAt[afterPolls + 4]) - rec.soundSeconds(sentAt[afterPolls]);
    EXPECT_NEAR(later / 1000.0, heardOfB, 0.15);
}

// The server stops and starts again in the middle of a track (a restart, an update).
TEST_F(SoundServer, TheSoundComesBackWhenTheServerRestarts) {
    bridgesAnOutage(2000ms);
}

// PipeWire in place of PulseAudio: pipewire, wireplumber and pipewire-pulse on a private
// session bus, with a null sink loaded through pipewire-pulse, in the same private folders.
class PipeWireServer : public SoundServer {
  protected:
    bool startServer() override {
        if (!startBus()) return false;
        // The folder of the server's socket is made here: pactl, asking meanwhile whether the
        // server is up, makes it too, and pipewire-pulse gives up when it finds it made between
        // its own look and its mkdir.
        std::error_code ec;
        fs::create_directories(dir_ / "run" / "pulse", ec);
        fs::permissions(dir_ / "run" / "pulse", fs::perms::owner_all, ec);
        // What the three say goes to one log, shown if they do not come up.
        const std::string log = (dir_ / "pipewire.log").string();
        pipewire_ = std::make_unique<Process>(std::vector<std::string>{"pipewire"}, env_, log);
        // wireplumber gives up at once where PipeWire does not take connections yet (and
        // pipewire-pulse goes on without it: streams are then never linked to a sink).
        if (!takesConnections(dir_ / "run" / "pipewire-0")) {
            std::printf("PipeWire did not take connections; it said:\n%s\n",
                        testkit::readBytes(log).c_str());
            return false;
        }
        wireplumber_ =
            std::make_unique<Process>(std::vector<std::string>{"wireplumber"}, env_, log);
        pulse_ = std::make_unique<Process>(std::vector<std::string>{"pipewire-pulse"}, env_, log);
        if (!waitUntilUp()) {
            std::printf("PipeWire did not come up; it said:\n%s\n",
                        testkit::readBytes(log).c_str());
            return false;
        }
        const auto up = upAt_;
        if (pactl("load-module module-null-sink sink_name=out").empty()) {
            std::printf("PipeWire did not load the null sink; it said:\n%s\n",
                        testkit::readBytes(log).c_str());
            return false;
        }
        pactl("set-default-sink out");
        upAt_ = up;
        return true;
    }
    // Whether a local socket at `path` takes a connection within 30 s.
    bool takesConnections(const fs::path& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = path.string();
        if (name.size() >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
        const auto deadline = Clock::now() + 30s;
        while (Clock::now() < deadline && pipewire_->running()) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return false;
            const bool connected =
                ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (connected) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::string serverLog() override { return testkit::readBytes(dir_ / "pipewire.log"); }
    void stopServer() override {
        pulse_.reset();
        wireplumber_.reset();
        pipewire_.reset();
    }
    std::unique_ptr<Process> pipewire_, wireplumber_, pulse_;
};

TEST_F(PipeWireServer, TheSoundComesBackWhenTheServerRestarts) {
    bridgesAnOutage(2000ms);
}

TEST_F(SoundServer, ThePositionFollowsTheSoundFromTheStart) {
    positionFollowsTheSoundFromTheStart();
}

TEST_F(PipeWireServer, ThePositionFollowsTheSoundFromTheStart) {
    positionFollowsTheSoundFromTheStart();
}

TEST_F(SoundServer, ThePositionAfterANextIsWhatWasHeard) {
    positionAfterANextIsWhatWasHeard();
}

TEST_F(PipeWireServer, ThePositionAfterANextIsWhatWasHeard) {
    positionAfterANextIsWhatWasHeard();
}

TEST_F(SoundServer, AShortTrackStopsAsItsEndIsHeard) {
    aShortTrackStopsAsItsEndIsHeard();
}

TEST_F(PipeWireServer, AShortTrackStopsAsItsEndIsHeard) {
    aShortTrackStopsAsItsEndIsHeard();
}

TEST_F(SoundServer, PlaysThroughAServerStartedLater) {
    playsThroughAServerStartedLater();
}

TEST_F(PipeWireServer, PlaysThroughAServerStartedLater) {
    playsThroughAServerStartedLater();
}

TEST_F(SoundServer, ShortTracksAreHeardWhole) {
    shortTracksAreHeardWhole();
}

TEST_F(PipeWireServer, ShortTracksAreHeardWhole) {
    shortTracksAreHeardWhole();
}

// The server drops the stream itself (`pacmd kill-sink-input`): a new stream takes its place
// at once, saying the same of itself, and the track goes on in it.
TEST_F(SoundServer, AKilledStreamIsMadeAgain) {
    const fs::path track = dir_ / "long.wav";
    std::string error;
    ASSERT_TRUE(testkit::writeTone(track, testkit::Encoding::Wav, 20, error)) << error;
    const std::string e = "\"" + track.string() + "\"";
    Recorder rec(env_);
    ASSERT_TRUE(rec.ok());
    std::this_thread::sleep_for(300ms);
    Clock::time_point killedAt;
    std::string killed;  // the stream's index on the server
    std::string inputs;
    runTool({{"open " + e, 0ms}, {"play " + e, 2500ms}, {"status " + e + " mode", 3000ms}},
            [&](std::size_t i) {
                if (i != 1) return;
                const std::string id = pactl("list short sink-inputs");
                killed = id.substr(0, id.find('\t'));
                killedAt = Clock::now();
                // (pactl has no kill command; pacmd finds the server by its pid file and speaks
                // through module-cli-protocol-unix)
                std::system(("env " + shell_env_ + " pacmd kill-sink-input " + killed).c_str());
                std::this_thread::sleep_for(1500ms);
                inputs = pactl("list sink-inputs");
            });
    rec.stop();
    ASSERT_FALSE(killed.empty());
    EXPECT_EQ(inputs.find("Sink Input #" + killed + "\n"), std::string::npos) << "not killed";
    EXPECT_TRUE(rec.soundAt(killedAt - 500ms, 300ms)) << "not heard before the kill";
    for (auto t = killedAt + 1000ms; t < killedAt + 4000ms; t += 50ms)
        ASSERT_TRUE(rec.soundAt(t, 50ms))
            << std::chrono::duration_cast<std::chrono::milliseconds>(t - killedAt).count()
            << " ms after the kill";
    EXPECT_NE(inputs.find("application.name = \"Sorvinta\""), std::string::npos) << inputs;
    EXPECT_NE(inputs.find("media.role = \"music\""), std::string::npos) << inputs;
}

// What a command prints on standard output, without its last line break.
std::string output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The real program in its window (this test runs under its own Xvfb), through the server: it is
// heard while it plays, "| |" silences it and ">" brings it back at once, and a SIGTERM ends it
// in order.
TEST_F(SoundServer, TheRealPlayerIsHeardAndItsButtonsSteerIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path lib = dir_ / "lib";
    std::string error;
    ASSERT_TRUE(makeLibrary(lib, {"tone.wav"}, 30, error)) << error;
    Recorder rec(env_);
    ASSERT_TRUE(rec.ok());
    {
        std::vector<std::string> env = env_;
        env.push_back("SORVINTA_OUTPUT=");  // the player chooses its output by itself
        Process player({(lib / "sorvinta").string()}, env);
        auto heard = [&](bool sound) {
            for (int i = 0; i < 100; ++i) {
                const auto now = Clock::now();
                if (rec.soundAt(now - 300ms, 200ms) == sound) return true;
                std::this_thread::sleep_for(100ms);
            }
            return false;
        };
        ASSERT_TRUE(heard(true)) << "the player is not heard";
        const std::string window =
            output("timeout 20 xdotool search --sync --onlyvisible --name '^Sorvinta' | head -n1");
        ASSERT_FALSE(window.empty());
        // The client area is the bottom 64 px of the window; the buttons' row is 24 px into it.
        const std::string geometry = output("xdotool getwindowgeometry --shell " + window);
        const auto at = geometry.find("HEIGHT=");
        ASSERT_NE(at, std::string::npos);
        const int top = std::atoi(geometry.c_str() + at + 7) - 64;
        auto click = [&](int x) {
            std::system(("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                         std::to_string(top + 36) + " click 1")
                            .c_str());
        };
        click(320 + 56);  // "| |"
        EXPECT_TRUE(heard(false)) << "still heard after the pause button";
        click(432 + 56);  // ">"
        EXPECT_TRUE(heard(true)) << "not heard again after the play button";
        EXPECT_NE(pactl("list sink-inputs").find("application.name = \"Sorvinta\""),
                  std::string::npos);
    }  // SIGTERM: the orderly shutdown
    EXPECT_EQ(testkit::readBytes(lib / "muini.dat").substr(0, 2), "0,");
}

// The real program while a call comes in: with module-role-cork, a "phone" stream makes the
// server ask the music to cork; the player then pauses as its pause button would (the title says
// so) and goes on when the call ends.
TEST_F(SoundServer, TheRealPlayerPausesForACall) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_FALSE(
        pactl("load-module module-role-cork trigger_roles=phone cork_roles=music").empty());
    const fs::path lib = dir_ / "lib";
    std::string error;
    ASSERT_TRUE(makeLibrary(lib, {"tone.wav"}, 60, error)) << error;
    Recorder rec(env_);
    ASSERT_TRUE(rec.ok());
    std::vector<std::string> env = env_;
    env.push_back("SORVINTA_OUTPUT=");
    Process player({(lib / "sorvinta").string()}, env);
    auto heard = [&](bool sound) {
        for (int i = 0; i < 100; ++i) {
            if (rec.soundAt(Clock::now() - 300ms, 200ms) == sound) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    ASSERT_TRUE(heard(true)) << "the player is not heard";
    const std::string window =
        output("timeout 20 xdotool search --sync --onlyvisible --name '^Sorvinta' | head -n1");
    ASSERT_FALSE(window.empty());
    auto titleBecomes = [&](const std::string& title) {
        std::string now;
        for (int i = 0; i < 50 && now != title; ++i) {
            std::this_thread::sleep_for(100ms);
            now = output("xdotool getwindowname " + window);
        }
        return now;
    };
    EXPECT_EQ(titleBecomes("Sorvintaplaying"), "Sorvintaplaying");
    {
        Process call({"pacat", "--property=media.role=phone", "--raw", "/dev/zero"}, env_);
        EXPECT_EQ(titleBecomes("Sorvintapaused"), "Sorvintapaused");
        EXPECT_TRUE(heard(false)) << "heard during the call";
        EXPECT_NE(pactl("list sink-inputs").find("Corked: yes"), std::string::npos)
            << "the player's stream is not corked during the call";
    }  // the call ends
    EXPECT_EQ(titleBecomes("Sorvintaplaying"), "Sorvintaplaying");
    EXPECT_TRUE(heard(true)) << "not heard again after the call";
}

// The real program moving on from a track at its end: the next one follows without a gap at
// the server's monitor (no silence over 5 ms), although the first stops only as its end is
// heard.
TEST_F(SoundServer, TheRealPlayerMovesOnWithoutAGap) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path lib = dir_ / "lib";
    std::string error;
    ASSERT_TRUE(makeLibrary(lib, {"1.wav", "2.wav", "3.wav"}, 2.5, error)) << error;
    Recorder rec(env_);
    ASSERT_TRUE(rec.ok());
    std::vector<std::string> env = env_;
    env.push_back("SORVINTA_OUTPUT=");
    std::optional<Clock::time_point> first;
    {
        Process player({(lib / "sorvinta").string()}, env);
        for (int i = 0; i < 100 && !first; ++i) {
            std::this_thread::sleep_for(100ms);
            first = rec.firstSoundAfter(Clock::now() - 10s);
        }
        ASSERT_TRUE(first) << "the player is not heard";
        std::this_thread::sleep_for(*first + 6500ms - Clock::now());
    }
    rec.stop();
    // Two track changes, 2.5 s and 5 s into the sound.
    for (auto t = *first + 50ms; t < *first + 6s; t += 5ms)
        ASSERT_TRUE(rec.soundAt(t, 5ms))
            << "silence "
            << std::chrono::duration_cast<std::chrono::milliseconds>(t - *first).count()
            << " ms into the sound";
}

}  // namespace
