/*
 * Checks the progress dialog's two bar modes and its updates from a worker thread, then the result
 * dialog's title layout and close button. The progress tests look at the dialog from a responder
 * that runs during the modal call and closes it, and compare the copied values afterwards. The
 * result dialog is measured before it is shown, since its layout has to follow the title at once,
 * and is run modally only to press its button.
 */
#include "app/dialogs/VTRLDialogWindow.h"
#include "app/dialogs/VTRLProgressDialog.h"
#include "app/dialogs/VTRLResultDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "platform/proc/MainQueue.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/support/WaitUntil.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QtMath>

#include <gtest/gtest.h>

namespace {

TEST(ProgressDialog, AnIndeterminateBarIsBusyFromTheStartWithoutAnInfoLine)
{
    DialogFixture fixture;
    struct Shown
    {
        int height = 0;
        bool infoVisible = false;
        bool busy = false;
        // The space between the bar's lower edge and the bottom of the content.
        int barBottomDistance = 0;
    };
    auto show = [&](bool indeterminate, const QString& picture) {
        Shown shown;
        VTRLDialog::setTestResponder([&](VTRLDialog& d) {
            auto& dialog = static_cast<VTRLProgressDialog&>(d);
            shown.height = dialog.contentView()->height();
            shown.infoVisible = dialog.infoLabel()->isVisible();
            // A QProgressBar whose minimum and maximum are both 0 shows Qt's busy animation
            // instead of a value.
            shown.busy =
                dialog.progressIndicator()->minimum() == 0 && dialog.progressIndicator()->maximum() == 0;
            shown.barBottomDistance =
                dialog.contentView()->height() - dialog.progressIndicator()->geometry().bottom() - 1;
            EXPECT_TRUE(dialog.dialogWindow()->grab().save(shellReviewFolder() + QLatin1Char('/') + picture));
            dialog.close();
        });
        auto dialog = VTRLProgressDialog::dialog();
        dialog->setTitle(QStringLiteral("Moving 12 items to the Trash"));
        // Both runs set the info text and the value, so a hidden info line must come from the
        // indeterminate mode and not from a missing text.
        dialog->setInfo(QStringLiteral("Preferences.plist"));
        dialog->setValue(40);
        dialog->setIndeterminate(indeterminate);
        dialog->beginModalForWindow(nullptr);
        return shown;
    };
    const Shown determinate = show(false, QStringLiteral("progress-dialog-determinate.png"));
    const Shown busy = show(true, QStringLiteral("progress-dialog-indeterminate.png"));
    EXPECT_TRUE(determinate.infoVisible);
    EXPECT_FALSE(determinate.busy);
    EXPECT_FALSE(busy.infoVisible);
    EXPECT_TRUE(busy.busy);
    // Without the info line the dialog loses exactly the space under the bar. If the determinate
    // dialog is 120 high with 40 below its bar, the busy one has to be 80 high.
    EXPECT_EQ(determinate.height - busy.height, determinate.barBottomDistance);
    EXPECT_GT(determinate.barBottomDistance, 0);
}

TEST(ProgressDialog, ValueAndInfoSetFromAWorkerThroughTheMainQueueShow)
{
    DialogFixture fixture;
    QString shownInfo;
    int shownValue = -1;
    VTRLDialog::setTestResponder([&](VTRLDialog& d) {
        auto& dialog = static_cast<VTRLProgressDialog&>(d);
        // The closures hold the dialog weakly, so a block that is still queued neither keeps it
        // alive nor touches it once it is gone.
        std::weak_ptr<VTRLDialog> weak = dialog.weak_from_this();
        // The worker only queues the block; the widgets are changed on the main thread, as Qt
        // requires.
        EXPECT_TRUE(runOffMainThread([weak] {
            platform::MainQueue::async([weak] {
                if (auto held = std::static_pointer_cast<VTRLProgressDialog>(weak.lock())) {
                    held->setInfo(QStringLiteral("Caches"));
                    held->setValue(3);
                }
            });
        }));
        // Both setters run in one block, info first, so the wait on the info is enough for the
        // value as well.
        EXPECT_TRUE(waitUntil([&] { return dialog.info() == QLatin1String("Caches"); }));
        shownInfo = dialog.infoLabel()->text();
        shownValue = dialog.progressIndicator()->value();
        dialog.close();
    });
    auto dialog = VTRLProgressDialog::dialog();
    dialog->setTitle(QStringLiteral("Removing"));
    // Makes the value 3 mean three quarters, whatever range the bar itself uses.
    dialog->setMaxValue(4);
    dialog->beginModalForWindow(nullptr);
    EXPECT_EQ(shownInfo, QStringLiteral("Caches"));
    // Three quarters of the bar.
    EXPECT_EQ(shownValue, dialog->progressIndicator()->maximum() * 3 / 4);
}

TEST(ResultDialog, TheTitleFitsAtOnceAndCloseCloses)
{
    DialogFixture fixture;
    auto dialog = VTRLResultDialog::dialog();
    EXPECT_EQ(dialog->confirmButton()->text(), KitStrings::localizedString(QStringLiteral("_CLOSE_")));
    // QRect::right() is the last column inside the rectangle, so adding 1 gives the edge; the
    // button sits flush with the content's right side.
    EXPECT_EQ(dialog->confirmButton()->geometry().right() + 1, dialog->contentView()->width());
    EXPECT_EQ(dialog->contentView()->size(), QSize(520, 360));

    const QString longTitle = QStringLiteral("The check of the start-up volume found problems ").repeated(3);
    dialog->setTitle(longTitle);
    // Measures the wrapped title at the full content width of 520. The height of 10000 is just
    // ample room, so it does not limit the result.
    const qreal expected = QFontMetricsF(dialog->titleLabel()->font())
                               .boundingRect(QRectF(0, 0, 520, 10000),
                                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, longTitle)
                               .height();
    EXPECT_EQ(dialog->titleLabel()->height(), qCeil(expected));
    // The title takes up 24 of the initial 360, and the content grows by whatever the title needs
    // beyond that. A title measured at 57.2 is rounded up to 58, which gives 360 - 24 + 58 = 394.
    EXPECT_EQ(dialog->contentView()->height(), 360 - 24 + qCeil(expected));
    EXPECT_EQ(dialog->titleLabel()->y(), 0);
    // The text keeps its place below the title.
    EXPECT_GT(dialog->resultTextView()->y(), dialog->titleLabel()->geometry().bottom());

    dialog->setResult(QStringLiteral("Checking file system\nChecking extents overflow file.\n").repeated(20));
    bool closedByButton = false;
    VTRLDialog::setTestResponder([&](VTRLDialog& d) {
        auto& shown = static_cast<VTRLResultDialog&>(d);
        EXPECT_TRUE(
            shown.dialogWindow()->grab().save(shellReviewFolder() + QStringLiteral("/result-dialog.png")));
        shown.confirmButton()->click();
        // Read straight after the click, so the dialog has to count as closed without any waiting.
        closedByButton = !shown.isOpen();
    });
    dialog->beginModalForWindow(nullptr);
    EXPECT_TRUE(closedByButton);
    // The text has to survive showing and closing unchanged.
    EXPECT_EQ(dialog->result(),
              QStringLiteral("Checking file system\nChecking extents overflow file.\n").repeated(20));
}

} // namespace
