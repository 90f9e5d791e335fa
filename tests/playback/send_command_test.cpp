// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// sendCommand's trace: one line per command on standard error, the command's own bytes, and the
// reply where one was asked for.

#include "playback/send_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <QTemporaryFile>
#include <chrono>
#include <cstdio>

#include "playback/device_port.h"
#include "scripted_port.h"
#include "testkit/manual_output.h"

namespace sorvinta {
namespace {

// Runs `body` with standard error sent to a file, and returns what was written.
template <typename Body>
QByteArray capturedStderr(Body body) {
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}

TEST(SendCommandTrace, WritesEachCommandAsSentAndTheReplyWhereAsked) {
    testing::ScriptedPort port;
    QTemporaryFile track;
    ASSERT_TRUE(track.open());
    const QByteArray element = '"' + QFile::encodeName(track.fileName()) + '"';
    // A path that is not UTF-8 and holds a quote: the trace keeps its bytes.
    const QByteArray odd = "\"/tmp/no such dir/a\xff\"b.mp3\"";
    auto sendAll = [&] {
        sendCommand(port, "Open " + element, false);
        sendCommand(port, "status " + element + " mode", true);
        sendCommand(port, "play " + odd, true);
        sendCommand(port, "status  mode", true);
        sendCommand(port, "close " + element, true);
    };

    EXPECT_EQ(capturedStderr(sendAll), QByteArray()) << "the trace is off by default";

    QLoggingCategory::setFilterRules(QStringLiteral("sorvinta.mci.debug=true"));
    const QByteArray trace = capturedStderr(sendAll);
    QLoggingCategory::setFilterRules(QString());

    EXPECT_EQ(trace.toStdString(),
              ("sorvinta.mci: Open " + element + "\n" + "sorvinta.mci: status " + element +
               " mode => stopped\n" + "sorvinta.mci: play " + odd + " => error 3: not open\n" +
               "sorvinta.mci: status  mode => error 2: bad syntax: no element\n" +
               "sorvinta.mci: close " + element + " => \n")
                  .toStdString());
}

// The real sound layer's reason for a failure reaches the trace.
TEST(SendCommandTrace, ShowsWhyTheDeviceRefusedACommand) {
    QTemporaryFile empty;
    ASSERT_TRUE(empty.open());
    const QByteArray element = '"' + QFile::encodeName(empty.fileName()) + '"';
    sound::DeviceOptions options;
    options.openWait = std::chrono::minutes(2);  // the refusal comes with "Open" itself
    options.makeOutput = [] { return std::make_unique<sound::ManualOutput>(); };
    DevicePort port(std::move(options));

    QLoggingCategory::setFilterRules(QStringLiteral("sorvinta.mci.debug=true"));
    const QByteArray trace = capturedStderr([&] { sendCommand(port, "Open " + element, false); });
    QLoggingCategory::setFilterRules(QString());

    EXPECT_EQ(
        trace.toStdString(),
        ("sorvinta.mci: Open " + element + " => error 5: cannot open: empty file\n").toStdString());
}

}  // namespace
}  // namespace sorvinta
