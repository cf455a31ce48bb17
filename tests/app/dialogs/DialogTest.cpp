/*
 * Exercises a dialog's life from show to release: its panel's layout, the window it is centred on,
 * the modal run, the fade after a close and the late report that it did close. A show blocks, so
 * each test that shows a dialog first sets a responder, which inspects the open dialog from inside
 * the run and closes it. What follows the run is awaited through the event loop, with weak
 * pointers showing when a dialog has let itself go. The last test grabs real dialogs and checks
 * their pixels.
 */
#include "app/dialogs/VTRLDialog.h"
#include "app/dialogs/VTRLDialogView.h"
#include "app/dialogs/VTRLDialogWindow.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/dialogs/VTRLOpenDialogCount.h"
#include "app/shell/dialogs/VTRLPaneSelectionDialog.h"
#include "platform/widgets/DisplayCheck.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A dialog around a plain content of a given size that counts its reports.
class SizedDialog : public VTRLDialog
{
public:
    // Instances come from the base class's make, which reaches the protected constructor through
    // the friend declaration below.
    static std::shared_ptr<SizedDialog> dialog() { return make<SizedDialog>(); }
    // The content may already have been deleted along with a window that held it; the QPointer is
    // then null and the delete does nothing.
    ~SizedDialog() override { delete m_content.data(); }
    QWidget* contentView() const override { return m_content; }

    int didCloseCount = 0;
    QElapsedTimer sinceClose;
    // Where the report is also written, for a test whose dialog is gone by then.
    std::shared_ptr<qint64> msFromCloseToReport = std::make_shared<qint64>(-1);

protected:
    friend class VTRLDialog;
    SizedDialog() { m_content->resize(200, 100); }
    void dialogDidClose() override
    {
        ++didCloseCount;
        // The timer is valid only once a test has started it, so in the other tests the shared
        // value stays at -1, which means no report was timed.
        if (sinceClose.isValid())
            *msFromCloseToReport = sinceClose.elapsed();
    }

private:
    QPointer<QWidget> m_content = new QWidget;
};

// The panel's centre on the screen.
QPoint panelCentre(const VTRLDialog& dialog)
{
    // Measures the panel and not the window, because the window may be larger than the panel by a
    // margin for the shadow.
    const QWidget* panel = dialog.dialogView();
    return panel->mapToGlobal(panel->rect().center());
}

TEST(DialogView, ThePanelFramesItsContentAndTheIcon)
{
    struct Case
    {
        QSize content;
        bool icon;
        QSize panel;
        QPoint contentOrigin;
        int iconSide;
    };
    // Margins and the gap beside the icon are 20 each. Without an icon, 200 by 100 becomes 240 by
    // 140. With one, the width is 20 + 100 + 20 + 200 + 20 = 360 and the content starts at 140.
    // Content 300 high gets an icon of 128, not 300, so the width is 388 and the content starts at
    // 168.
    const Case cases[] = {
        {{200, 100}, false, {240, 140}, {20, 20}, 0},
        {{200, 100}, true, {360, 140}, {140, 20}, 100},
        {{200, 300}, true, {388, 340}, {168, 20}, 128},
    };
    for (const Case& c : cases) {
        auto* content = new QWidget;
        content->resize(c.content);
        VTRLDialogView view(content, c.icon);
        EXPECT_EQ(view.size(), c.panel) << c.content.height() << c.icon;
        EXPECT_EQ(content->pos(), c.contentOrigin);
        EXPECT_EQ(content->size(), c.content);
        if (c.icon) {
            EXPECT_EQ(view.appIconRect(), QRectF(20, 20, c.iconSide, c.iconSide));
        }
    }
    // Without content the panel is its margins alone.
    EXPECT_EQ(VTRLDialogView(nullptr, false).size(), QSize(40, 40));
}

TEST(Dialog, RunsModallyCentredOnTheMainWindowFollowsItAndReportsAfterTheFade)
{
    DialogFixture fixture;
    // Weak, so that watching the dialog does not keep it alive.
    std::weak_ptr<SizedDialog> alive;
    std::shared_ptr<qint64> report;
    bool answered = false;
    QSignalSpy droppedToZero(VTRLOpenDialogCount::shared(), &VTRLOpenDialogCount::droppedToZero);
    VTRLDialog::setTestResponder([&](VTRLDialog& d) {
        // The cast holds because this test shows no other kind of dialog.
        auto& dialog = static_cast<SizedDialog&>(d);
        answered = true;
        EXPECT_TRUE(dialog.isOpen());
        EXPECT_EQ(VTRLDialog::openDialogCount(), 1);
        EXPECT_TRUE(dialog.dialogWindow()->isVisible());
        EXPECT_EQ(dialog.dialogWindow()->parentWidget(), fixture.mainWindow());
        const QPoint mainCentre = fixture.mainWindow()->geometry().center();
        // Two pixels of slack absorb the rounding of integer centres when a width or height is
        // even.
        EXPECT_LE((panelCentre(dialog) - mainCentre).manhattanLength(), 2);

        // A second show while open does nothing (and returns).
        dialog.beginModalForWindow(nullptr);

        // The dialog may follow only once events have been served, hence the wait instead of a
        // direct comparison.
        fixture.mainWindow()->move(300, 200);
        EXPECT_TRUE(waitUntil([&] {
            return (panelCentre(dialog) - fixture.mainWindow()->geometry().center()).manhattanLength() <= 2;
        }));
        dialog.sinceClose.start();
        dialog.close();
        // The second close must have no effect of its own: the count is expected to drop to zero
        // just once.
        dialog.close();
    });
    {
        auto dialog = SizedDialog::dialog();
        alive = dialog;
        // Shares ownership of the time value, so it can still be read after the dialog is
        // destroyed.
        report = dialog->msFromCloseToReport;
        dialog->beginModalForWindow(nullptr);
        // The run has ended; the report waits for the fade.
        EXPECT_TRUE(answered);
        // Closed and counted out already, though the report is still to come: the open count
        // follows the end of the run, not the end of the fade.
        EXPECT_FALSE(dialog->isOpen());
        EXPECT_EQ(dialog->didCloseCount, 0);
        EXPECT_EQ(VTRLDialog::openDialogCount(), 0);
        EXPECT_EQ(droppedToZero.count(), 1);
    }
    // The caller has let go; the dialog lives on through its fade.
    ASSERT_FALSE(alive.expired());
    // It reports after the fade, then lets itself go.
    ASSERT_TRUE(waitUntil([&] { return *report >= 0; }));
    // The 20 ms of tolerance allow for timers that fire slightly early.
    EXPECT_GE(*report, VTRLDialog::kFadeDurationMs - 20);
    EXPECT_TRUE(waitUntil([&] { return alive.expired(); }));
}

// The early close is remembered: the later show neither creates a window nor reaches the
// responder, and the one report arrives through the event loop. The test keeps its own pointer to
// the dialog, so the counter stays readable throughout.
TEST(Dialog, ACloseBeforeTheFirstShowMakesTheShowReturnAtOnceAndReportsOnce)
{
    DialogFixture fixture;
    int responded = 0;
    VTRLDialog::setTestResponder([&](VTRLDialog& dialog) {
        ++responded;
        dialog.close();
    });
    auto dialog = SizedDialog::dialog();
    dialog->close();
    dialog->beginModalForWindow(nullptr);
    EXPECT_EQ(responded, 0);
    EXPECT_EQ(dialog->dialogWindow(), nullptr);
    EXPECT_EQ(VTRLDialog::openDialogCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return dialog->didCloseCount == 1; }));

    // Later closes and shows change nothing.
    dialog->close();
    dialog->beginModalForWindow(nullptr);
    // Gives a wrongly queued second report the chance to arrive before the count is checked again.
    EXPECT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(dialog->didCloseCount, 1);
    EXPECT_EQ(responded, 0);
    EXPECT_EQ(dialog->dialogWindow(), nullptr);
}

TEST(Dialog, AFadeCutShortByItsWindowGoingStillReportsAndLetsGo)
{
    DialogFixture fixture;
    // Held by pointer so that the test can destroy it in the middle of the fade.
    auto parent = std::make_unique<QWidget>();
    parent->setGeometry(200, 200, 400, 300);
    parent->show();
    VTRLDialog::setTestResponder([](VTRLDialog& dialog) { dialog.close(); });
    std::weak_ptr<SizedDialog> alive;
    int reports = 0;
    {
        auto dialog = SizedDialog::dialog();
        alive = dialog;
        dialog->beginModalForWindow(parent.get());
        // Copied while the dialog is certain to exist; it shows that the run returned before any
        // report.
        reports = dialog->didCloseCount;
    }
    EXPECT_EQ(reports, 0);
    // Destroying a QWidget destroys its children, so the dialog's window goes too and its fade
    // cannot run to its end. The dialog must still drop its hold on itself, or the wait below
    // times out.
    parent.reset();
    EXPECT_TRUE(waitUntil([&] { return alive.expired(); }));
}

TEST(Dialog, AGivenWindowIsTheParent)
{
    DialogFixture fixture;
    QWidget other;
    // Placed away from the fixture's main window, so the centre check can tell which of the two
    // the dialog used.
    other.setGeometry(500, 400, 300, 200);
    other.show();
    VTRLDialog::setTestResponder([&](VTRLDialog& dialog) {
        EXPECT_EQ(dialog.dialogWindow()->parentWidget(), &other);
        EXPECT_LE((panelCentre(dialog) - other.geometry().center()).manhattanLength(), 2);
        dialog.close();
    });
    auto dialog = SizedDialog::dialog();
    dialog->beginModalForWindow(&other);
    // Waits out the fade while the parent window, a local, still exists.
    ASSERT_TRUE(waitUntil([&] { return dialog->didCloseCount == 1; }));
}

} // namespace

// Where the screen does not composite translucent windows (offscreen here, as on a plain X
// server) the clear margin for the shadow would show as a black band: the window is the
// opaque panel alone, its edges, the band's width inside them and its corners in the
// panel's colours. The delete confirmation and the routing question are the dialogs most
// often seen.
TEST(Dialog, WithoutACompositingScreenNoBlackBandSurroundsThePanel)
{
    DialogFixture fixture;
    // A precondition: with compositing, a translucent margin around the panel would be legitimate
    // and the checks below would not apply.
    ASSERT_FALSE(platform::widgets::screenCompositesTranslucentWindows());
    struct Case
    {
        const char* name;
        // Each function blocks in its modal show until the responder has taken the picture and
        // closed the dialog.
        std::function<void()> show;
    };
    const Case cases[] = {
        {"delete-confirmation",
         [] {
             auto dialog = VTRLMessageDialog::dialog();
             dialog->setTitle(QStringLiteral("Move the selected items to the Trash?"));
             dialog->setMessage(QStringLiteral("The selected items will be moved to the Trash."));
             dialog->beginModalForWindow(nullptr);
         }},
        {"routing",
         [] {
             auto applications = std::make_shared<VTRLPaneDescription>();
             applications->setTitle(QStringLiteral("Applications"));
             applications->setSelectionDialogTitle(QStringLiteral("Uninstall the Application"));
             applications->setSelectionDialogDescription(
                 QStringLiteral("Remove the application with every file that belongs to it."));
             applications->setIconName(QStringLiteral("ApplicationsPaneIcon.svg"));
             auto languages = std::make_shared<VTRLPaneDescription>();
             languages->setTitle(QStringLiteral("Languages"));
             languages->setSelectionDialogTitle(QStringLiteral("Remove Languages"));
             languages->setSelectionDialogDescription(
                 QStringLiteral("Remove the translations you never use."));
             languages->setIconName(QStringLiteral("LanguagesPane.svg"));
             auto dialog = VTRLPaneSelectionDialog::dialog();
             dialog->setPaneDescriptions({applications, languages});
             dialog->beginModalForWindow(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image;
        QSize window;
        QSize panel;
        VTRLDialog::setTestResponder([&](VTRLDialog& dialog) {
            // The picture and both sizes are taken before the close, while the window is still
            // shown in full.
            image = dialog.dialogWindow()->grab().toImage();
            window = dialog.dialogWindow()->size();
            panel = dialog.dialogWindow()->panel()->size();
            dialog.close();
        });
        c.show();
        // The responder refers to this iteration's locals, so it is removed before they go out of
        // scope.
        VTRLDialog::setTestResponder({});
        ASSERT_FALSE(image.isNull());
        // Keeps the picture for people to look at; the result of saving is not checked, so a
        // failed save does not fail the test.
        image.save(shellReviewFolder() + QStringLiteral("/dialog-window-%1.png").arg(c.name));
        EXPECT_EQ(window, panel);
        // Points are in logical coordinates but the grabbed image is in device pixels. At a ratio
        // of 2, point (10, 0) reads pixel (20, 0).
        const double ratio = image.devicePixelRatio();
        const int width = window.width();
        const int height = window.height();
        // Four corners, then four edge middles at each of three insets, make 16 points. The far
        // sides subtract one because the last pixel of a width w is w - 1.
        QList<QPoint> points = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
        // The middle of each edge, at the edge and across the band a shadow margin would take.
        for (const int inset :
             {0, VTRLDialogWindow::kShadowMargin / 2, VTRLDialogWindow::kShadowMargin - 1}) {
            points += {{width / 2, inset},
                       {width / 2, height - 1 - inset},
                       {inset, height / 2},
                       {width - 1 - inset, height / 2}};
        }
        for (const QPoint& point : points) {
            const QColor colour = image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
            // Two separate failures are caught: a pixel left see-through, and an opaque one that
            // is too dark. Black has lightness 0 on a scale to 255, so the bound of 96 rejects a
            // band while leaving room for the panel's own shades.
            EXPECT_EQ(colour.alpha(), 255) << point.x() << "," << point.y();
            EXPECT_GT(colour.lightness(), 96)
                << point.x() << "," << point.y() << " " << colour.name().toStdString();
        }
    }
}
