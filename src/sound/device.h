// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The sound command layer: one command string in, a result code and a reply out.
//
//   open "<path>"            play "<path>"       pause "<path>"     stop "<path>"
//   seek "<path>" to start   close "<path>"      status "<path>" mode
//   status "<path>" length   status "<path>" position
//
// Command words match without regard to case. The element is the text between the first and
// the last double quote, whatever it holds. Modes: "stopped", "playing", "paused", "not ready".
// Length and position are whole milliseconds in decimal: the length as the file states it ("0"
// when it states none), the position as the frames heard since "open" or the last rewind (mixed,
// less what a sound server still holds of them). An element reports "stopped" at its end once
// what the server still holds of it is down to about 200 ms.
// A command for an element that is not open fails without effect and replies empty.
//
// "open" opens and probes the file on a thread of its own and waits for it at most
// DeviceOptions::openWait (100 ms). An open that takes longer succeeds at once with the element
// in the mode "not ready": every command for it is answered at once and takes effect in order
// ("play" plays as soon as its sound is there). If the file then turns out not to open, the
// next command for the element fails with CannotOpen and the reason, and the element is gone.
// "stop" makes a "not ready" element "stopped" at once (the open goes on; a later "play" plays
// once the sound is there), and "close" closes it at once (what the open makes is dropped when
// it comes). Opens of one file wait for each other, opens of different files do not; while
// opens of four files are under way, an "open" of a fifth fails at once with CannotOpen, "the
// folder does not answer".
//
// An element without quotes is the next word. "open" chooses the decoder from the file's
// content, never its suffix; "stop" keeps the position and a later "play" goes on from it;
// "seek ... to start" rewinds without playing; "play" after the end ends again at once;
// "pause" holds a playing element and leaves a stopped one stopped.
//
// Output (output_table.h): a PulseAudio-protocol sound server through libpulse, else SDL2
// (ALSA), else, when no device can be opened (no sound server, no card, as in CI), a silent
// output that keeps real time, so tracks still progress and end. SORVINTA_OUTPUT=pulse|sdl|null
// picks one (developers, tests); DeviceOptions::makeOutput overrides both. With nothing
// playing for 3 s an output that costs CPU while paused (SDL) is let go and taken again at the
// next "play"; a corked server stream costs nothing and stays. Should the sound server go away
// or drop the stream, the silent output stands in (the element runs on) until the stream is
// back, which it is by itself as soon as the server takes connections again.
//
// Threads: send() may be called from one thread at a time (the caller thread). It never waits
// for playback, and for the file system at most openWait ("open"). Opening runs on the
// device's opener threads (one per file being opened, opener.h), decoding on its decoder thread
// (which also opens and starts the output) and output on the output's own thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sound/decoder_registry.h"
#include "sound/outputs/audio_output.h"
#include "sound/source_file.h"

namespace sound {

enum class Code : int {
    Ok = 0,
    UnknownCommand = 1,  // the command word is none of the seven
    BadSyntax = 2,       // no element, or words after it that the command does not take
    NotOpen = 3,         // the element is not open
    AlreadyOpen = 4,     // "open" of an element that is open
    CannotOpen = 5,      // missing, empty or unreadable file, or content no decoder knows
};

// A short English text for a code, for tools and traces.
std::string_view describe(Code code);

// The error rule of the sound layer: every command answers with a Result, and a failure is its
// Code (what the caller acts on) with `error`, the English reason for tools and traces; nothing
// throws out of send(). Inside the layer a step that can fail (the source file, the read-ahead,
// a decoder's open) gives its object, or null or false with the same kind of English reason in a
// `std::string& error`, which becomes Result::error. The layer never words anything for the
// user: the player tells the user (notices/user_notices.h).
struct Result {
    Code code = Code::Ok;
    std::string reply;  // the status word; empty for every other command and on failure
    std::string error;  // empty on success; otherwise what failed, for tools and traces
    bool ok() const { return code == Code::Ok; }
};

using OpenFile = std::function<OpenedStream(const std::string& path, DecoderContext& context)>;

struct DeviceOptions {
    // General MIDI SoundFont (Debian's alternative points it at the installed one).
    std::string soundfontPath = "/usr/share/sounds/sf2/default-GM.sf2";
    // The output to play into. Empty: the one output_table.h chooses (SORVINTA_OUTPUT, else
    // the first that opens). Called once, in the constructor; the output is opened on the
    // decoder thread.
    OutputFactory makeOutput;
    // How long an output that costs CPU even while paused (SDL) stays open with nothing
    // playing before the device closes it; it opens again at the next play. Tests shorten it.
    std::chrono::milliseconds idleOutputCloseDelay{3000};
    // How long "open" waits for the file to be opened and probed before it answers and leaves
    // the element "not ready" (a slow or sleeping share). A local disk answers within it, the
    // first MIDI open's SoundFont load and a loaded machine included; short enough that the
    // monitor's ticks keep their pace (no gap over 250 ms) whatever the share does.
    std::chrono::milliseconds openWait{100};
    // How a file is opened and probed, on the opener's threads. Empty: by its content
    // (decoder_registry.h). Tests put one in that waits as a share that does not answer.
    OpenFile openFile;
};

class Device {
  public:
    explicit Device(DeviceOptions options = {});
    ~Device();  // closes every element
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    Result send(std::string_view command);

    // A hint: `path` is likely the next element to be opened ("open" with exactly that text).
    // After `deferBy`, and unless another "open" comes first, the opener opens and probes it
    // ahead; a later "open" of it takes that source at once if the file is as it was (same
    // file, size and modification time), else opens it afresh. It changes nothing of what
    // plays, of the replies or of their order. One such source at a time: a new hint drops the
    // one before (closing what it opened), and so does an "open" of another file; unused, it
    // goes after 30 minutes. Caller thread, like send(); it never waits.
    void prepare(const std::string& path,
                 std::chrono::milliseconds deferBy = std::chrono::milliseconds{2000});

    // Whether the source of a hint for `path` is opened and waits for its "open" (tests).
    // Caller thread.
    bool isPrepared(const std::string& path) const;

    // The file that element `name` was opened from, for a reader of its tags, so that the
    // reader needs no open of its own (on a share, a round trip saved per track): a second
    // descriptor of the one its decoder reads, handed out once per open. `opening`: the open
    // still runs (the element is "not ready"), ask again later. Neither: the element is not
    // open, its open failed, or its descriptor is gone (handed out, or pushed out by later
    // opens). Caller thread, like send(); it never waits.
    struct Source {
        SourceFile file;
        bool opening = false;
    };
    Source takeSource(const std::string& name);

    // Closes every open element (end of a session of the command tool, end of the program).
    void closeAll();

    // What the output posted since the last call: output_event's bits (outputs/output_signals.h:
    // no device, the sound server gone or back, its cork request). Any thread; the player's
    // monitor reads it at each tick.
    unsigned takeOutputEvents();

    // How many times the output ran out of a playing element's sound before its end (the sound
    // had a gap): tests and benchmarks. Any thread.
    std::uint64_t dropouts() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sound
