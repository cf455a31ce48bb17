#pragma once

#include "platform/proc/RuntimeFolder.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

// Runs every test inside an offscreen application of the given class (QGuiApplication,
// or QApplication for tests that make widgets).
template <typename Application> int runAllTestsIn(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::prepareRuntimeFolder();
    testing::InitGoogleTest(&argc, argv);
    Application app(argc, argv);
    return RUN_ALL_TESTS();
}
