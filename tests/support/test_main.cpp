// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// GoogleTest's main for the test programs that need Qt's application object, one for the whole
// run: a QApplication over real widgets (offscreen unless the environment names a platform)
// when built with SORVINTA_TEST_WIDGETS, else a QCoreApplication (event loop, QProcess, timers
// without a display). Tests that need no Qt link GoogleTest's own gtest_main instead.

#include <gtest/gtest.h>

#ifdef SORVINTA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
#ifdef SORVINTA_TEST_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
