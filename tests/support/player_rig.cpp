// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "player_rig.h"

#include <QDir>
#include <QFile>

namespace sorvinta::testing {

namespace {

// Builds a temporary music folder, puts a player on top of it and lets a test drive that player by
// hand. The files are written first, then the player is created, and load() runs its start-up. The
// port knows a track by its quoted path while tests use its number, so element() and trackOf()
// translate between the two, and lastPlayed() and commands() use them to read the port's log.
void touch(const QByteArray& path, const QByteArray& bytes = {}) {
    QFile f(QFile::decodeName(path));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

}  // namespace

PlayerRig::PlayerRig(int tracks, std::optional<QByteArray> settings, const QByteArray& lastName,
                     SearchLimits searchLimits)
    : tracks(tracks) {
    folder = QFile::encodeName(dir.path());
    for (int i = 1; i <= tracks; ++i) {
        const QByteArray file = folder + '/' + rigTrackFile(i);
        const qsizetype slash = file.lastIndexOf('/');
        if (i % 1000 == 1) QDir().mkpath(QFile::decodeName(file.left(slash)));
        touch(i == tracks && !lastName.isEmpty() ? file.left(slash + 1) + lastName : file);
    }
    if (settings) touch(folder + "/muini.dat", *settings);
    player = std::make_unique<Player>(
        window, port, notices, folder, [this] { return random; }, searchLimits);
    player->setEndProgram([this] { ended = true; });
    player->setWarning([this](const QString& text) { warnings.append(text); });
}

void PlayerRig::load() {
    player->startUp();
    window.monitorTimer->stop();
}

void PlayerRig::finishAndTick() {
    port.finishPlaying();
    tick();
}

QByteArray PlayerRig::element(int track) const {
    return '"' + player->tracks.path(folder, track) + '"';
}

int PlayerRig::trackOf(const QByteArray& element) const {
    for (int n = 1; n <= player->tracks.count(); ++n)
        if (this->element(n) == element) return n;
    return 0;
}

int PlayerRig::lastPlayed() const {
    // Searches from the newest entry back, so an older "play " never hides a later one.
    for (qsizetype i = port.log.size() - 1; i >= 0; --i)
        if (port.log[i].startsWith("play ")) return trackOf(ScriptedPort::elementOf(port.log[i]));
    return 0;
}

std::vector<std::string> PlayerRig::commands(qsizetype from) const {
    std::vector<std::string> out;
    for (qsizetype i = from; i < port.log.size(); ++i) {
        const QByteArray& c = port.log[i];
        if (c.startsWith("status ")) continue;
        const int n = trackOf(ScriptedPort::elementOf(c));
        // Commands without a known track stay verbatim; `seek "<path of track 2>" to start`
        // becomes `seek #2 to start`.
        if (n == 0) {
            out.push_back(c.toStdString());
            continue;
        }
        std::string verb = c.left(c.indexOf(' ')).toStdString();
        out.push_back(verb + " #" + std::to_string(n) +
                      (c.endsWith(" to start") ? " to start" : ""));
    }
    return out;
}

QByteArray PlayerRig::settingsFile() const {
    QFile f(QFile::decodeName(folder + "/muini.dat"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

}  // namespace sorvinta::testing
