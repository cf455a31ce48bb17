// The duplicate files pane over a fixture home whose Documents/Copies holds three groups
// of identical files (two 2 MiB files, three PNG images, two text files), with the real
// duplicates search and the pane test seams.
#include "tests/app/panes/diskspace/DuplicateFilesFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/cells/VTRLTextCell.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLLocationView.h"
#include "app/kit/views/VTRLPopover.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/diskspace/VTRLDuplicateFileButtonsCellView.h"
#include "app/panes/diskspace/VTRLDuplicateTableCellView.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupTableCellView.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupsFilterViewController.h"
#include "app/panes/diskspace/VTRLDuplicatesPreviewView.h"
#include "app/shell/directories/VTRLDirectoriesView.h"
#include "app/shell/directories/VTRLDirectorySelectionView.h"

#include "core/search/VTRLDuplicateFilesSearchController.h"
#include "core/search/VTRLPathSearchControllerProxy.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

using DuplicateFilesFixtures::PaneFixture;
using DuplicateFilesFixtures::writePNG;
using DuplicateFilesFixtures::writeSizedFile;
using Filter = VTRLDuplicatesGroupsFilterViewController;

namespace {

// The groups by falling size, each named by its first file: 2 MiB, then the PNG image, then the
// text of 15 bytes.
const QStringList kAllGroups{"big1.dat", "p1.png", "a.txt"};

// Looks the text up in the application's string table, so the expectations follow the table and do
// not repeat its wording.
QString text(const char* key)
{
    return KitStrings::localizedString(QLatin1String(key));
}

// Gives each test a fresh home folder with the files written before a pane is opened. The helpers
// return null or assert when the pane is not in the expected state, so a test stops early instead
// of reading wrong rows.
class DuplicateFilesPane : public testing::Test
{
protected:
    void SetUp() override
    {
        writeSizedFile(f.fx.homePath("Documents/Copies/big1.dat"), 2 << 20, 0);
        writeSizedFile(f.fx.homePath("Documents/Copies/big2.dat"), 2 << 20, 0);
        writePNG(f.fx.homePath("Documents/Copies/p1.png"), Qt::darkCyan);
        // The copies are made from the first image, so they are byte for byte the same.
        // QFile::copy does not create folders, so Sub is made before the copy into it. A failed
        // assertion here keeps the test body from running.
        for (const char* copy : {"Documents/Copies/p2.png", "Documents/Copies/Sub/p3.png"}) {
            QDir().mkpath(QFileInfo(f.fx.homePath(QLatin1String(copy))).path());
            ASSERT_TRUE(
                QFile::copy(f.fx.homePath("Documents/Copies/p1.png"), f.fx.homePath(QLatin1String(copy))));
        }
        f.fx.writeFile(f.fx.homePath("Documents/Copies/a.txt"), "the same words\n");
        f.fx.writeFile(f.fx.homePath("Documents/Copies/b.txt"), "the same words\n");
        // A file without a copy, in a folder of its own, for the search that finds nothing.
        f.fx.writeFile(f.fx.homePath("Documents/Alone/only.txt"), "nothing like it\n");
    }

    // Opens on Copies and waits for its three groups.
    VTRLDuplicateFilesPaneController* openCopies()
    {
        VTRLDuplicateFilesPaneController* pane = f.open(QVariant::fromValue(f.home("Documents/Copies")));
        // Null stands for three failures alike: no pane, a search that did not finish, or groups
        // other than the expected ones. The callers assert on it.
        if (!pane || !f.waitForSearch() || f.shownGroups() != kAllGroups)
            return nullptr;
        // The group selected is the first to arrive; on a slow machine the groups come in
        // more than one report, so the largest is chosen here.
        pane->duplicatesGroupsController()->setSelectionIndex(0);
        return pane;
    }

    // The files table's check-box cell of the row of that file, clicked.
    void clickBox(VTRLDuplicateFilesPaneController* pane, const QString& name)
    {
        // The table's rows follow the order of shownFiles(), so the name's index is also its row.
        // A missing name gives -1 and stops here.
        const int row = int(f.shownFiles().indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        auto* cell = dynamic_cast<VTRLDuplicateTableCellView*>(
            pane->duplicatesTableView()->viewAtColumnRow(0, row, true));
        ASSERT_TRUE(cell);
        // The click is given the row's own object, which tells the handler which file is meant.
        cell->checkBox()->performClick(cell->objectValue());
    }

    // Hands out shared ownership, so a test can keep watching a group after its place or title in
    // the list has changed.
    std::shared_ptr<VTRLDuplicatesGroup> shownGroup(VTRLDuplicateFilesPaneController* pane, int index) const
    {
        return std::dynamic_pointer_cast<VTRLDuplicatesGroup>(
            VTRLModelObject::fromVariant(pane->duplicatesGroupsController()->arrangedObjects().value(index)));
    }

    // Shows the popover (making the filter's view) and chooses images only.
    static void chooseImagesOnly(VTRLDuplicateFilesPaneController* pane)
    {
        // Must come first, because the check boxes belong to the view that showing the popover
        // makes.
        pane->showFilterSettings();
        Filter* filter = pane->filterViewController();
        // A box is clicked only when its state is wrong, so the helper ends with images alone
        // whatever the filter was before. Real clicks are used so that the pane's handlers run.
        for (QCheckBox* box : {filter->audioCheckBox(), filter->videoCheckBox(), filter->textCheckBox(),
                               filter->otherCheckBox()})
            if (box->isChecked())
                box->click();
        if (!filter->imageCheckBox()->isChecked())
            filter->imageCheckBox()->click();
        pane->filterPopover()->hide();
    }

    // Marks the folder as the default selection and then calls the handler that the
    // default-directories button would call, which answers the selection view.
    static void chooseDocuments(VTRLDirectorySelectionView* selection, const QUrl& documents)
    {
        selection->defaultDirectoriesView()->setSelectedDirectories({documents});
        selection->selectDefaultDirectories(selection->defaultDirectoriesButton());
    }

    // Constructed before SetUp() runs, so its home folder exists when the files are written.
    PaneFixture f;
};

TEST_F(DuplicateFilesPane, AFolderIsSearchedAtOnceItsGroupsListedLargestFirstTheFirstSelectedAndPreviewed)
{
    VTRLDuplicateFilesPaneController* pane = f.open(QVariant::fromValue(f.home("Documents/Copies")));
    ASSERT_TRUE(pane) << "registered under its class name";
    // An item names the folder, so the pane skips the folder selection and shows its loading
    // indicator straight away.
    EXPECT_FALSE(pane->directorySelectionView());
    EXPECT_TRUE(pane->loadingIndicator());
    EXPECT_EQ(pane->locationView()->location().value<QList<QUrl>>(), QList<QUrl>{f.home("Documents/Copies")});
    ASSERT_TRUE(f.waitForSearch());
    ASSERT_EQ(f.shownGroups(), kAllGroups);
    EXPECT_FALSE(pane->loadingIndicator());

    // The bars: Reload left and Filter right under the groups, Delete in the centre under
    // the files, off while nothing is checked.
    EXPECT_EQ(pane->duplicateGroupsButtonBar()->buttons(),
              (QList<VTRLButtonBarButton*>{pane->reloadButton(), pane->filterButton()}));
    // The alignment numbers stand for the sides: -1 is left, 0 the centre and 1 right.
    EXPECT_EQ(pane->reloadButton()->buttonAlignment(), -1);
    EXPECT_EQ(pane->filterButton()->buttonAlignment(), 1);
    EXPECT_EQ(pane->duplicatesButtonBar()->buttons(), QList<VTRLButtonBarButton*>{pane->deleteButton()});
    EXPECT_EQ(pane->deleteButton()->buttonAlignment(), 0);
    EXPECT_TRUE(waitUntil([&] { return pane->reloadButton()->isEnabled(); }));
    EXPECT_FALSE(pane->deleteButton()->isEnabled());

    // The group selected as the first report came (the largest, when one report held every
    // group; a slow machine may report them one by one): viewed, its files listed, and no
    // other group viewed.
    const int first = pane->duplicatesGroupsController()->selectionIndex();
    ASSERT_GE(first, 0);
    for (int i = 0; i < int(kAllGroups.size()); ++i)
        EXPECT_EQ(shownGroup(pane, i)->viewed(), i == first) << i;
    // Checked against whichever group was selected, so the test does not depend on how the search
    // split its reports.
    EXPECT_EQ(f.shownFiles().value(0), kAllGroups.at(first));

    // The largest group: its preview (an icon, scaled up or down) shown once made.
    pane->duplicatesGroupsController()->setSelectionIndex(0);
    EXPECT_EQ(f.shownFiles(), (QStringList{"big1.dat", "big2.dat"}));
    EXPECT_EQ(pane->previewImageView()->scaling(),
              VTRLDuplicatesPreviewView::Scaling::ProportionallyUpOrDown);
    EXPECT_TRUE(waitUntil([&] { return !pane->previewImageView()->image().isNull(); }));

    // Images are only scaled down.
    pane->duplicatesGroupsController()->setSelectionIndex(1);
    EXPECT_EQ(pane->previewImageView()->scaling(), VTRLDuplicatesPreviewView::Scaling::ProportionallyDown);
    // The size is that of the written image, 40 × 30, which tells the real picture from a file
    // icon. It is polled because the preview is made after the selection changes.
    EXPECT_TRUE(waitUntil([&] { return pane->previewImageView()->image().size() == QSize(40, 30); }));
    EXPECT_EQ(f.shownFiles(), (QStringList{"p1.png", "p2.png", "p3.png"}));
    EXPECT_FALSE(pane->duplicatesTableView()->selectionModel()->hasSelection());
    EXPECT_FALSE(pane->tableViewShouldSelectRow(pane->duplicatesTableView(), 0))
        << "file rows are not selected";

    // The groups list is measured after the batch, within its bounds.
    const qreal groupsWidth = pane->horizontalSplitView()->sizes().value(0);
    // The splitter works in whole pixels, so the computed width is cut to an int before comparing.
    // The pane adjusts it some time after the results arrive, hence the polling.
    EXPECT_TRUE(waitUntil([&] {
        return pane->horizontalSplitView()->sizes().value(0) ==
               int(pane->constrainedDuplicatesGroupsTableWidth(pane->duplicatesTableWidth()));
    })) << groupsWidth;
    EXPECT_GE(pane->horizontalSplitView()->sizes().value(0), 150);
    // Reads the splitter anew at each call, so the same check serves before and after the window
    // is resized.
    const auto previewFollows = [&] {
        VTRLSplitView* split = pane->verticalSplitView();
        return split->sizes().value(0) ==
               int(VTRLDuplicateFilesPaneController::previewHeight(split->height()));
    };
    EXPECT_TRUE(waitUntil(previewFollows));

    // A larger window: the groups list keeps its width, the preview takes its third.
    const int measured = pane->horizontalSplitView()->sizes().value(0);
    f.container.resize(1200, 900);
    // Waits for the new layout to arrive; otherwise the checks below could pass on the old sizes.
    ASSERT_TRUE(waitUntil([&] { return pane->horizontalSplitView()->width() > 1100; }));
    EXPECT_TRUE(waitUntil(previewFollows));
    // A third of the taller splitter would pass the upper bound, so the preview stops at 220.
    EXPECT_EQ(pane->verticalSplitView()->sizes().value(0), 220);
    // Serves queued work first, so that a late measurement, if the resize had caused one, would
    // show in the width compared next.
    EXPECT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(pane->horizontalSplitView()->sizes().value(0), measured);
    EXPECT_TRUE(
        pane->view()->grab().save(DuplicateFilesFixtures::reviewFolder() + "/duplicate-files-pane.png"));
}

TEST_F(DuplicateFilesPane, TheLastUncheckedFileCannotBeCheckedAndDeleteHandsOverOnlyTheCheckedCopies)
{
    VTRLDuplicateFilesPaneController* pane = openCopies();
    ASSERT_TRUE(pane);
    // Kept from the start, because the group is looked at again after the deletion, when its first
    // file and so its title have changed.
    const auto big = shownGroup(pane, 0);

    clickBox(pane, "big1.dat");
    EXPECT_TRUE(big->duplicates().at(0)->selected()) << "one of two stays checked";
    EXPECT_TRUE(waitUntil([&] { return pane->deleteButton()->isEnabled(); }));
    // With big1.dat already checked, this click would leave no copy unchecked. The pane takes the
    // mark back and shows a warning with two buttons.
    clickBox(pane, "big2.dat");
    EXPECT_FALSE(big->duplicates().at(1)->selected()) << "the last one is undone";
    ASSERT_TRUE(waitUntil([&] { return f.seams.shownDialogs().size() == 1; }));
    EXPECT_EQ(f.seams.shownDialogs().at(0).title, text("_DUPLICATE_FILES_PANE_DELETE_WARNING_LABEL_"));
    EXPECT_EQ(f.seams.shownDialogs().at(0).message, text("_DUPLICATE_FILES_PANE_DELETE_WARNING_"));
    EXPECT_EQ(f.seams.shownDialogs().at(0).buttons, 2);

    // Cancelled at the confirmation: nothing changes, nothing is counted.
    f.seams.answerDialogs(PaneTestSeams::Button::Deny);
    // The batch is recorded even though the confirmation is denied, so the test can see both that
    // the question was asked and that the answer was no.
    pane->deleteButton()->click();
    ASSERT_EQ(f.seams.batches().size(), 1);
    EXPECT_TRUE(f.seams.batches().at(0).confirmation) << "the standard confirmation is asked";
    EXPECT_FALSE(f.seams.batches().at(0).confirmed);
    // Gives any delayed effect of the refused deletion the chance to appear before the counter and
    // the files are checked.
    serveWhatIsQueued();
    EXPECT_EQ(f.counter(), 0);
    EXPECT_EQ(f.shownFiles(), (QStringList{"big1.dat", "big2.dat"}));

    f.seams.answerDialogs(PaneTestSeams::Button::Confirm);
    pane->deleteButton()->click();
    ASSERT_FALSE(f.seams.batches().isEmpty());
    const PaneTestSeams::Batch& batch = f.seams.batches().last();
    // The checked copy goes to the trash and not to a permanent delete, and the batch holds
    // big1.dat alone since big2.dat was never left checked.
    EXPECT_EQ(batch.operation, VTRLPathOperationController::kMoveToTrashOperation);
    EXPECT_EQ(batch.paths(), QStringList{f.fx.homePath("Documents/Copies/big1.dat")});
    ASSERT_TRUE(f.seams.completeLastBatchWithAll());
    EXPECT_EQ(f.counter(), 1);

    // The group stays, with one file fewer and the check mark; the next group is selected.
    ASSERT_TRUE(waitUntil([&] { return big->duplicates().size() == 1; }));
    EXPECT_TRUE(big->duplicatesWereDeleted());
    // The group is now named after big2.dat, its remaining file, and keeps its place at the top.
    // The selection moves from index 0 to 1.
    EXPECT_EQ(f.shownGroups(), (QStringList{"big2.dat", "p1.png", "a.txt"}));
    EXPECT_EQ(pane->duplicatesGroupsController()->selectionIndex(), 1);
}

TEST_F(DuplicateFilesPane, ACopyThatChangedOnDiskSinceTheScanIsNoSurvivor)
{
    VTRLDuplicateFilesPaneController* pane = openCopies();
    ASSERT_TRUE(pane);
    // The text group is third in the list. Checking a.txt makes b.txt the copy that is meant to
    // stay.
    pane->duplicatesGroupsController()->setSelectionIndex(2);
    ASSERT_EQ(f.shownFiles(), (QStringList{"a.txt", "b.txt"}));
    clickBox(pane, "a.txt");
    const QString survivor = f.fx.homePath("Documents/Copies/b.txt");
    const QString checked = f.fx.homePath("Documents/Copies/a.txt");

    // The changes act on the same file one after the other, so their order matters: the second
    // writes again what the first removed, and the third needs that file in order to remove it
    // before linking. The new text has 12 bytes where the scanned one had 15. A link to a.txt is
    // no copy of its own, as its content would go with a.txt.
    const struct
    {
        const char* what;
        std::function<bool()> change;
    } changes[] = {
        {"removed", [&] { return QFile::remove(survivor); }},
        {"written again with another size",
         [&] { return !f.fx.writeFile(survivor, "other words\n").isEmpty(); }},
        {"a link to the checked copy",
         [&] { return QFile::remove(survivor) && QFile::link(checked, survivor); }},
    };
    ASSERT_TRUE(waitUntil([&] { return pane->deleteButton()->isEnabled(); }));
    for (const auto& change : changes) {
        ASSERT_TRUE(change.change()) << change.what;
        // Counted before each attempt, so that every change has to bring up a warning of its own.
        const qsizetype dialogs = f.seams.shownDialogs().size();
        pane->deleteButton()->click();
        ASSERT_TRUE(waitUntil([&] { return f.seams.shownDialogs().size() == dialogs + 1; })) << change.what;
        EXPECT_EQ(f.seams.shownDialogs().last().title, text("_DUPLICATE_FILES_PANE_DELETE_WARNING_LABEL_"))
            << change.what;
        // The pane stops before it hands over a batch, so there is no confirmation either and the
        // counter stays at 0.
        EXPECT_TRUE(f.seams.batches().isEmpty()) << change.what;
        EXPECT_EQ(f.counter(), 0) << change.what;
    }
}

TEST_F(DuplicateFilesPane, AFileRowShowsItsButtonsWhileThePointerIsOverItAndRevealsItsFile)
{
    VTRLDuplicateFilesPaneController* pane = openCopies();
    ASSERT_TRUE(pane);
    pane->duplicatesGroupsController()->setSelectionIndex(1);
    ASSERT_EQ(f.shownFiles(), (QStringList{"p1.png", "p2.png", "p3.png"}));
    VTRLTableView* table = pane->duplicatesTableView();
    // Fetches the cell anew for each check instead of holding a pointer to it. The buttons are in
    // the third column, index 2.
    const auto buttonsOfRow = [&](int row) {
        return dynamic_cast<VTRLDuplicateFileButtonsCellView*>(table->viewAtColumnRow(2, row, true));
    };
    ASSERT_TRUE(buttonsOfRow(0) && buttonsOfRow(1));
    EXPECT_EQ(buttonsOfRow(0)->frame().height(), 30);
    // Sends a move with no button pressed to the viewport, whose coordinates the row rectangles
    // use, so no real pointer is needed.
    const auto moveTo = [&](int row) {
        const QPoint point = table->rectOfRow(row).center();
        QMouseEvent move(QEvent::MouseMove, point, table->viewport()->mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table->viewport(), &move);
    };

    // The steps build on each other. The pointer returns to the first row before the window is
    // deactivated, so that there are shown buttons for the deactivation to hide.
    const struct
    {
        const char* what;
        std::function<void()> event;
        bool firstShown;
        bool secondShown;
    } steps[] = {
        {"over the first row", [&] { moveTo(0); }, true, false},
        {"over the second", [&] { moveTo(1); }, false, true},
        {"out of the table",
         [&] {
             QEvent leave(QEvent::Leave);
             QCoreApplication::sendEvent(table->viewport(), &leave);
         },
         false, false},
        {"back over the first", [&] { moveTo(0); }, true, false},
        {"the window deactivated",
         [&] {
             // Sent to the table itself, while the leave event goes to its viewport, which is
             // where the pointer events arrive.
             QEvent deactivate(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(table, &deactivate);
         },
         false, false},
    };
    for (const auto& step : steps) {
        step.event();
        EXPECT_EQ(buttonsOfRow(0)->buttonsShown(), step.firstShown) << step.what;
        EXPECT_EQ(buttonsOfRow(1)->buttonsShown(), step.secondShown) << step.what;
    }

    // Reveal shows the row's file in the file manager; the tool tip describes it.
    VTRLDuplicateFileButtonsCellView* second = buttonsOfRow(1);
    // The last step left the buttons hidden, so the click is made through performClick with the
    // row's object. The file revealed must be the one in that row.
    second->revealButton()->performClick(second->objectValue());
    EXPECT_EQ(f.seams.selectedFiles(), QStringList{f.fx.homePath("Documents/Copies/p2.png")});
    EXPECT_TRUE(second->toolTip().contains(QStringLiteral("p2.png"))) << second->toolTip().toStdString();
}

TEST_F(DuplicateFilesPane, ThePlaceholdersTellNothingFoundFromEverythingFilteredOut)
{
    // Nothing found: the placeholder with its Choose Folders button.
    VTRLDuplicateFilesPaneController* pane = f.open(QVariant::fromValue(f.home("Documents/Alone")));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(f.waitForSearch());
    // The placeholder appears some time after the search has ended. The filter's own placeholder
    // must have no parent meanwhile, so the two do not appear together.
    ASSERT_TRUE(waitUntil([&] { return pane->placeholderView()->isVisible(); }));
    EXPECT_EQ(pane->placeholderView()->parentWidget(), pane->duplicateFilesContainer());
    EXPECT_EQ(pane->placeholderView()->button()->cell()->title(), text("_SELECT_DIRECTORIES_"));
    EXPECT_EQ(pane->placeholderView()->button()->toolTip(), text("_TOOLTIP_SELECT_DIRECTORIES_"));
    EXPECT_FALSE(pane->filterPlaceholderView()->parentWidget());
    pane->placeholderView()->button()->click();
    EXPECT_TRUE(pane->directorySelectionView());
    // Closes this pane properly before openCopies() puts another in the fixture's holder.
    f.close();

    // Groups found, all filtered out: the filter's placeholder over the groups list.
    pane = openCopies();
    ASSERT_TRUE(pane);
    pane->showFilterSettings();
    // Setting the text alone does not apply it, so the change handler is called by hand. A minimum
    // of 50 is more than the largest group's 2 MiB, so every group is hidden; the 1 used in the
    // titles test still lets that group through.
    pane->filterViewController()->sizeTextField()->setText(QStringLiteral("50"));
    pane->filterViewController()->changeMinSize();
    pane->filterPopover()->hide();
    EXPECT_TRUE(f.shownGroups().isEmpty());
    ASSERT_TRUE(pane->filterPlaceholderView()->isVisible());
    EXPECT_FALSE(pane->placeholderView()->parentWidget());
    EXPECT_EQ(pane->filterPlaceholderView()->button()->cell()->title(),
              text("_DUPLICATE_FILES_PANE_REMOVE_FILTER_"));
    EXPECT_TRUE(
        pane->view()->grab().save(DuplicateFilesFixtures::reviewFolder() + "/filter-placeholder.png"));

    // The groups are back without waiting for a search, so they were still held behind the filter.
    // The minimum size is 0 again.
    pane->filterPlaceholderView()->button()->click();
    EXPECT_EQ(f.shownGroups(), kAllGroups);
    EXPECT_FALSE(pane->filterPlaceholderView()->parentWidget());
    EXPECT_EQ(pane->filterViewController()->minSize(), 0u);
}

TEST_F(DuplicateFilesPane, EachRoadToFoldersSearchesAgainAndOnlyARoutedItemKeepsTheFilter)
{
    // Opening without an item: the selection first, nothing searched until it answers.
    VTRLDuplicateFilesPaneController* pane = f.open();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->directorySelectionView());
    // Shows that opening the pane alone starts no search, so the wait for didRun() below has
    // something to wait for.
    EXPECT_FALSE(PaneFixture::search()->didRun());
    chooseDocuments(pane->directorySelectionView(), f.home("Documents"));
    ASSERT_TRUE(waitUntil([&] { return PaneFixture::search()->didRun(); }));
    ASSERT_TRUE(f.waitForSearch());
    EXPECT_EQ(f.shownGroups(), kAllGroups);
    EXPECT_EQ(pane->filterViewController()->typeIdentifiers(), Filter::AllKinds);
    EXPECT_EQ(pane->locationView()->location().value<QList<QUrl>>(), QList<QUrl>{f.home("Documents")});

    // A routed item keeps the filter.
    chooseImagesOnly(pane);
    ASSERT_EQ(f.shownGroups(), QStringList{"p1.png"});
    pane->updateItem(QVariant::fromValue(f.home("Documents/Copies")));
    // Checked before waiting, so the old results must be gone as soon as the new item is taken and
    // cannot be mistaken for the new ones.
    EXPECT_TRUE(f.shownGroups().isEmpty()) << "emptied for the new search";
    ASSERT_TRUE(f.waitForSearch());
    // Copies holds three groups, so seeing just the image group after a new search shows that the
    // filter survived.
    EXPECT_EQ(f.shownGroups(), QStringList{"p1.png"});
    EXPECT_EQ(PaneFixture::search()->searchDirectories(), QList<QUrl>{f.home("Documents/Copies")});

    // Reload, the location view's button and the placeholder's button reset it.
    pane->reload();
    ASSERT_TRUE(f.waitForSearch());
    EXPECT_EQ(f.shownGroups(), kAllGroups) << "Reload";

    chooseImagesOnly(pane);
    pane->locationViewSelectFile(pane->locationView());
    // The list is emptied when the selection opens, before folders are chosen.
    EXPECT_TRUE(f.shownGroups().isEmpty());
    ASSERT_TRUE(pane->directorySelectionView());
    chooseDocuments(pane->directorySelectionView(), f.home("Documents"));
    // waitForSearch() goes by didRun() and isRunning(), which a finished earlier search may
    // already satisfy. The test therefore waits first for the selection to be answered.
    ASSERT_TRUE(waitUntil([&] { return !pane->directorySelectionView(); }));
    ASSERT_TRUE(f.waitForSearch());
    EXPECT_EQ(f.shownGroups(), kAllGroups) << "the location view";
    EXPECT_EQ(PaneFixture::search()->searchDirectories(), QList<QUrl>{f.home("Documents")});

    chooseImagesOnly(pane);
    pane->selectDirectories();
    ASSERT_TRUE(pane->directorySelectionView());
    // A QPointer turns null when its widget is destroyed, so a new selection view that happened to
    // get the same address would not pass for the old one.
    QPointer<VTRLDirectorySelectionView> shown = pane->directorySelectionView();
    pane->selectDirectories();
    EXPECT_EQ(pane->directorySelectionView(), shown.data()) << "one selection at a time";
    chooseDocuments(pane->directorySelectionView(), f.home("Documents"));
    ASSERT_TRUE(waitUntil([&] { return !pane->directorySelectionView(); }));
    ASSERT_TRUE(f.waitForSearch());
    EXPECT_EQ(f.shownGroups(), kAllGroups) << "the placeholder's button";
}

TEST_F(DuplicateFilesPane, GroupsAreTitledByTheirFirstFilesAndGroupsOfOneTitleTellTheirFolders)
{
    // Two groups whose first files are both called report.txt, and one of its own.
    writeSizedFile(f.fx.homePath("Documents/Reports/2023/report.txt"), 2 << 20, 'a');
    // Has the same bytes as report.txt under another name, so the group's title changes once
    // report.txt is removed from it.
    writeSizedFile(f.fx.homePath("Documents/Reports/2023/summary.txt"), 2 << 20, 'a');
    f.fx.writeFile(f.fx.homePath("Documents/Reports/2024/report.txt"), "beta\n");
    f.fx.writeFile(f.fx.homePath("Documents/Reports/Old/report.txt"), "beta\n");
    f.fx.writeFile(f.fx.homePath("Documents/Reports/Notes/alpha.txt"), "gamma gamma\n");
    f.fx.writeFile(f.fx.homePath("Documents/Reports/Notes/beta.txt"), "gamma gamma\n");
    VTRLDuplicateFilesPaneController* pane = f.open(QVariant::fromValue(f.home("Documents/Reports")));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(f.waitForSearch());
    // Ordered by size: 2 MiB, then 12 bytes, then 5. The two groups called report.txt are
    // therefore not neighbours, and sharing a title has to be noticed across the list.
    ASSERT_EQ(f.shownGroups(), (QStringList{"report.txt", "alpha.txt", "report.txt"}));

    // The rows as the list draws them: title and the line under it.
    VTRLTableView* table = pane->duplicateGroupsTableView();
    const auto rows = [&] {
        // Painting the list comes first, because a title that has become unique is picked up with
        // the next picture.
        table->viewport()->grab();
        QStringList texts;
        for (int row = 0; row < table->numberOfRows(); ++row) {
            auto* cell =
                dynamic_cast<VTRLDuplicatesGroupTableCellView*>(table->viewAtColumnRow(0, row, true));
            if (!cell)
                return QStringList{"no group row"};
            // The fields get their text from bindings, so these are applied for the row's object
            // before the text is read.
            cell->titleField()->applyBindings(cell->objectValue());
            cell->infoField()->applyBindings(cell->objectValue());
            texts << cell->titleField()->textCell()->stringValue() + " | " +
                         cell->infoField()->textCell()->stringValue();
        }
        return texts;
    };
    const auto kindOf = [&](int index) { return shownGroup(pane, index)->localizedFiletype(); };
    // "title | place · Copies: n · size each"
    const auto line = [](const QString& title, const QString& place, int count, qint64 bytes) {
        // Built from the same format strings as the pane, in two steps: count and size make the
        // copies part, and that is joined to the place.
        const QString copies = KitStrings::localizedFormat(
            QStringLiteral("_DUPLICATE_FILES_PANE_GROUP_INFO_"),
            {QString::number(count), VTRLLanguageAuxiliaries::localizedSizeString(quint64(bytes))});
        return title + " | " +
               KitStrings::localizedFormat(QStringLiteral("_DUPLICATE_FILES_PANE_GROUP_DETAIL_"),
                                           {place, copies});
    };
    // An empty kind would make the comparison for alpha.txt say little, so it is ruled out first.
    ASSERT_FALSE(kindOf(1).isEmpty());
    // The second line gives the folder for the two groups that share a title, and the file kind
    // for alpha.txt, whose title is its own.
    EXPECT_EQ(rows(), (QStringList{line("report.txt", "~/Documents/Reports/2023", 2, 2 << 20),
                                   line("alpha.txt", kindOf(1), 2, 12),
                                   line("report.txt", "~/Documents/Reports/2024", 2, 5)}));
    EXPECT_TRUE(
        table->grab().save(DuplicateFilesFixtures::reviewFolder() + "/duplicate-groups-of-one-title.png"));
    // The group's files give their whole paths, from "~".
    pane->duplicatesGroupsController()->setSelectionIndex(2);
    QStringList files;
    for (int row = 0; row < pane->duplicatesTableView()->numberOfRows(); ++row) {
        VTRLTableCellView* cell = pane->duplicatesTableView()->viewAtColumnRow(0, row, true);
        VTRLCellViewElement* path = cell ? cell->elementWithIdentifier(QStringLiteral("path")) : nullptr;
        ASSERT_TRUE(path);
        path->applyBindings(cell->objectValue());
        files << path->textCell()->stringValue();
    }
    EXPECT_EQ(files,
              (QStringList{"~/Documents/Reports/2024/report.txt", "~/Documents/Reports/Old/report.txt"}));
    // Too long for its room, a path keeps what tells the copies apart: its end.
    auto* firstFile =
        dynamic_cast<VTRLDuplicateTableCellView*>(pane->duplicatesTableView()->viewAtColumnRow(0, 0, true));
    ASSERT_TRUE(firstFile);
    const VTRLTextCell* pathCell = firstFile->elementWithIdentifier(QStringLiteral("path"))->textCell();
    // The room is just wide enough for the end of a path, measured in the cell's own font, so that
    // both paths have to be shortened. Cut at the end they would read the same, as they differ in
    // the last folder.
    const qreal room = QFontMetricsF(pathCell->font()).horizontalAdvance(QStringLiteral("…s/Old/report.txt"));
    QStringList shown;
    for (const QString& path : std::as_const(files))
        shown << KitStyle::displayedText(path, pathCell->font(), room, pathCell->lineBreakMode());
    EXPECT_TRUE(shown.value(0).endsWith("2024/report.txt") && shown.value(1).endsWith("Old/report.txt"))
        << shown.join(" , ").toStdString();

    // Counted over the groups shown: with the small ones filtered out, the title is alone.
    pane->showFilterSettings();
    pane->filterViewController()->sizeTextField()->setText(QStringLiteral("1"));
    pane->filterViewController()->changeMinSize();
    pane->filterPopover()->hide();
    ASSERT_EQ(f.shownGroups(), QStringList{"report.txt"});
    // The 12-byte and 5-byte groups are hidden, so no other shown group is called report.txt and
    // the line gives the kind in place of the folder.
    EXPECT_EQ(rows(), QStringList{line("report.txt", kindOf(0), 2, 2 << 20)});
    pane->resetFilter();
    ASSERT_EQ(f.shownGroups().size(), 3);

    // A group whose first copy is deleted takes its next copy's name; the other report.txt
    // is then alone, which the next picture of the list shows.
    const auto first = shownGroup(pane, 0);
    first->removeDuplicate(first->duplicates().first());
    // The removal is not seen at once, so the test waits for the group to be down to one member
    // before it reads the rows.
    ASSERT_TRUE(waitUntil([&] { return first->duplicates().size() == 1; }));
    // The first group now has one copy and the name summary.txt. The 5-byte group is the last one
    // called report.txt, so its folder gives way to its kind.
    EXPECT_EQ(rows(),
              (QStringList{line("summary.txt", kindOf(0), 1, 2 << 20), line("alpha.txt", kindOf(1), 2, 12),
                           line("report.txt", kindOf(2), 2, 5)}));
}

TEST_F(DuplicateFilesPane, ClosingLeavesTheSearch)
{
    VTRLDuplicateFilesPaneController* pane = openCopies();
    ASSERT_TRUE(pane);
    // A copy of the unfiltered list from before closing, to compare with afterwards.
    const QVariantList listed = pane->unfilteredDuplicatesGroupController()->content();
    // Called directly on the pane, so the fixture still owns it and the pointer stays valid for
    // the checks. PaneFixture::close() calls it once more at the end, so a second call has to be
    // harmless.
    pane->willBeClosed();
    EXPECT_FALSE(PaneFixture::search()->isRunning());

    // What the search would still report never reaches the closed pane.
    const auto late = DuplicateFilesFixtures::groupOf({f.fx.homePath("Documents/Alone/only.txt")});
    // Plays the part of the search by handing a result straight to the proxy. The update and the
    // queue are then run, so the result has had its chance to arrive before the lists are
    // compared.
    pane->proxy()->pathSearchControllerDidAddResult(PaneFixture::search(), late);
    pane->proxy()->update();
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(pane->unfilteredDuplicatesGroupController()->content(), listed);
}

TEST(DuplicateFilesPaneGeometry, TheGroupsListStaysWithinItsBoundsAndThePreviewTakesAThird)
{
    // The measured width is rounded up, 200.2 to 201, then held to half the split, 451 to 450, and
    // never falls under 150. With a split of 250 the half is 125, which is less than the minimum,
    // so 150 is used.
    const struct
    {
        qreal measured;
        qreal split;
        qreal width;
    } widths[] = {
        {0, 900, 150},
        {0.4, 900, 150},
        {100, 900, 150},
        {200.2, 900, 201},
        {451, 900, 450},
        {700, 900, 450},
        {150, 300, 150},
        // Below a split of 300 the minimum wins over the half, measured or not.
        {200, 250, 150},
        {149, 250, 150},
        {0, 200, 150},
        {400, 100, 150},
    };
    for (const auto& w : widths)
        EXPECT_EQ(
            VTRLDuplicateFilesPaneController::constrainedDuplicatesGroupsTableWidth(w.measured, w.split),
            w.width)
            << w.measured << " in " << w.split;

    // The preview is a third of the split, rounded to the nearest whole number and held between
    // 110 and 220: 400 gives 133, 500 gives 167, 300 is raised from 100 to 110, and 900 is cut
    // from 300 to 220.
    const struct
    {
        qreal split;
        qreal preview;
    } heights[] = {{300, 110}, {330, 110}, {331, 110}, {400, 133}, {500, 167}, {660, 220}, {900, 220}};
    for (const auto& h : heights)
        EXPECT_EQ(VTRLDuplicateFilesPaneController::previewHeight(h.split), h.preview) << h.split;
}

} // namespace
