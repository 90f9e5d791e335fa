// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testkit/media_fixtures.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace testkit {

// Makes sound files and measures them, mostly by running the ffmpeg tool as a child process.
// writeTone, ffmpegConversion and measureLoudness each build an argument list and hand it to
// runTool, which forks, execs, collects standard output if asked and turns the exit status into
// true or false. MIDI files need no tool: melody or fullMelody gives the notes, writeMidi sorts
// them into events and encodes these, and writeBytes stores the result. The functions share no
// changing state.
bool runTool(const std::vector<std::string>& args, std::string& error, std::string* out) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the list by this null. The other pointers point into `args`, which
    // stays unchanged until the exec.
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (out && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        if (out) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
        }
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        // The child leaves through _exit, so that stdio buffers copied from the parent are not
        // flushed a second time.
        if (freopen("/dev/null", "r", stdin) == nullptr) _exit(126);
        // dup2 clears close-on-exec on the new descriptor, so standard output survives the exec
        // while both original pipe ends close.
        if (out && ::dup2(pipeFds[1], STDOUT_FILENO) < 0) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent gives up its write end first, or read would never see end of file. Reading comes
    // before waitpid because a child that fills the pipe blocks until someone empties it.
    if (out) {
        ::close(pipeFds[1]);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0) {
                out->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        ::close(pipeFds[0]);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = args[0] + " failed (exit " + std::to_string(WEXITSTATUS(status)) + ")";
        return false;
    }
    return true;
}

namespace {

// High byte first, as MIDI files want it: 480 becomes 01 E0.
void put16(std::string& s, unsigned v) {
    s += char(v >> 8);
    s += char(v & 0xff);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v >> 16);
    put16(s, v & 0xffff);
}
// MIDI's variable-length number: seven bits a byte, highest group first, the top bit set on all
// but the last byte. The groups are gathered lowest first and then written backwards: 300 gives
// 2C, then 82, and goes out as 82 2C. Five bytes hold any 32-bit value.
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

// Out-of-range arguments are clamped to the nearest channel or part. Channel 1 in part 2 plays 659
// * 1.5 = 988.5 Hz.
double toneHz(int channel, int part) {
    static const double kMelody[] = {440, 554, 659};
    // Intervals no two channels share: FL unison, FR a fifth, FC a major third, LFE an octave
    // down, BL a whole tone, BR a fourth.
    static const double kInterval[] = {1.0, 1.5, 1.25, 0.5, 1.125, 4.0 / 3.0};
    return kMelody[std::clamp(part, 0, 2)] * kInterval[std::clamp(channel, 0, 5)];
}

bool writeTone(const std::filesystem::path& path, Encoding e, double seconds, std::string& error) {
    return writeTone(path, e, seconds, ToneFormat{}, error);
}

// Writes the melody as an ffmpeg filter graph, picks encoder, bit rate and container from `e` and
// `format`, and leaves the rest to runTool.
bool writeTone(const std::filesystem::path& path, Encoding e, double seconds,
               const ToneFormat& format, std::string& error) {
    const int channels = format.channels;
    if (channels != 1 && channels != 2 && channels != 6) {
        error = "channels must be 1, 2 or 6";
        return false;
    }
    const double third = seconds / 3.0;
    // The last part takes what is left, so that the three add up to `seconds` despite rounding.
    const double lengths[] = {third, third, seconds - 2 * third};
    // Per channel, three tones one after the other, so that the sound is a melody and not one
    // long beep; then the channels joined in their layout.
    std::ostringstream graph;
    for (int c = 0; c < channels; ++c) {
        for (int part = 0; part < 3; ++part)
            graph << "sine=frequency=" << toneHz(c, part) << ":sample_rate=" << format.sampleRate
                  << ":duration=" << lengths[part] << "[c" << c << "p" << part << "];";
        // Labels tie the graph together: c0p0, c0p1 and c0p2 are joined end to end into c0, which
        // the next step takes as channel 0.
        graph << "[c" << c << "p0][c" << c << "p1][c" << c << "p2]concat=n=3:v=0:a=1[c" << c
              << "];";
    }
    // Quieter with more channels, so that the down-mix to stereo does not clip.
    const double volume = format.volume > 0 ? format.volume : channels > 2 ? 0.25 : 0.5;
    const char* layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : "5.1";
    for (int c = 0; c < channels; ++c) graph << "[c" << c << "]";
    // Mono skips the join, so its [c0] label feeds the volume filter directly. For stereo the map
    // reads 0.0-FL|1.0-FR: the first channel of each input goes to the named speaker.
    if (channels > 1) {
        static const char* const kNames[] = {"FL", "FR", "FC", "LFE", "BL", "BR"};
        graph << "join=inputs=" << channels << ":channel_layout=" << layout << ":map=";
        for (int c = 0; c < channels; ++c) graph << (c ? "|" : "") << c << ".0-" << kNames[c];
        graph << ",";
    }
    graph << "volume=" << volume << ",aformat=channel_layouts=" << layout << "[out]";

    // Below 32000 Hz, MPEG layer II has a lower range of bit rates that does not reach 192k.
    const bool lowRate = format.sampleRate < 32000;
    std::string codec = format.codec, bitrate;
    const char* container = "wav";
    switch (e) {
        case Encoding::Wav:
            if (codec.empty()) codec = "pcm_s16le";
            break;
        case Encoding::Wma:
            if (codec.empty()) codec = "wmav2";
            bitrate = lowRate ? "64k" : "128k";
            container = "asf";
            break;
        case Encoding::Mp3:
            if (codec.empty()) codec = "libmp3lame";
            bitrate = "128k";  // LAME takes the nearest rate that its sample rate allows
            container = "mp3";
            break;
        case Encoding::Mp2:
            if (codec.empty()) codec = "mp2";
            bitrate = lowRate ? "64k" : "192k";
            container = "mp2";
            break;
    }
    std::vector<std::string> args = {"ffmpeg",
                                     "-nostdin",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-filter_complex",
                                     graph.str(),
                                     "-map",
                                     "[out]",
                                     "-c:a",
                                     codec,
                                     "-ar",
                                     std::to_string(format.sampleRate)};
    // The bit rate stays empty for wav, so no -b:a is passed there.
    if (!bitrate.empty()) args.insert(args.end(), {"-b:a", bitrate});
    // The container is named outright, so ffmpeg does not guess it from the path's suffix.
    args.insert(args.end(), {"-f", container, path.string()});
    return runTool(args, error);
}

bool ffmpegConversion(const std::filesystem::path& path, std::vector<float>* pcm,
                      std::string& error) {
    std::string bytes;
    if (!runTool({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", path.string(),
                  "-f", "f32le", "-ac", "2", "-ar", "44100", "-"},
                 error, &bytes))
        return false;
    // Whole floats only: bytes of an incomplete last sample are dropped. One second of stereo is
    // 44100 * 2 * 4 = 352800 bytes, or 88200 floats. `pcm` is left as it was if the tool failed.
    pcm->resize(bytes.size() / sizeof(float));
    std::memcpy(pcm->data(), bytes.data(), pcm->size() * sizeof(float));
    return true;
}

bool measureLoudness(const std::filesystem::path& path, Loudness* loudness, std::string& error) {
    // The filter writes its summary through the log; the log goes to standard output here.
    std::string log;
    // runTool captures only standard output, hence the shell for 2>&1. The path arrives as $0
    // inside quotes, so the shell does not interpret its characters; exec lets ffmpeg's own exit
    // status come through.
    if (!runTool({"sh", "-c",
                  "exec ffmpeg -nostdin -hide_banner -nostats -i \"$0\" -af "
                  "aresample=44100,aformat=channel_layouts=stereo,ebur128=peak=sample "
                  "-f null - 2>&1",
                  path.string()},
                 error, &log))
        return false;
    // The summary comes last: "I:  -16.0 LUFS" and, under "Sample peak:", "Peak:  -4.2 dBFS".
    const std::size_t summary = log.rfind("Summary:");
    if (summary == std::string::npos) {
        error = "no loudness summary from ffmpeg";
        return false;
    }
    std::istringstream in(log.substr(summary));
    bool gotIntegrated = false, gotPeak = false;
    // Reads word by word and takes the number after each label. A value that does not parse puts
    // the stream in a failed state, which ends the loop and leaves its flag false. The "Sample
    // peak:" heading does not match, as its p is small.
    for (std::string word; in >> word;) {
        if (word == "I:") gotIntegrated = bool(in >> loudness->integratedLufs);
        if (word == "Peak:") gotPeak = bool(in >> loudness->peakDbfs);
    }
    if (!gotIntegrated || !gotPeak) error = "unreadable loudness summary from ffmpeg";
    return gotIntegrated && gotPeak;
}

bool writeMidi(const std::filesystem::path& path, const std::vector<MidiNote>& notes,
               int channelVolume) {
    // Events at absolute ticks; 120 bpm and 480 ticks per quarter make 960 ticks a second.
    struct Event {
        std::uint32_t tick;
        int order;  // note-offs before note-ons at the same tick
        std::string bytes;
    };
    std::vector<Event> events;
    // Rounds down to a whole tick: 250 ms is 240 ticks, 230 ms is 220.
    auto ticks = [](int ms) { return std::uint32_t(ms) * 960 / 1000; };
    for (const MidiNote& n : notes) {
        events.push_back({ticks(n.startMs), 1, {char(0x90), char(n.key), char(n.velocity)}});
        events.push_back({ticks(n.startMs + n.lengthMs), 0, {char(0x80), char(n.key), char(64)}});
    }
    // If one note ends where the same key starts again, the note-off must come first, or it would
    // silence the new note. Stable, so that chords keep the order of `notes`.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    std::string track;
    putVarLen(track, 0);
    track.append("\xff\x51\x03\x07\xa1\x20", 6);  // tempo 500000 us per quarter
    putVarLen(track, 0);
    // The length is given because the zero byte would otherwise end the string early.
    track.append("\xc0\x00", 2);  // program 0, acoustic grand piano
    if (channelVolume >= 0) {
        const char level = char(std::clamp(channelVolume, 0, 127));
        for (char controller : {char(7), char(11)}) {  // volume, expression
            putVarLen(track, 0);
            track += {char(0xb0), controller, level};
        }
    }
    std::uint32_t now = 0;
    for (const Event& ev : events) {
        // The file stores the ticks since the previous event, so the events must already be sorted
        // or this unsigned difference would wrap.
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
    // The chunk's length stands before its data, so the track is built in full first.
    put32(file, std::uint32_t(track.size()));
    file += track;
    return writeBytes(path, file);
}

// One note each 250 ms, going up the C major scale and starting over after eight, each held 230 ms
// to leave a short gap. One second gives four notes: 60, 62, 64 and 65.
std::vector<MidiNote> melody(double seconds) {
    static const int kScale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    std::vector<MidiNote> notes;
    const int total = int(seconds * 1000);
    const int step = 250;
    for (int t = 0, i = 0; t + step <= total; t += step, ++i)
        notes.push_back({kScale[i % 8], t, step - 20});
    // Too short for a whole step: one note fills the time. Zero seconds gives no notes.
    if (notes.empty() && total > 0) notes.push_back({60, 0, total});
    return notes;
}

// Each melody note becomes three with the same start and length: 60 also brings 56 and 48.
std::vector<MidiNote> fullMelody(double seconds) {
    std::vector<MidiNote> notes;
    for (MidiNote n : melody(seconds)) {
        n.velocity = 127;
        notes.push_back(n);
        for (int below : {4, 12}) notes.push_back({n.key - below, n.startMs, n.lengthMs, 127});
    }
    return notes;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces an existing file. If it cannot be opened, the write does nothing and the result is
// false.
bool writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace testkit
