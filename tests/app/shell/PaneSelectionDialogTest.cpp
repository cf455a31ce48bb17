/*
 * Checks the pane selection dialog at three levels: the order and sizes its list works out, the
 * clicks the list turns into delegate calls, and a whole run from start to completion. Expected
 * sizes come from text measured in the list's own fonts, so no text width is written down as a
 * number. The full run is driven by a test responder that picks a row or cancels, after which the
 * test waits for the result. A choice is held as an optional pointer, because a null pane means
 * Cancel while an empty optional means no answer yet.
 */
#include "app/dialogs/VTRLDialogWindow.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/shell/dialogs/VTRLPaneSelectionDialog.h"
#include "app/shell/dialogs/VTRLPaneSelectionDialogContentView.h"
#include "app/shell/dialogs/VTRLPaneSelectionDialogContentViewDelegate.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/support/WaitUntil.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

VTRLPaneDescriptionPtr description(const QString& title, const QString& dialogTitle, const QString& text,
                                   const QString& icon = QString())
{
    auto d = std::make_shared<VTRLPaneDescription>();
    d->setTitle(title);
    d->setSelectionDialogTitle(dialogTitle);
    d->setSelectionDialogDescription(text);
    d->setIconName(icon);
    return d;
}

// Three panes given out of title order; the first has no selection-dialog title.
QList<VTRLPaneDescriptionPtr> threePanes()
{
    // The lower-case "languages" matters: compared by character code it would come after
    // "Universal Binaries", so the expected order holds only if case is ignored.
    return {description(QStringLiteral("Universal Binaries"), QString(),
                        QStringLiteral("Remove the code for processors this computer does not have."),
                        QStringLiteral("UniversalBinariesPane.svg")),
            description(QStringLiteral("languages"), QStringLiteral("Remove Languages"),
                        QStringLiteral("Remove the translations you never use."),
                        QStringLiteral("LanguagesPane.svg")),
            description(
                QStringLiteral("Applications"), QStringLiteral("Uninstall the Application"),
                QStringLiteral("Remove the application with every file that belongs to it, which can take "
                               "a moment on a large disk."),
                QStringLiteral("ApplicationsPaneIcon.svg"))};
}

struct Recorder : VTRLPaneSelectionDialogContentViewDelegate
{
    // Empty until the delegate is called; a call with a null pane sets it to a null pointer, which
    // is how Cancel is told from a click that did nothing.
    std::optional<VTRLPaneDescriptionPtr> chosen;
    void paneSelectionDialogContentViewDidSelectPaneWithDescription(VTRLPaneSelectionDialogContentView*,
                                                                    const VTRLPaneDescriptionPtr& d) override
    {
        chosen = d;
    }
};

// The bounds are far larger than these texts, so word wrapping does not set in and the result is
// the natural size. Empty text counts as 0 by 0, so a missing description adds no height to its
// row.
QSizeF measured(const QString& text, const QFont& font)
{
    return text.isEmpty() ? QSizeF(0, 0)
                          : KitStyle::boundingSize(text, font, QSizeF(100000, 100000),
                                                   KitStyle::LineBreakMode::WordWrap);
}

TEST(PaneSelectionDialog, RowsAreSortedByTitleAndTheDialogIsSizedAroundThem)
{
    DialogFixture fixture;
    auto dialog = VTRLPaneSelectionDialog::dialog();
    dialog->setPaneDescriptions(threePanes());
    VTRLPaneSelectionDialogContentView* list = dialog->descriptionsView();

    QStringList titles;
    for (const VTRLPaneDescriptionPtr& d : list->paneDescriptions())
        titles << VTRLPaneSelectionDialogContentView::rowTitle(*d);
    // The sort key is the pane's title, not the text shown in the row: Applications, languages,
    // Universal Binaries. Sorted by the shown text, "Remove Languages" would come first. The last
    // entry has no dialog title, so its row falls back to the pane title.
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Uninstall the Application"), QStringLiteral("Remove Languages"),
                           QStringLiteral("Universal Binaries")}));

    // Rows of max(32, th + dh) with 16 between them, then 16 and Cancel; width of the
    // widest text plus 40, Cancel's included.
    qreal width = 0;
    qreal height = 0;
    for (const VTRLPaneDescriptionPtr& d : list->paneDescriptions()) {
        const QSizeF t = measured(VTRLPaneSelectionDialogContentView::rowTitle(*d), list->labelFont());
        const QSizeF i = measured(d->selectionDialogDescription(), list->infoFont());
        width = std::max(width, std::max(t.width(), i.width()) + 40);
        // The 16 is added after the last row too, which gives the gap above Cancel. Rows of 40, 32
        // and 50 would make 40 + 16 + 32 + 16 + 50 + 16 = 170, before the height of Cancel.
        height += std::max<qreal>(32, t.height() + i.height()) + 16;
    }
    const QSizeF cancel =
        measured(KitStrings::localizedString(QStringLiteral("_CANCEL_")), list->labelFont());
    width = std::max(width, cancel.width() + 40);
    height += cancel.height();
    // Both sides are rounded up, so that a text 210.2 wide gets 211 and is not cut. The list has
    // to round by itself, since toSize() on 210.2 would give 210.
    const QSize fits(std::ceil(width), std::ceil(height));
    EXPECT_EQ(list->sizeThatFits().toSize(), fits);

    // The label on top, 8 above the list, both as wide as the list needs.
    const QLabel* label = dialog->label();
    EXPECT_EQ(label->text(), KitStrings::localizedString(QStringLiteral("_PANE_SELECTION_DIALOG_LABEL_")));
    EXPECT_EQ(label->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(list->geometry(), QRect(QPoint(0, label->height() + 8), fits));
    EXPECT_EQ(dialog->contentView()->size(), QSize(fits.width(), label->height() + 8 + fits.height()));
    EXPECT_GT(label->height(), 0);
}

TEST(PaneSelectionDialog, AClickInARowChoosesItsPaneAndOnCancelNone)
{
    DialogFixture fixture;
    VTRLPaneSelectionDialogContentView list;
    Recorder recorder;
    list.setDelegate(&recorder);
    list.setPaneDescriptions(threePanes());
    // No dialog lays the list out here, so it is given its fitting size by hand before the row and
    // Cancel rectangles are read and clicked.
    list.resize(list.sizeThatFits().toSize());
    const QList<VTRLPaneSelectionDialogContentView::RowGeometry> rows = list.rowGeometries();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].row.height(),
                  std::max<qreal>(32, rows[i].title.height() + rows[i].description.height()));
        if (i > 0) {
            // These are QRectF values, whose bottom() is top plus height, so the gap is exactly 16
            // with no correction by one as QRect would need.
            EXPECT_EQ(rows[i].row.top(), rows[i - 1].row.bottom() + 16);
        }
    }
    struct Case
    {
        QPoint point;
        std::optional<int> row; // none: Cancel chosen; -1: nothing happens
    };
    const QRectF cancel = list.cancelRect();
    // The points cover a row's centre, its far right just above the bottom edge, its top left
    // corner, the middle of the 16 high gap, Cancel, and a spot 3 to the left of Cancel at the
    // same height. A row thus takes clicks over its full width, but Cancel only within its own
    // rectangle.
    const Case cases[] = {
        {rows[0].row.center().toPoint(), 0},
        {QPoint(list.width() - 2, qRound(rows[1].row.bottom()) - 1), 1},
        {rows[2].row.topLeft().toPoint(), 2},
        {QPoint(5, qRound(rows[0].row.bottom()) + 8), -1},
        {cancel.center().toPoint(), std::nullopt},
        {QPoint(qRound(cancel.left()) - 3, qRound(cancel.center().y())), -1},
    };
    for (const Case& c : cases) {
        // Without the reset, the answer from the case before would pass for an answer to this
        // click.
        recorder.chosen.reset();
        QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, c.point);
        if (c.row && *c.row == -1) {
            EXPECT_FALSE(recorder.chosen.has_value()) << c.point.x() << "," << c.point.y();
        } else if (c.row) {
            ASSERT_TRUE(recorder.chosen.has_value()) << c.point.x() << "," << c.point.y();
            EXPECT_EQ(recorder.chosen->get(), list.paneDescriptions()[*c.row].get());
        } else {
            ASSERT_TRUE(recorder.chosen.has_value());
            EXPECT_EQ(*recorder.chosen, nullptr);
        }
    }
    // Cancel sits centred under the rows.
    EXPECT_EQ(cancel.top(), rows[2].row.bottom() + 16);
    EXPECT_LE(std::abs(cancel.center().x() - list.width() / 2.0), 1.0);
}

TEST(PaneSelectionDialog, TheCompletionGetsTheChosenRowOrNoneAfterTheFade)
{
    DialogFixture fixture;
    for (const bool choose : {true, false}) {
        // The responder holds choose by reference and is set anew in each pass. The cast is valid
        // because the dialog started below is a pane selection dialog.
        VTRLDialog::setTestResponder([&](VTRLDialog& d) {
            auto& dialog = static_cast<VTRLPaneSelectionDialog&>(d);
            if (choose) {
                const auto rows = dialog.descriptionsView()->rowGeometries();
                QTest::mouseClick(dialog.descriptionsView(), Qt::LeftButton, Qt::NoModifier,
                                  rows[1].row.center().toPoint());
            } else {
                // The picture is taken before cancel(), while the dialog's window is still up.
                EXPECT_TRUE(dialog.dialogWindow()->grab().save(shellReviewFolder() +
                                                               QStringLiteral("/pane-selection-dialog.png")));
                dialog.cancel();
            }
        });
        std::optional<VTRLPaneDescriptionPtr> result;
        auto dialog = VTRLPaneSelectionDialog::dialog();
        EXPECT_FALSE(dialog->shouldDrawAppIcon());
        dialog->setPaneDescriptions(threePanes());
        dialog->beginModalForWindow(nullptr, [&](const VTRLPaneDescriptionPtr& chosen) { result = chosen; });
        // The completion must not have run by the time beginModalForWindow returns, although the
        // responder supplies the answer; it comes later, from the event loop that waitUntil keeps
        // going.
        EXPECT_FALSE(result.has_value());
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        if (choose) {
            // Row geometries and pane descriptions share the sorted order, so a click in row 1 has
            // to deliver description 1, the "languages" pane.
            EXPECT_EQ(result->get(), dialog->descriptionsView()->paneDescriptions()[1].get());
        } else {
            EXPECT_EQ(*result, nullptr);
        }
    }
}

} // namespace
