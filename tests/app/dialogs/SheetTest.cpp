/*
 * Shows sheets on the fixture's main window and checks when their completion block runs, which
 * window they attach to and how long they last. The first test uses a small controller that builds
 * its own sheet, the second uses the database cleaning sheet directly, and the third lets
 * notifications open and close that sheet through the main controller. The third test has to
 * register the controller for the notifications before it posts any.
 */
#include "app/dialogs/VTRLNibLoadingSheetController.h"
#include "app/dialogs/VTRLProgressSpinner.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/shell/dialogs/VTRLDaemonDatabaseCleaningSheetController.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "platform/bus/NotificationCenter.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A sheet of one button, standing for a nib of the tests.
class ButtonSheetController : public VTRLNibLoadingSheetController
{
public:
    QString nibName() const override { return QStringLiteral("ButtonSheet"); }

protected:
    // Builds the sheet in code and ignores the name it is given.
    QDialog* buildSheet(const QString&) override
    {
        // Created without a parent; the test expects the main window as its parent once it is
        // shown. The button is a child of the sheet and is deleted with it.
        auto* sheet = new QDialog;
        sheet->resize(300, 80);
        new QPushButton(QStringLiteral("OK"), sheet);
        return sheet;
    }
};

TEST(Sheet, TheBlockRunsOnceWithTheResultAndNeverAfterAPlainClose)
{
    DialogFixture fixture;
    enum class Close
    {
        Confirm,
        Cancel,
        Plain
    };
    const std::pair<Close, std::optional<int>> cases[] = {
        {Close::Confirm, 1}, {Close::Cancel, 0}, {Close::Plain, std::nullopt}};
    for (const auto& [how, expected] : cases) {
        ButtonSheetController controller;
        // Counts the calls, since a second call with the same code would not show in the result
        // alone.
        int runs = 0;
        std::optional<int> result;
        controller.beginSheetModalForWindow(fixture.mainWindow(), [&](int r) {
            ++runs;
            result = r;
        });
        ASSERT_TRUE(controller.sheet());
        EXPECT_TRUE(controller.sheet()->isVisible());
        EXPECT_EQ(controller.sheet()->windowModality(), Qt::WindowModal);
        EXPECT_EQ(controller.sheet()->parentWidget(), fixture.mainWindow());
        // Each way of closing is followed by a further confirm that must do nothing. If it still
        // counted after a cancel, the result would turn from 0 into 1 and the block would have run
        // twice.
        switch (how) {
        case Close::Confirm:
            controller.confirmSheet();
            controller.confirmSheet();
            break;
        case Close::Cancel:
            controller.cancelSheet();
            controller.confirmSheet();
            break;
        case Close::Plain:
            controller.closeSheet();
            controller.confirmSheet();
            break;
        }
        EXPECT_FALSE(controller.sheet()->isVisible());
        EXPECT_EQ(result, how == Close::Plain ? std::nullopt : expected);
        EXPECT_EQ(runs, how == Close::Plain ? 0 : 1);
    }
    // Without a nib name there is no sheet, and showing it does nothing.
    VTRLNibLoadingSheetController bare;
    bare.beginSheetModalForWindow(fixture.mainWindow());
    EXPECT_EQ(bare.sheet(), nullptr);
}

TEST(Sheet, TheDatabaseCleaningSheetGoesOnTheMainWindowWhenNoWindowIsActive)
{
    DialogFixture fixture;
    // The precondition of this test: with an active window, the choice of parent might be a
    // different one.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    VTRLDaemonDatabaseCleaningSheetController controller;
    // Passed as the window to attach to, yet the sheet is expected on the main window.
    QWidget other;
    controller.beginSheetModalForWindow(&other);
    QDialog* sheet = controller.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->objectName(), QStringLiteral("VTRLDaemonDatabaseCleaningSheet"));
    EXPECT_EQ(sheet->parentWidget(), fixture.mainWindow());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(controller.messageTextField()->text(),
              KitStrings::localizedString(QStringLiteral("_DATABASE_CLEANING_SHEET_MESSAGE_")));
    EXPECT_EQ(controller.progressIndicator()->size(), QSize(32, 32));
    EXPECT_TRUE(controller.progressIndicator()->isAnimating());
    // The step is noted first and then has to change by itself, which shows that the spinner is
    // really advancing and not just flagged as animating.
    const int step = controller.progressIndicator()->step();
    EXPECT_TRUE(waitUntil([&] { return controller.progressIndicator()->step() != step; }));
    EXPECT_TRUE(sheet->grab().save(shellReviewFolder() + QStringLiteral("/database-cleaning-sheet.png")));
    controller.closeSheet();
    EXPECT_FALSE(sheet->isVisible());
}

TEST(Sheet, TheMainControllerShowsOneCleaningSheetWhileTheDaemonCleans)
{
    DialogFixture fixture;
    VTRLMainAppController* controller = VTRLMainAppController::mainAppController();
    // The main controller is shared, so the registration is undone at the end of the test.
    controller->registerDaemonNotifications();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    const QString will = QString::fromLatin1(VTRLDaemonManager::kWillCleanDatabaseNotification);
    // Either notification has to end the sheet: cleaning finished, or the daemon stopped before it
    // could report that.
    for (const char* end :
         {VTRLDaemonManager::kDidCleanDatabaseNotification, VTRLDaemonManager::kDaemonDidStopNotification}) {
        SCOPED_TRACE(end);
        center.post(will);
        VTRLDaemonDatabaseCleaningSheetController* sheet = controller->databaseCleaningSheetController();
        ASSERT_TRUE(sheet);
        // A QPointer turns null if the sheet is deleted along with its controller, so the last
        // check of the loop can accept a deleted window as well as a hidden one.
        QPointer<QDialog> window = sheet->sheet();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->parentWidget(), fixture.mainWindow());
        // Under the bar: at the window's top here, where the fixture has no bar.
        EXPECT_EQ(window->y(), fixture.mainWindow()->geometry().top());
        // A second announcement must keep the same sheet, and a single end notification must then
        // be enough to remove it.
        center.post(will);
        EXPECT_EQ(controller->databaseCleaningSheetController(), sheet);
        center.post(QString::fromLatin1(end));
        EXPECT_EQ(controller->databaseCleaningSheetController(), nullptr);
        EXPECT_TRUE(!window || !window->isVisible());
    }
    controller->unregisterDaemonNotifications();
}

} // namespace
