// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application folder is the folder of the name the program was started by, when that name
// leads to the program itself (a link in a music folder to the installed program); any other
// start name, or none, gives the program file's own folder.

#include "player/app_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testkit/temp_dir.h"

namespace sorvinta::testing {
namespace {

namespace fs = std::filesystem;

QByteArray bytes(const fs::path& p) {
    return QByteArray::fromStdString(p.string());
}

TEST(ApplicationFolder, IsTheFolderOfTheStartNameWhenItLeadsToTheProgram) {
    testkit::TempDir tmp("sorvinta-app-folder");
    const fs::path base = fs::canonical(tmp.path());
    const fs::path own = fs::canonical("/proc/self/exe");
    const fs::path music = base / "My Music", other = base / "other";
    fs::create_directories(music);
    fs::create_directories(other);
    fs::create_symlink(own, music / "sorvinta");
    fs::create_symlink("My Music", base / "music-link");  // a folder reached through a link
    fs::create_symlink("/bin/sh", other / "sorvinta");    // a link to another program

    const fs::path cwd = fs::current_path();
    fs::current_path(base);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (music.string() + ":/usr/bin").c_str(), 1);

    const struct {
        std::string startName;
        fs::path folder;
        QByteArray program;  // empty: the program file's own path
    } cases[] = {
        {(music / "sorvinta").string(), music, bytes(music / "sorvinta")},
        {"My Music/sorvinta", music, bytes(base / "My Music/sorvinta")},
        {"music-link/sorvinta", music, bytes(base / "music-link/sorvinta")},
        {"sorvinta", music, bytes(music / "sorvinta")},  // found on PATH, as a shell does
        {(other / "sorvinta").string(), own.parent_path(), {}},
        {"no/such/file", own.parent_path(), {}},
        {"", own.parent_path(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startName);
        noteStartName(c.startName.c_str());
        EXPECT_EQ(applicationFolder().toStdString(), c.folder.string());
        EXPECT_EQ(programPath().toStdString(),
                  (c.program.isEmpty() ? bytes(own) : c.program).toStdString());
    }
    noteStartName(nullptr);
    EXPECT_EQ(applicationFolder().toStdString(), own.parent_path().string());

    ::setenv("PATH", path.c_str(), 1);
    fs::current_path(cwd);
}

}  // namespace
}  // namespace sorvinta::testing
