// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A music folder for a test of the real program: a fresh temporary folder, removed with
// everything in it when the object goes, with a copy of the program file in it and its tracks
// named in track order, so that a test can name track n in the trace's own words (the element:
// the track's path in double quotes). The test writes the tracks' media itself. Header only,
// as traced_program.h.

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "testkit/temp_dir.h"

namespace testkit {

class ProgramFolder {
    TempDir dir_{"sorvinta-player"};  // first: `root` and `program` are made from it

  public:
    // `tracks`: the tracks' paths under the folder, in track order ("a/t1.wav", ...).
    explicit ProgramFolder(std::vector<std::string> tracks)
        : root(dir_.path()), tracks_(std::move(tracks)) {}

    // Copies the program file `from` into the folder as "sorvinta" (`program`); false if the
    // folder or the copy could not be made.
    bool copyProgram(const std::filesystem::path& from) {
        std::error_code ec;
        if (root.empty()) return false;
        std::filesystem::copy_file(from, root / "sorvinta", ec);
        return !ec;
    }

    // Track n's path (1 to the number of tracks), as the program forms it.
    QByteArray path(int n) const {
        return QByteArray::fromStdString(root.string()) + '/' +
               QByteArray::fromStdString(tracks_.at(std::size_t(n - 1)));
    }
    QByteArray element(int n) const { return '"' + path(n) + '"'; }
    // The track whose element `element` is; 0 for an element that is no track.
    int trackOf(const QByteArray& element) const {
        for (int n = 1; n <= int(tracks_.size()); ++n)
            if (this->element(n) == element) return n;
        return 0;
    }

    const std::filesystem::path root;  // the folder; empty if it could not be made
    const QString program = QString::fromStdString((root / "sorvinta").string());

  private:
    std::vector<std::string> tracks_;
};

}  // namespace testkit
