#pragma once

#include "tests/support/TestHome.h"

#include "platform/proc/RuntimeFolder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

// Runs every test inside an offscreen application of the given class (QGuiApplication,
// or QApplication for tests that make widgets).
template <typename Application> int runAllTestsIn(int argc, char** argv)
{
    // An elevation's marker inherited from however the tests were started (sudo) would make
    // every root program they run ignore the fixtures; a test that means one sets it.
    for (const char* marker : {"PKEXEC_UID", "SUDO_UID", "DOAS_USER"})
        qunsetenv(marker);
    // A home of this process's own, from the first thing the program does until after the
    // application is gone.
    const TestHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::prepareRuntimeFolder();
    testing::InitGoogleTest(&argc, argv);
    Application app(argc, argv);
    const int status = RUN_ALL_TESTS();
    // What the tests left posted runs while the application is whole: destroyed unrun, under
    // Qt's lock of posted events, a posted call holding the last reference to a closed
    // dialog would free its window there, and the window's destruction waits on that lock.
    QCoreApplication::sendPostedEvents();
    return status;
}
