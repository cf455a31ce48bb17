#pragma once

#include <QString>

#include "app/shell/VTRLMainWindow.h"

#include <memory>

// A shared main controller with a shown main window, 800 × 600 at (100, 100), and the
// application's own bundle as the main bundle (its string table), for the time of a test.
// The dialog test responder is reset and the controller destroyed at the end.
class DialogFixture
{
public:
    DialogFixture();
    ~DialogFixture();
    DialogFixture(const DialogFixture&) = delete;
    DialogFixture& operator=(const DialogFixture&) = delete;

    VTRLMainWindow* mainWindow() const { return m_mainWindow.get(); }

private:
    std::unique_ptr<VTRLMainWindow> m_mainWindow;
};

// Where the tests of the shell write their pictures for review.
QString shellReviewFolder();
