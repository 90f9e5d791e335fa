// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "startup/program_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace sorvinta {

namespace {

struct Range {
    unsigned long start = 0, end = 0;
};

// The address ranges mapped from the program file, from /proc/self/maps (procfs: no call to the
// file system the program lies on).
std::vector<Range> programMappings() {
    std::vector<Range> ranges;
    char exe[4096];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return ranges;
    exe[length] = '\0';
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return ranges;
    char line[8192];
    while (std::fgets(line, sizeof line, maps)) {
        Range r;
        int path = 0;
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &r.start, &r.end, &path) < 2 ||
            path == 0)
            continue;
        std::string name = line + path;
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
        if (name == exe) ranges.push_back(r);
    }
    std::fclose(maps);
    return ranges;
}

}  // namespace

void loadProgramPagesInBackground() {
    std::thread([] {
        for (const Range& r : programMappings()) {
            void* at = reinterpret_cast<void*>(r.start);
            const std::size_t size = r.end - r.start;
            // Faults every page in (the page tables then hold them); where the kernel does not
            // know that, it is asked to read them ahead into the page cache.
            if (::madvise(at, size, MADV_POPULATE_READ) != 0 && errno == EINVAL)
                ::madvise(at, size, MADV_WILLNEED);
        }
    }).detach();
}

}  // namespace sorvinta
