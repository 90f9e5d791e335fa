// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The environment a test of the real program starts it and its client tools in: the system's
// with the silent output (testkit::silentOutputEnvironment()), a runtime folder of the test's
// own (XDG_RUNTIME_DIR, the user's alone as a desktop session makes it, removed with the
// object), and, once the test has started one, the address of its private session bus.

#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include "testkit/traced_program.h"

namespace testsupport {

class ProgramEnvironment {
  public:
    ProgramEnvironment() {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", runtime.path());
    }
    // False if the runtime folder could not be made.
    bool valid() const { return runtime.isValid(); }
    // The program and the tools talk on the session bus at `address`.
    void useBusAt(const QString& address) { env.insert("DBUS_SESSION_BUS_ADDRESS", address); }

    QTemporaryDir runtime;
    QProcessEnvironment env = testkit::silentOutputEnvironment();
};

}  // namespace testsupport
