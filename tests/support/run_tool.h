// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Runs a helper tool of a test of the real program (xdotool, wm-close, playerctl...) to its
// end. Called from the test's own thread; it blocks for at most `waitMs`.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "testkit/traced_program.h"

namespace testsupport {

// The tool's standard output, trimmed; what it wrote so far if it did not end within `waitMs`
// (it is then killed with the QProcess).
inline QByteArray run(const QString& program, const QStringList& args,
                      int waitMs = testkit::kProgramWaitMs) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(waitMs);
    return p.readAllStandardOutput().trimmed();
}

}  // namespace testsupport
