// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// make-demo-library writes tracks at an ordinary level: the sampled ones about -16 LUFS with
// their peaks at most -1 dBFS, the MIDI ones near them through the player's own renderer (with
// FluidSynth's gain as every user's MIDI files get it); and it leaves files that exist alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "testkit/media_fixtures.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// peak_db and rms_db of mci-decode's line for `file`: the level as the player decodes it.
bool decodedLevel(const fs::path& file, double* peakDb, double* rmsDb, std::string& error) {
    std::string out;
    if (!testkit::runTool({MCI_DECODE, file.string()}, error, &out)) return false;
    std::istringstream in(out.substr(out.rfind(": plugin=") + 2));
    bool peak = false, rms = false;
    for (std::string field; in >> field;) {
        if (field.rfind("peak_db=", 0) == 0)
            peak = bool(std::istringstream(field.substr(8)) >> *peakDb);
        if (field.rfind("rms_db=", 0) == 0)
            rms = bool(std::istringstream(field.substr(7)) >> *rmsDb);
    }
    if (!peak || !rms) error = "no level in: " + out;
    return peak && rms;
}

TEST(DemoLibrary, EveryTrackPlaysAtAnOrdinaryLevel) {
    const testkit::TempDir dir("sorvinta-demo-test");
    ASSERT_FALSE(dir.path().empty());
    std::string error;
    ASSERT_TRUE(testkit::runTool({MAKE_DEMO_LIBRARY, dir.path().string()}, error)) << error;

    std::map<std::string, fs::file_time_type> written;
    double sampledRms = -200, midiRms = 0;
    int sampled = 0, midi = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file()) continue;
        const fs::path& file = entry.path();
        SCOPED_TRACE(file.string());
        written[file.string()] = entry.last_write_time();
        double peakDb = 0, rmsDb = 0;
        ASSERT_TRUE(decodedLevel(file, &peakDb, &rmsDb, error)) << error;
        EXPECT_LE(peakDb, -1.0);
        const std::string suffix = file.extension().string();
        if (suffix == ".mid" || suffix == ".midi") {
            ++midi;
            midiRms = std::min(midiRms, rmsDb);  // the quietest
            continue;
        }
        ++sampled;
        sampledRms = std::max(sampledRms, rmsDb);  // the loudest
        testkit::Loudness level;
        ASSERT_TRUE(testkit::measureLoudness(file, &level, error)) << error;
        EXPECT_NEAR(level.integratedLufs, -16.0, 1.0);
        EXPECT_LE(level.peakDbfs, -1.0);
    }
    EXPECT_EQ(sampled, 5);
    EXPECT_EQ(midi, 2);
    // The MIDI tracks within a few dB of the sampled ones (they were 14 dB below them).
    EXPECT_GE(midiRms, sampledRms - 4.0) << "MIDI " << midiRms << " dB, sampled " << sampledRms;

    // A second run leaves every file as it was.
    ASSERT_TRUE(testkit::runTool({MAKE_DEMO_LIBRARY, dir.path().string()}, error)) << error;
    for (const auto& [file, time] : written) EXPECT_EQ(fs::last_write_time(file), time) << file;
}

}  // namespace
