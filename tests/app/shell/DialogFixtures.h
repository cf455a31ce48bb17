#pragma once

#include <QString>
#include <QWidget>

#include <memory>

// A shown main window of the shared main controller, 800 × 600 at (100, 100), and the
// application's own bundle as the main bundle (its string table), for the time of a test.
// The dialog test responder is reset at the end.
class DialogFixture
{
public:
    DialogFixture();
    ~DialogFixture();
    DialogFixture(const DialogFixture&) = delete;
    DialogFixture& operator=(const DialogFixture&) = delete;

    QWidget* mainWindow() const { return m_mainWindow.get(); }

private:
    std::unique_ptr<QWidget> m_mainWindow;
};

// Where the tests of the shell write their pictures for review.
QString shellReviewFolder();
