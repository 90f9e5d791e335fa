/*
 * Builds small wav, mp3 and MIDI files in memory whose headers claim extreme or contradictory
 * values. The wav makers all start from pcmWav, and the MIDI makers wrap their events with
 * smfOfOneTrack and end them with the shared note. RIFF numbers are written low byte first, MIDI
 * and ID3 numbers high byte first, so each format needs its own helper. The shared note is a
 * global string, so the MIDI makers must not be called while other globals are still being
 * initialised.
 */
#include "past_findings.h"

namespace fuzzseeds {

namespace {

void putLe(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xff);
}
void putBe(std::string& s, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s += char((v >> (8 * i)) & 0xff);
}

// Takes events without an end-of-track event, because that is appended here and counted in the
// track length: the 12 bytes of kNote give 16.
std::string smfOfOneTrack(const std::string& events) {
    std::string file = "MThd";
    putBe(file, 6, 4);
    putBe(file, 0, 2);    // format 0
    putBe(file, 1, 2);    // one track
    // The note's delay 83 60 is 3 * 128 + 96 = 480 ticks, so changing this number changes the
    // note's length in quarters.
    putBe(file, 480, 2);  // ticks per quarter
    const std::string end("\x00\xff\x2f\x00", 4);
    file += "MTrk";
    putBe(file, std::uint32_t(events.size() + end.size()), 4);
    return file + events + end;
}

// Middle C on a piano for a quarter note, starting at once.
const std::string kNote("\x00\xc0\x00\x00\x90\x3c\x64\x83\x60\x80\x3c\x40", 12);

}  // namespace

std::string pcmWav(std::uint32_t rate, unsigned channels, unsigned bits, std::uint32_t data_bytes) {
    const unsigned block = channels * bits / 8;
    std::string s = "RIFF";
    // 36 is "WAVE" (4), the whole "fmt " chunk (24) and the "data" header (8).
    putLe(s, 36 + data_bytes, 4);
    s += "WAVEfmt ";
    putLe(s, 16, 4);
    putLe(s, 1, 2);  // PCM
    putLe(s, channels, 2);
    putLe(s, rate, 4);
    putLe(s, rate * block, 4);
    putLe(s, block, 2);
    putLe(s, bits, 2);
    s += "data";
    putLe(s, data_bytes, 4);
    for (std::uint32_t i = 0; i < data_bytes; ++i) s += char((i * 7) & 0x3f);
    return s;
}

std::string wavAtOneHertz() {
    // 5120 samples at 1 Hz last 5120 seconds, about 85 minutes.
    return pcmWav(1, 1, 16, 10 * 1024);
}

std::string wavAtHugeRate() {
    return pcmWav(16755780, 2, 16, 4096);
}

std::string wavWithHugeListChunk() {
    std::string s = pcmWav(44100, 2, 16, 0);
    s.resize(36);  // RIFF header and "fmt ", no "data"
    s += "LIST";
    putLe(s, 0x80000000u, 4);
    s += "INFOINAM";  // one INFO item, as big as the LIST says it may be
    putLe(s, 0x7fff0000u, 4);
    // The headers end at byte 56, so only 76 bytes of filler back the claimed sizes.
    s.resize(132, 'a');
    return s;
}

std::string behindManyTxxxFrames(const std::string& mp3, int frames) {
    std::string body;
    for (int i = 0; i < frames; ++i) {
        const std::string content = std::string(1, '\0') + "d" + std::to_string(i) + '\0' + "v";
        body += "TXXX";
        putBe(body, std::uint32_t(content.size()), 4);
        body += std::string(2, '\0');  // frame flags
        body += content;
    }
    std::string tag("ID3\x03\x00\x00", 6);
    const auto size = std::uint32_t(body.size());  // synchsafe: 7 bits a byte
    // A body of 300 bytes gives 00 00 02 2c, as 2 * 128 + 44 = 300. Frame sizes above are plain
    // big-endian in version 2.3.
    for (int shift = 21; shift >= 0; shift -= 7) tag += char((size >> shift) & 0x7f);
    return tag + body + mp3;
}

std::string midiWithTempoZero() {
    return smfOfOneTrack(std::string("\x00\xff\x51\x03\x00\x00\x00", 7) + kNote);
}

std::string midiFullOfGmSystemOn(int count) {
    std::string events;
    const std::string sysex("\x01\xf0\x05\x7e\x7f\x09\x01\xf7", 8);
    for (int i = 0; i < count; ++i) events += sysex;
    return smfOfOneTrack(events + kNote);
}

}  // namespace fuzzseeds
