// The main of the test programs that make widgets: an offscreen widget application around
// GoogleTest.
#include "tests/support/TestMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    return runAllTestsIn<QApplication>(argc, argv);
}
