// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/decoders/midi/smf_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/pcm_format.h"

namespace sound {

namespace {

bool hasTag(std::span<const std::uint8_t> bytes, std::size_t at, const char* tag) {
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

std::uint32_t big32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint32_t little32(const std::uint8_t* p) {
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Meta events whose length FluidSynth's loader checks: one of another length makes it refuse
// the whole file.
struct MetaSize {
    std::uint8_t type;
    std::uint32_t size;
    const char* wrong;
};
constexpr MetaSize kMetaSizes[] = {
    {0x2f, 0, "an end-of-track event of the wrong length"},
    {0x51, 3, "a tempo event of the wrong length"},
    {0x54, 5, "an SMPTE offset event of the wrong length"},
    {0x58, 4, "a time signature event of the wrong length"},
    {0x59, 2, "a key signature event of the wrong length"},
};

const MetaSize* fixedSize(std::uint8_t type) {
    for (const MetaSize& m : kMetaSizes)
        if (m.type == type) return &m;
    return nullptr;
}

// FluidSynth 2.3's player holds at most this many tracks; a file with more loads as silence.
constexpr unsigned kMaxTracks = 127;

// A tempo event as read from a track: its tick, its value and where its three bytes are in the
// track chunk's data.
struct TempoEvent {
    std::uint64_t tick;
    std::uint32_t usPerQuarter;
    std::size_t offset;
};

// Walks the events of one track chunk.
class TrackReader {
  public:
    explicit TrackReader(std::span<const std::uint8_t> data) : data_(data) {}

    // False with a reason if an event is malformed or runs past the chunk. Appends the track's
    // tempo events to `tempos`; `endTick` receives the tick of its last event.
    bool read(bool& playsNote, std::vector<TempoEvent>& tempos, std::uint64_t& endTick,
              std::string& error) {
        std::uint8_t running = 0;  // last channel status, 0 when none applies
        std::uint64_t tick = 0;    // at most 2^28 per delta: no overflow within 16 MiB
        endTick = 0;
        while (pos_ < data_.size()) {
            std::uint32_t delta = 0;
            if (!varLen(delta)) return fail("a delta time runs past the track", error);
            tick += delta;
            endTick = tick;
            std::uint8_t status = 0;
            if (!byte(status)) return fail("the track ends after a delta time", error);
            if (status < 0x80) {
                if (running == 0) return fail("a data byte with no status before it", error);
                --pos_;  // the byte is the first data byte of a running-status event
                status = running;
            }
            if (status < 0xf0) {
                running = status;
                const std::size_t size = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 1 : 2;
                if (pos_ + size > data_.size()) return fail("an event runs past the track", error);
                // A key or velocity above 127 is read as data, but the synthesizer ignores
                // such a note.
                if ((status & 0xf0) == 0x90 && data_[pos_] < 0x80 && data_[pos_ + 1] != 0 &&
                    data_[pos_ + 1] < 0x80)
                    playsNote = true;
                pos_ += size;
                continue;
            }
            // Sysex and meta events cancel running status. (FluidSynth would read a data byte
            // after one as the start of another sysex or meta event.)
            running = 0;
            std::uint32_t size = 0;
            if (status == 0xf0) {
                if (!block(size)) return fail("a sysex event runs past the track", error);
            } else if (status == 0xf7) {
                // Legal in a MIDI file, but FluidSynth's loader refuses the whole file for it.
                return fail("a sysex escape (F7) event, which the synthesizer cannot load", error);
            } else if (status == 0xff) {
                std::uint8_t type = 0;
                if (!byte(type) || !block(size))
                    return fail("a meta event runs past the track", error);
                if (const MetaSize* fixed = fixedSize(type); fixed && fixed->size != size)
                    return fail(fixed->wrong, error);
                if (type == 0x51) {
                    const std::uint8_t* p = data_.data() + pos_ - 3;
                    tempos.push_back(
                        {tick, std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2], pos_ - 3});
                }
                if (type == 0x2f) return true;  // end of track: the rest of the chunk is unused
            } else {
                return fail("a status byte that a MIDI file cannot hold", error);
            }
        }
        return true;  // no end-of-track event; the chunk's end ends the track
    }

  private:
    bool fail(const char* why, std::string& error) {
        error = std::string(why) + " (byte " + std::to_string(pos_) + ")";
        return false;
    }

    bool byte(std::uint8_t& b) {
        if (pos_ >= data_.size()) return false;
        b = data_[pos_++];
        return true;
    }

    // A variable-length quantity: at most four bytes of seven bits.
    bool varLen(std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = 0;
            if (!byte(b)) return false;
            value = value << 7 | (b & 0x7f);
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }

    // A length as a variable-length quantity, then that many bytes, skipped.
    bool block(std::uint32_t& size) {
        if (!varLen(size) || size > data_.size() - pos_) return false;
        pos_ += size;
        return true;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// The timing of a file from its tempo events. At one tick the last of them wins, in track order,
// as the player sends them.
SmfTimeline timelineOf(unsigned division, std::vector<TempoEvent> events, std::uint64_t lastTick) {
    std::stable_sort(events.begin(), events.end(),
                     [](const TempoEvent& a, const TempoEvent& b) { return a.tick < b.tick; });
    SmfTimeline timeline;
    timeline.division = division;
    timeline.lastTick = lastTick;
    for (const TempoEvent& e : events) {
        SmfTimeline::Tempo& last = timeline.tempos.back();
        if (e.usPerQuarter == last.usPerQuarter) continue;
        if (e.tick == last.tick) {
            last.usPerQuarter = e.usPerQuarter;
            continue;
        }
        timeline.tempos.push_back({e.tick, timeline.microsecondsAt(e.tick), e.usPerQuarter});
    }
    // Held in range for files whose last event lies beyond any playing time.
    const double frames = std::ceil(timeline.microsecondsAt(lastTick) * kSampleRate / 1e6);
    timeline.lengthFrames = frames < 0x1p62 ? std::uint64_t(frames) : std::uint64_t(1) << 62;
    return timeline;
}

}  // namespace

bool looksLikeMidi(std::span<const std::uint8_t> head) {
    return hasTag(head, 0, "MThd") || (hasTag(head, 0, "RIFF") && hasTag(head, 8, "RMID"));
}

std::span<const std::uint8_t> findSmf(std::span<const std::uint8_t> file, std::string& error) {
    if (hasTag(file, 0, "MThd")) return file;
    if (!hasTag(file, 0, "RIFF") || !hasTag(file, 8, "RMID")) {
        error = "not a MIDI file";
        return {};
    }
    // RIFF chunks: a four-character id, a little-endian size, the data padded to an even size.
    std::size_t pos = 12;
    while (pos + 8 <= file.size()) {
        const std::size_t size = little32(file.data() + pos + 4);
        const std::size_t start = pos + 8;
        if (size > file.size() - start) break;
        if (hasTag(file, pos, "data")) return file.subspan(start, size);
        pos = start + size + (size & 1);
    }
    error = "RMID file holds no MIDI data";
    return {};
}

std::vector<std::uint8_t> playableSmf(std::span<const std::uint8_t> smf, std::string& error,
                                      SmfTimeline* timeline) {
    if (!hasTag(smf, 0, "MThd") || smf.size() < 14) {
        error = "not a MIDI file: no MIDI header";
        return {};
    }
    const std::size_t headerSize = big32(smf.data() + 4);
    if (headerSize < 6 || headerSize > smf.size() - 8) {
        error = "MIDI header has a bad size";
        return {};
    }
    const unsigned format = unsigned(smf[8]) << 8 | smf[9];
    const unsigned tracks = unsigned(smf[10]) << 8 | smf[11];
    const unsigned division = unsigned(smf[12]) << 8 | smf[13];
    if (format > 2) {
        error = "MIDI file has an unknown format (" + std::to_string(format) + ")";
        return {};
    }
    if (tracks == 0) {
        error = "MIDI file has no tracks";
        return {};
    }
    if (tracks > kMaxTracks) {
        error = "MIDI file has " + std::to_string(tracks) + " tracks; at most " +
                std::to_string(kMaxTracks) + " can be played";
        return {};
    }
    if (division & 0x8000) {
        error = "MIDI file uses SMPTE time code timing, which cannot be played";
        return {};
    }
    if (division == 0) {
        error = "MIDI header gives zero ticks per quarter note";
        return {};
    }

    // FluidSynth reads exactly six header bytes and then expects a track chunk at once, so the
    // copy gets the standard header and only the track chunks.
    std::vector<std::uint8_t> playable(smf.begin(), smf.begin() + 14);
    playable[7] = 6;
    playable[4] = playable[5] = playable[6] = 0;

    // The header's count of track chunks, other chunk kinds skipped between them.
    bool playsNote = false;
    std::vector<TempoEvent> tempos;
    std::uint64_t lastTick = 0;
    std::size_t pos = 8 + headerSize;
    for (unsigned found = 0; found < tracks;) {
        if (pos + 8 > smf.size()) {
            error = "MIDI file is cut short: it holds " + std::to_string(found) + " of " +
                    std::to_string(tracks) + " tracks";
            return {};
        }
        const std::size_t size = big32(smf.data() + pos + 4);
        const std::size_t start = pos + 8;
        if (size > smf.size() - start) {
            error = "MIDI file is cut short: a chunk runs past the end of the file";
            return {};
        }
        if (hasTag(smf, pos, "MTrk")) {
            ++found;
            std::string why;
            const std::size_t firstTempo = tempos.size();
            std::uint64_t endTick = 0;
            if (!TrackReader(smf.subspan(start, size)).read(playsNote, tempos, endTick, why)) {
                error = "MIDI track " + std::to_string(found) + " cannot be played: " + why;
                return {};
            }
            lastTick = std::max(lastTick, endTick);
            const std::size_t copiedAt = playable.size() + 8;  // where the chunk's data goes
            playable.insert(playable.end(), smf.begin() + pos, smf.begin() + start + size);
            for (std::size_t i = firstTempo; i < tempos.size(); ++i) {
                if (tempos[i].usPerQuarter != 0) continue;
                tempos[i].usPerQuarter = 1;
                std::uint8_t* p = playable.data() + copiedAt + tempos[i].offset;
                p[0] = p[1] = 0;
                p[2] = 1;
            }
        }
        pos = start + size;
    }
    if (!playsNote) {
        error = "MIDI file plays no notes";
        return {};
    }
    if (timeline) *timeline = timelineOf(division, std::move(tempos), lastTick);
    return playable;
}

double SmfTimeline::microsecondsAt(std::uint64_t tick) const {
    // The last tempo change at or before `tick`.
    auto after = std::upper_bound(tempos.begin(), tempos.end(), tick,
                                  [](std::uint64_t t, const Tempo& c) { return t < c.tick; });
    const Tempo& at = *(after - 1);
    return at.startUs + double(tick - at.tick) * at.usPerQuarter / division;
}

std::uint64_t SmfTimeline::tickAtFrame(std::uint64_t frame) const {
    const double us = double(frame) * 1e6 / kSampleRate;
    auto after = std::upper_bound(tempos.begin(), tempos.end(), us,
                                  [](double t, const Tempo& c) { return t < c.startUs; });
    const Tempo& at = *(after - 1);
    const double ticks = (us - at.startUs) * division / at.usPerQuarter;
    if (ticks >= double(lastTick - at.tick)) return lastTick;
    return at.tick + std::uint64_t(ticks);
}

}  // namespace sound
