#include "media_fixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace testkit {

namespace {

// Runs argv without a shell (paths may hold any character), output to /dev/null.
bool run(const std::vector<std::string>& args, std::string* error) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        if (error) *error = "fork failed";
        return false;
    }
    if (pid == 0) {
        if (freopen("/dev/null", "r", stdin) == nullptr) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = args[0] + " failed (exit " + std::to_string(WEXITSTATUS(status)) + ")";
        return false;
    }
    return true;
}

void put16(std::string& s, unsigned v) {
    s += char(v >> 8);
    s += char(v & 0xff);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v >> 16);
    put16(s, v & 0xffff);
}
void putVarLen(std::string& s, std::uint32_t v) {
    std::array<char, 5> bytes{};
    int n = 0;
    bytes[n++] = char(v & 0x7f);
    while ((v >>= 7) != 0) bytes[n++] = char(0x80 | (v & 0x7f));
    while (n > 0) s += bytes[--n];
}

}  // namespace

const char* suffixOf(Encoding e) {
    switch (e) {
        case Encoding::Wav:
            return "wav";
        case Encoding::Wma:
            return "wma";
        case Encoding::Mp3:
            return "mp3";
        case Encoding::Mp2:
            return "mp2";
    }
    return "";
}

bool writeTone(const std::filesystem::path& path, Encoding e, double seconds, std::string* error) {
    // Three tones one after the other, so that the sound is a melody and not one long beep.
    const double third = seconds / 3.0;
    std::ostringstream graph;
    graph << "sine=frequency=440:sample_rate=44100:duration=" << third << "[a];"
          << "sine=frequency=554:sample_rate=44100:duration=" << third << "[b];"
          << "sine=frequency=659:sample_rate=44100:duration=" << (seconds - 2 * third) << "[c];"
          << "[a][b][c]concat=n=3:v=0:a=1,volume=0.5,aformat=channel_layouts=stereo[out]";
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner",    "-loglevel",
                                     "error",  "-y",       "-filter_complex", graph.str(),
                                     "-map",   "[out]"};
    switch (e) {
        case Encoding::Wav:
            args.insert(args.end(), {"-c:a", "pcm_s16le", "-f", "wav"});
            break;
        case Encoding::Wma:
            args.insert(args.end(), {"-c:a", "wmav2", "-b:a", "128k", "-f", "asf"});
            break;
        case Encoding::Mp3:
            args.insert(args.end(), {"-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"});
            break;
        case Encoding::Mp2:
            args.insert(args.end(), {"-c:a", "mp2", "-b:a", "192k", "-f", "mp2"});
            break;
    }
    args.push_back(path.string());
    return run(args, error);
}

bool writeMidi(const std::filesystem::path& path, const std::vector<MidiNote>& notes) {
    // Events at absolute ticks; 120 bpm and 480 ticks per quarter make 960 ticks a second.
    struct Event {
        std::uint32_t tick;
        int order;  // note-offs before note-ons at the same tick
        std::string bytes;
    };
    std::vector<Event> events;
    auto ticks = [](int ms) { return std::uint32_t(ms) * 960 / 1000; };
    for (const MidiNote& n : notes) {
        events.push_back({ticks(n.start_ms), 1, {char(0x90), char(n.key), char(n.velocity)}});
        events.push_back({ticks(n.start_ms + n.length_ms), 0, {char(0x80), char(n.key), char(64)}});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    std::string track;
    putVarLen(track, 0);
    track.append("\xff\x51\x03\x07\xa1\x20", 6);  // tempo 500000 us per quarter
    putVarLen(track, 0);
    track.append("\xc0\x00", 2);  // program 0, acoustic grand piano
    std::uint32_t now = 0;
    for (const Event& ev : events) {
        putVarLen(track, ev.tick - now);
        now = ev.tick;
        track += ev.bytes;
    }
    putVarLen(track, 0);
    track.append("\xff\x2f\x00", 3);  // end of track

    std::string file = "MThd";
    put32(file, 6);
    put16(file, 0);    // format 0
    put16(file, 1);    // one track
    put16(file, 480);  // ticks per quarter
    file += "MTrk";
    put32(file, std::uint32_t(track.size()));
    file += track;
    return writeBytes(path, file);
}

std::vector<MidiNote> melody(double seconds) {
    static const int kScale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    std::vector<MidiNote> notes;
    const int total = int(seconds * 1000);
    const int step = 250;
    for (int t = 0, i = 0; t + step <= total; t += step, ++i)
        notes.push_back({kScale[i % 8], t, step - 20});
    if (notes.empty() && total > 0) notes.push_back({60, 0, total});
    return notes;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace testkit
