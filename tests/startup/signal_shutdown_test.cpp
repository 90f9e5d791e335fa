// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The signals that end the program (SIGTERM, SIGINT, SIGHUP) run its shutdown once, from the
// event loop and only once start-up has returned; a signal ignored at the start stays ignored.

#include "startup/signal_shutdown.h"

#include <gtest/gtest.h>

#include <QTest>
#include <csignal>
#include <functional>

namespace sorvinta::testing {
namespace {

// Runs the event loop until `done` or a few seconds have passed.
bool processUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) QTest::qWait(10);
    return done();
}

TEST(SignalShutdown, EachSignalRunsTheShutdownOnceStartUpHasReturned) {
    for (int signal : SignalShutdown::kSignals) {
        SCOPED_TRACE(signal);
        int runs = 0;
        {
            SignalShutdown shutdown([&runs] { ++runs; });
            EXPECT_TRUE(shutdown.handles(signal));
            // During start-up the signal is only noted, even while events are served.
            ASSERT_EQ(::raise(signal), 0);
            QTest::qWait(100);
            EXPECT_EQ(runs, 0);
            shutdown.startUpDone();
            EXPECT_EQ(runs, 0);  // not inside start-up's last step: from the event loop
            EXPECT_TRUE(processUntil([&runs] { return runs > 0; }));
            // A second signal while or after shutting down changes nothing.
            ASSERT_EQ(::raise(signal), 0);
            QTest::qWait(100);
            EXPECT_EQ(runs, 1);
        }
        // The handler stays until the process exits: a signal during the teardown is only
        // noted, and the process is still here to say so.
        EXPECT_TRUE(SignalShutdown([] {}).handles(signal));
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_TRUE(endingSignalCaught());
    }
    // After start-up the shutdown runs at the first signal.
    int runs = 0;
    SignalShutdown shutdown([&runs] { ++runs; });
    shutdown.startUpDone();
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(processUntil([&runs] { return runs > 0; }));
}

TEST(SignalShutdown, ASignalIgnoredAtStartStaysIgnored) {
    std::signal(SIGHUP, SIG_IGN);
    int runs = 0;
    {
        SignalShutdown shutdown([&runs] { ++runs; });
        shutdown.startUpDone();
        EXPECT_FALSE(shutdown.handles(SIGHUP));
        EXPECT_TRUE(shutdown.handles(SIGTERM));
        ASSERT_EQ(::raise(SIGHUP), 0);
        QTest::qWait(100);
        EXPECT_EQ(runs, 0);
    }
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    std::signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace sorvinta::testing
