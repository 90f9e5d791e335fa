// The Standard MIDI File reader that decides whether a file will render any sound.

#include "smf_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the most significant byte first, as Standard MIDI File lengths require: 10 becomes 00 00
// 00 0a.
void put32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(std::uint8_t(v >> shift));
}

// The length field counts only the data, not the eight bytes of id and length, and no padding is
// added after odd sizes. `id` must point to at least four characters, because exactly four are
// copied.
Bytes chunk(const char* id, const Bytes& data) {
    Bytes b(id, id + 4);
    put32(b, std::uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A header announcing `tracks` tracks, followed by the given chunks.
Bytes smf(unsigned tracks, const std::vector<Bytes>& chunks) {
    // The track count is written as given and never compared with `chunks`, so a case can announce
    // two tracks and supply one. The other fields are format 1 and a division of 0x01e0, which is
    // 480 ticks per quarter note.
    Bytes b = chunk("MThd", {0, 1, std::uint8_t(tracks >> 8), std::uint8_t(tracks), 1, 0xe0});
    for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
    return b;
}

Bytes track(const Bytes& events) {
    return chunk("MTrk", events);
}

// Delta time 0, then the end-of-track meta event with its zero length.
const Bytes kEnd = {0x00, 0xff, 0x2f, 0x00};

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

TEST(SmfCheck, TellsWhetherAFilePlaysNotes) {
    struct Case {
        const char* name;
        Bytes file;
        bool plays;
    };
    const Bytes note_on = {0x00, 0x90, 60, 100};
    // Each delta byte carries seven bits, and a set high bit means another byte follows: 0x83 0x60
    // is 3 * 128 + 96 = 480 ticks.
    const Bytes note_off = {0x83, 0x60, 0x80, 60, 0};  // two-byte delta
    // Cases that expect false cover both damaged files and well-formed files that never sound a
    // note.
    const std::vector<Case> cases = {
        {"one note", smf(1, {track(join({note_on, note_off, kEnd}))}), true},
        {"running status carries the second note",
         smf(1, {track(join({note_on, {0x10, 62, 100, 0x10, 60, 0, 0x10, 62, 0}, kEnd}))}), true},
        {"sysex, meta and program change before the note",
         smf(1, {track(join({{0x00, 0xf0, 0x03, 0x7e, 0x7f, 0xf7},
                             {0x00, 0xff, 0x03, 0x04, 'S', 'o', 'n', 'g'},
                             {0x00, 0xc0, 0x05},
                             note_on,
                             kEnd}))}),
         true},
        {"note in the second of two tracks",
         smf(2, {track(kEnd), track(join({note_on, note_off, kEnd}))}), true},
        {"unknown chunk between tracks is skipped",
         smf(1, {chunk("XFIH", {1, 2, 3}), track(join({note_on, kEnd}))}), true},
        {"track without an end-of-track event", smf(1, {track(note_on)}), true},
        {"only zero-velocity note-ons", smf(1, {track(join({{0x00, 0x90, 60, 0}, kEnd}))}), false},
        {"note after the end of track", smf(1, {track(join({kEnd, note_on}))}), false},
        {"no tracks", smf(0, {}), false},
        {"fewer tracks than the header says", smf(2, {track(join({note_on, kEnd}))}), false},
        {"data byte with no status", smf(1, {track(join({{0x00, 60, 100}, note_on, kEnd}))}),
         false},
        {"meta event ends running status",
         smf(1, {track(join({note_on, {0x00, 0xff, 0x01, 0x00}, {0x00, 62, 100}, kEnd}))}), false},
        {"delta time of five bytes",
         smf(1, {track(join({{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100}, kEnd}))}), false},
        {"event cut by the end of its chunk", smf(1, {track({0x00, 0x90, 60})}), false},
        {"meta event longer than its chunk", smf(1, {track({0x00, 0xff, 0x01, 0x7f, 'x'})}), false},
        {"status byte a file cannot hold", smf(1, {track(join({{0x00, 0xf8}, note_on, kEnd}))}),
         false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(mci::smfPlaysNotes(c.file, error), c.plays) << c.name << ": " << error;
        // An error text must be present exactly when the answer is false, so a silent but valid
        // file needs a reason too. `error` is fresh for each case, so no earlier message can
        // satisfy this.
        EXPECT_EQ(error.empty(), c.plays) << c.name;
    }
}

TEST(SmfCheck, ChunkRunningPastTheEndOfTheFileIsCutShort) {
    Bytes file = smf(1, {track(join({{0x00, 0x90, 60, 100}, kEnd}))});
    // The track chunk still declares eight data bytes but only six remain. The four-byte note-on
    // is intact, so the false answer comes from the chunk's length and not from a lost note.
    file.resize(file.size() - 2);
    std::string error;
    EXPECT_FALSE(mci::smfPlaysNotes(file, error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
}

TEST(SmfCheck, FindsTheMidiDataInsideAnRmidFile) {
    const Bytes inner = smf(1, {track(join({{0x00, 0x90, 60, 100}, kEnd}))});
    // The RIFF size field stays zero, so the search has to succeed without a correct value there.
    Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D'};
    // The declared size of 3 leaves out the pad byte. A reader advancing by 3 instead of 4 would
    // start on the pad and misread the id of the data chunk.
    const Bytes info = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};  // odd size, padded
    riff.insert(riff.end(), info.begin(), info.end());
    // RIFF sizes are little-endian, the reverse of what put32 writes, so the bytes are spelled out
    // here.
    const std::uint32_t n = std::uint32_t(inner.size());
    riff.insert(riff.end(), {'d', 'a', 't', 'a', std::uint8_t(n), std::uint8_t(n >> 8),
                             std::uint8_t(n >> 16), std::uint8_t(n >> 24)});
    riff.insert(riff.end(), inner.begin(), inner.end());

    EXPECT_TRUE(mci::looksLikeMidi(riff));
    std::string error;
    const auto found = mci::findSmf(riff, error);
    EXPECT_EQ(Bytes(found.begin(), found.end()), inner) << error;

    riff.resize(riff.size() - 1);  // the data chunk now runs past the end
    EXPECT_TRUE(mci::findSmf(riff, error).empty());
    EXPECT_FALSE(error.empty());
}

}  // namespace
