/*
 * Stands in for a sound device: each command is logged, then answered from a table of open
 * elements and their modes, which open fills, close empties and finishPlaying changes without a
 * command.
 */
#include "scripted_port.h"

#include <sys/stat.h>

namespace sorvinta::testing {

// Spans the first to the last quote, both kept, so a quote inside the path survives; with fewer
// than two quotes the result is empty.
QByteArray ScriptedPort::elementOf(const QByteArray& command) {
    const qsizetype first = command.indexOf('"');
    const qsizetype last = command.lastIndexOf('"');
    if (first < 0 || last <= first) return {};
    return command.mid(first, last - first + 1);
}

MciAnswer ScriptedPort::send(const QByteArray& command) {
    log.append(command);
    const QByteArray verb = command.left(command.indexOf(' ')).toLower();
    const QByteArray element = elementOf(command);
    if (verb == "open") {
        // The broken list and stat take the bare path, while modes is keyed with the quotes.
        const QByteArray path = element.mid(1, element.size() - 2);
        struct stat st;
        if (element.isEmpty() || modes.contains(element) || broken.contains(path) ||
            stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return {5, {}};
        modes[element] = "stopped";
        return {};
    }
    // An empty element also ends here with code 3, since open never stores one.
    if (!modes.contains(element)) return {3, {}};
    if (verb == "status" && command.endsWith(" length")) return {0, lengths.value(element, "0")};
    if (verb == "status" && command.endsWith(" position"))
        return {0, positions.value(element, "0")};
    if (verb == "status") return {0, modes[element]};
    if (verb == "play") modes[element] = "playing";
    if (verb == "pause") modes[element] = "paused";
    if (verb == "stop" || verb == "seek") modes[element] = "stopped";
    if (verb == "close") modes.remove(element);
    return {};
}

// Paused elements stay paused.
void ScriptedPort::finishPlaying() {
    for (auto it = modes.begin(); it != modes.end(); ++it)
        if (it.value() == "playing") it.value() = "stopped";
}

}  // namespace sorvinta::testing
