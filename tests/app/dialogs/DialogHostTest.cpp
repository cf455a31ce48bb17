/*
 * Checks which window dialogs and sheets belong to without a host, with one installed, and after
 * that host is gone. The steps share one static slot, the installed host, so their order matters:
 * the slot must start empty, is filled inside an inner scope, and must be empty again after it.
 * Dialogs open through a helper whose test responder reads the parent and then closes the dialog,
 * which lets the modal show return.
 */
#include "app/dialogs/VTRLDialog.h"
#include "app/dialogs/VTRLDialogHost.h"
#include "app/dialogs/VTRLDialogWindow.h"
#include "app/dialogs/VTRLNibLoadingSheetController.h"
#include "tests/support/WaitUntil.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A host over a plain window that records the sheets it places.
class RecordingHost : public VTRLDialogHost
{
public:
    RecordingHost() { window.setGeometry(100, 100, 600, 400); }
    QWidget* dialogParentWindow() const override { return const_cast<QWidget*>(&window); }
    void positionSheet(QWidget* sheet) const override
    {
        // The list is mutable because placing a sheet is a const call on the host.
        placed << sheet;
        sheet->move(window.geometry().left() + 10, window.geometry().top() + 70);
    }

    QWidget window;
    mutable QList<QWidget*> placed;
};

class PlainSheetController : public VTRLNibLoadingSheetController
{
public:
    QString nibName() const override { return QStringLiteral("PlainSheet"); }

protected:
    QDialog* buildSheet(const QString&) override
    {
        auto* sheet = new QDialog;
        sheet->resize(200, 80);
        return sheet;
    }
};

// Opens a dialog for no window; answers the parent its window had, once the dialog has
// closed and let go of itself.
QWidget* parentOfADialogOpenedForNoWindow()
{
    QPointer<QWidget> parent;
    // Tells a dialog without a parent from a responder that never ran; both would leave the
    // pointer null.
    bool answered = false;
    VTRLDialog::setTestResponder([&](VTRLDialog& dialog) {
        parent = dialog.dialogWindow()->parentWidget();
        answered = true;
        dialog.close();
    });
    std::weak_ptr<VTRLDialog> gone;
    {
        auto dialog = VTRLDialog::dialog();
        gone = dialog;
        dialog->beginModalForWindow(nullptr);
    }
    // The responder captures locals by reference, so it must be cleared before this function
    // returns.
    VTRLDialog::setTestResponder({});
    EXPECT_TRUE(answered);
    EXPECT_TRUE(waitUntil([&] { return gone.expired(); }));
    return parent;
}

} // namespace

TEST(DialogHost, DialogsForNoWindowSitOverTheInstalledHostsWindowAndSheetsArePlacedByIt)
{
    ASSERT_EQ(VTRLDialogHost::installed(), nullptr);
    EXPECT_EQ(parentOfADialogOpenedForNoWindow(), nullptr) << "no host, no parent";

    {
        RecordingHost host;
        host.window.show();
        VTRLDialogHost::install(&host);
        EXPECT_EQ(parentOfADialogOpenedForNoWindow(), &host.window);

        PlainSheetController sheet;
        sheet.beginSheetModalForWindow(&host.window);
        ASSERT_NE(sheet.sheet(), nullptr);
        EXPECT_EQ(host.placed, QList<QWidget*>{sheet.sheet()});
        // The window's origin (100, 100) plus the host's offsets of 10 and 70.
        EXPECT_EQ(sheet.sheet()->pos(), QPoint(110, 170));
        sheet.closeSheet();
    }
    EXPECT_EQ(VTRLDialogHost::installed(), nullptr) << "a host that goes removes itself";

    PlainSheetController unplaced;
    unplaced.beginSheetModalForWindow(nullptr);
    EXPECT_TRUE(unplaced.sheet()->isVisible()) << "without a host a sheet still shows";
    unplaced.closeSheet();
}
