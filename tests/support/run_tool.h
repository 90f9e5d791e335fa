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

// The tool's standard output, trimmed; `env` is its whole environment. A tool that has not
// ended within `waitMs` is killed, and what it wrote until then is returned.
inline QByteArray run(const QString& program, const QStringList& args,
                      const QProcessEnvironment& env, int waitMs = testkit::kProgramWaitMs) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(waitMs)) p.kill();
    p.waitForFinished();
    return p.readAllStandardOutput().trimmed();
}

// The same in the test's own environment.
inline QByteArray run(const QString& program, const QStringList& args,
                      int waitMs = testkit::kProgramWaitMs) {
    return run(program, args, QProcessEnvironment::systemEnvironment(), waitMs);
}

}  // namespace testsupport
