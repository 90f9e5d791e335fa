// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "scripted_port.h"

#include <sys/stat.h>

namespace sorvinta::testing {

// Imitates a sound device in memory: send() logs a command, takes its verb and quoted element, and
// answers from the state kept per element. An open adds the element to `modes`, later commands
// need it there, and close removes it. finishPlaying() stands in for the passing of time, as no
// sound ever ends by itself.
QByteArray ScriptedPort::elementOf(const QByteArray& command) {
    const qsizetype first = command.indexOf('"');
    const qsizetype last = command.lastIndexOf('"');
    // A single quote mark makes both positions equal and counts as no element.
    if (first < 0 || last <= first) return {};
    return command.mid(first, last - first + 1);
}

SoundAnswer ScriptedPort::send(const QByteArray& command) {
    log.append(command);
    const QByteArray verb = command.left(command.indexOf(' ')).toLower();
    const QByteArray element = elementOf(command);
    if (element.isEmpty()) return {2, {}, "bad syntax: no element"};
    if (verb == "open") {
        const QByteArray path = element.mid(1, element.size() - 2);
        struct stat st;
        if (modes.contains(element)) return {4, {}, "already open"};
        if (broken.contains(path) || stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return {5, {}, "cannot open"};
        modes[element] = "stopped";
        return {};
    }
    if (!modes.contains(element)) return {3, {}, "not open"};
    QByteArray& mode = modes[element];
    if (verb == "status" && command.endsWith(" length"))
        return {0, lengths.value(element, "0"), {}};
    if (verb == "status" && command.endsWith(" position"))
        return {0, positions.value(element, "0"), {}};
    if (verb == "status") return {0, mode, {}};
    if (verb == "play" && !ended.contains(element)) mode = "playing";
    if (verb == "pause" && mode == "playing") mode = "paused";
    if (verb == "stop") mode = "stopped";
    if (verb == "seek") {
        mode = "stopped";
        ended.remove(element);
    }
    if (verb == "close") {
        modes.remove(element);
        ended.remove(element);
    }
    return {};
}

void ScriptedPort::finishPlaying() {
    for (auto it = modes.begin(); it != modes.end(); ++it)
        if (it.value() == "playing") {
            it.value() = "stopped";
            ended.insert(it.key());
        }
}

}  // namespace sorvinta::testing
