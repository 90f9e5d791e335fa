// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Times the library scan and the track list export over a folder tree, for bench/library.sh.
// Usage: library-bench APP_FOLDER [EXPORT_FOLDER] [RUNS]
// Prints key=value lines: tracks, lastAcceptedName, the best scan and export times of RUNS runs in
// ms, and the resident memory (kB) before the scan and while its table is held.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "library/folder_handle.h"
#include "library/library_scan.h"
#include "library/track_list_export.h"

namespace {

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    }
    return -1;
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s APP_FOLDER [EXPORT_FOLDER] [RUNS]\n", argv[0]);
        return 2;
    }
    const QByteArray app = argv[1];
    const QByteArray exportTo = argc > 2 ? QByteArray(argv[2]) : app;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    const long rssBefore = statusKb("VmRSS");
    long yields = 0;
    auto t0 = std::chrono::steady_clock::now();
    sorvinta::ScanResult held = sorvinta::scanLibrary(app, [&] { ++yields; });
    double bestScan = msSince(t0);
    const long rssHeld = statusKb("VmRSS");
    for (int r = 1; r < runs; ++r) {
        t0 = std::chrono::steady_clock::now();
        sorvinta::ScanResult again = sorvinta::scanLibrary(app, [] {});
        bestScan = std::min(bestScan, msSince(t0));
    }

    double bestExport = 1e9;
    for (int r = 0; r < runs; ++r) {
        t0 = std::chrono::steady_clock::now();
        const sorvinta::FsResult<> exported =
            sorvinta::exportTrackList(sorvinta::FolderHandle(exportTo).fd(), held.tracks);
        if (!exported) {
            std::fprintf(stderr, "export failed: %s\n", exported.error().what.c_str());
            return 1;
        }
        bestExport = std::min(bestExport, msSince(t0));
    }

    std::printf("tracks=%d\nyields=%ld\nob=%s\nscan_ms=%.2f\nexport_ms=%.2f\n", held.tracks.count(),
                yields, held.lastAcceptedName.constData(), bestScan, bestExport);
    std::printf("rss_before_kb=%ld\nrss_held_kb=%ld\n", rssBefore, rssHeld);
    return 0;
}
