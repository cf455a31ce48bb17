// The main of every test program but those with widgets: an offscreen GUI application
// around GoogleTest.
#include "tests/support/TestMain.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    return runAllTestsIn<QGuiApplication>(argc, argv);
}
