// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "playback/start_up_folder.h"

#include "library/file_replace.h"
#include "library/library_scan.h"

namespace sorvinta {

void readStartUpFolder(int folderFd, StartUpFolder* out) {
    if (folderFd < 0 || !out->top.readHandle(folderFd)) return;
    // A run killed while it replaced the settings or the list leaves a hidden temporary file;
    // none is being written now (the program runs once), so any there is a leftover.
    const auto ours = {"muini.dat", "list.csv"};
    for (qsizetype i = 0; i < out->top.fileCount(); ++i) {
        const QByteArrayView name = out->top.file(i);
        if (isReplaceLeftoverName(QByteArray::fromRawData(name.data(), name.size()), ours)) {
            removeReplaceLeftovers(folderFd, ours);
            break;
        }
    }
    // The scan's listings go on while "muini.dat" is read.
    out->subfolders = std::make_unique<FolderPrefetch>(folderFd, subfolderNames(out->top),
                                                       std::function<bool()>());
    // Present only as a file of exactly that name (letter case counts on any file system).
    out->settingsPresent = out->top.hasFile(kSettingsFileName);
    if (out->settingsPresent) out->settings = readSettingsFile(folderFd);
}

}  // namespace sorvinta
