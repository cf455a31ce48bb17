/*
 * Drives the pane that finds the applications related to a file, from its welcome view through the
 * consent question and the search to the rated rows. A fixture first sets up the process-wide
 * state; a test then opens the pane on a bare container, or through the main window's switcher
 * where the group pane matters. The fake reverse search holds each request until the test answers
 * it, so the state between request and answer can be examined. What it was asked, what is pending
 * and how often it was cancelled show what the pane did, next to the statistics and the dialogs
 * noted by the seams.
 */
#include "app/dialogs/VTRLDialog.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/kit/views/VTRLLocationView.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/operations/VTRLKwivoAuxiliaries.h"
#include "app/operations/VTRLRatingIndicatorCell.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLRelatedApplicationTableCellView.h"
#include "app/panes/uninstall/VTRLRelatedApplicationsPaneController.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "app/shell/pane/VTRLPaneWelcomeView.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "platform/plist/UserDefaults.h"
#include "platform/widgets/VTRLOpenPanel.h"
#include "platform/widgets/Workspace.h"
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/app/panes/uninstall/RelicsFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/WaitUntil.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using RelicsFixtures::FakeReverseSearch;
using RelicsFixtures::relatedApplication;
using RelicsFixtures::StringTableBundle;
using Set = VTRLRelatedApplicationsSearchController::RelatedApplicationSet;

namespace {

// A main window with the group panes, this pane and a recording Applications pane; a fake
// reverse search; the consent in a home of its own; the test seams (statistics, dialogs
// answered); answers for the open panel.
struct RelatedPaneFixture
{
    // The members are destroyed in reverse order, after the destructor's body: the container goes
    // first and the file tree last, so the files outlast everything that may refer to them.
    FixtureTree fx;
    ShellFixtures::TestMainWindow main;
    StringTableBundle strings;
    PaneTestSeams seams;
    // Set by install() in the constructor and never deleted by the fixture.
    FakeReverseSearch* search = nullptr;
    QWidget container;
    // What the panel was asked for, and what it answers next (nothing: cancelled).
    QStringList panels;
    // Stays in force until a test changes it, so every later click on a choose button gets the
    // same answer.
    std::optional<QUrl> chosen;

    // consent: given (true), refused for good (false), or not asked yet (nullopt).
    explicit RelatedPaneFixture(std::optional<bool> consent = true)
    {
        // Has to come before the consent is stored, so that it lands in this test's domain and not
        // in another.
        platform::UserDefaults::setStandardDomain(QStringLiteral("com.example.related"));
        // Asks whether a value is there, not whether it is true: a refusal (false) enters the
        // branch as well and is stored as an answer. Only nullopt leaves the consent open, so that
        // the pane has to ask.
        if (consent) {
            platform::UserDefaults::standard().setValue(QStringLiteral("AskForKwivoUsage"), 0);
            VTRLKwivoAuxiliaries::enableKwivo(*consent);
        }
        // Installed before a test can open a pane, because a pane opened with an item sends its
        // request at once.
        search = FakeReverseSearch::install();
        // The switcher makes panes from class names. The Applications pane's name is bound to a
        // recording class here, which lets a test see in the pane log what it was opened with.
        VTRLPaneControllerClasses::registerClass<VTRLPaneHostingPaneController>(
            QStringLiteral("VTRLPaneHostingPaneController"));
        VTRLPaneControllerClasses::registerClass<VTRLRelatedApplicationsPaneController>(
            QStringLiteral("VTRLRelatedApplicationsPaneController"));
        VTRLPaneControllerClasses::registerClass<RelicsFixtures::InspectedApplicationsPane>(
            QStringLiteral("VTRLApplicationsPaneController"));
        // Short enough for the group pane's row to start spinning during a test's wait. The
        // destructor sets it to 0 again, as the delay is shared by all group panes.
        VTRLPaneHostingPaneController::setProgressIndicatorDelay(std::chrono::milliseconds(1));
        // The responder captures this fixture, so the destructor has to take it out again before
        // the members go.
        VTRLOpenPanel::setTestResponder([this](VTRLOpenPanel& panel) {
            // The flags are printed as 1 or 0, so one string comparison checks all four and the
            // list's length tells how often the panel was opened.
            panels << QStringLiteral("files %1, folders %2, several %3, new folders %4")
                          .arg(panel.canChooseFiles())
                          .arg(panel.canChooseDirectories())
                          .arg(panel.allowsMultipleSelection())
                          .arg(panel.canCreateDirectories());
            // Returned untouched when nothing is chosen, which the pane takes as a cancelled
            // panel.
            VTRLOpenPanel::Answer answer;
            if (chosen) {
                answer.result = VTRLOpenPanel::NSModalResponseOK;
                answer.urls = {*chosen};
            }
            return answer;
        });
        // The log is shared by the process. An entry left by an earlier test could otherwise
        // satisfy a check that only asks whether a line is contained.
        ShellFixtures::paneLog().clear();
        // A real size and a shown container give the pane a layout, which the geometry checks and
        // the clicks depend on.
        container.resize(800, 500);
        container.show();
    }
    // The order matters: no new panel answers, then the fading dialogs, then the window and the
    // work its closing queues. Only after that do the search manager and the test's defaults go,
    // since closing may still use both.
    ~RelatedPaneFixture()
    {
        VTRLOpenPanel::setTestResponder({});
        // A consent dialog still fading ends here, not after the window it belongs to.
        waitUntil([] { return VTRLDialog::openDialogCount() == 0; });
        main.window->close();
        serveWhatIsQueued();
        VTRLPaneHostingPaneController::setProgressIndicatorDelay(std::chrono::milliseconds(0));
        VTRLPathSearchControllerManager::destroy();
        platform::UserDefaults::setStandardDomain(QString());
    }

    VTRLPaneDescriptionPtr description() const
    {
        return main.switcher->paneDescriptionForPath(
            QStringLiteral("more.freeDiskSpace.relatedApplications"));
    }
    // The pane is built on the fixture's container, so the tests declare it after the fixture and
    // it is destroyed first. Without an item it stays at the welcome view; with one it starts
    // searching right away.
    std::unique_ptr<VTRLRelatedApplicationsPaneController> open(const QVariant& item = QVariant())
    {
        return std::make_unique<VTRLRelatedApplicationsPaneController>(&container, description(), item);
    }
    // Writes a real file directly in the fixture's home, so a second call with another name gives
    // a distinct item that exists.
    QUrl file(const QString& name) const
    {
        return QUrl::fromLocalFile(fx.writeFile(fx.home() + QLatin1Char('/') + name, "data"));
    }
    qint64 counter(const char* key) const { return seams.stats().counterForStatsKey(QLatin1String(key)); }
};

QStringList rowTitles(const VTRLRelatedApplicationsPaneController& pane)
{
    QStringList titles;
    // Goes by the arranged objects, so the titles come in the order the table shows. A missing
    // rating is written as -1, which no rated application in these tests has.
    for (const QVariant& row : pane.relatedAppsController()->arrangedObjects())
        if (const auto application =
                std::dynamic_pointer_cast<VTRLRelatedApplication>(VTRLModelObject::fromVariant(row)))
            titles << QStringLiteral("%1 %2")
                          .arg(application->displayName())
                          .arg(application->rating().value_or(-1));
    return titles;
}

bool searching(const VTRLRelatedApplicationsPaneController& pane)
{
    // The indicator may be null when nothing is being searched, so it is tested before it is asked
    // whether it is shown.
    return pane.loadingIndicator() && PaneOverlays::isShown(pane.loadingIndicator());
}

} // namespace

TEST(RelatedApplicationsPane, WithoutAnItemOnlyTheWelcomeViewShowsAndACancelledChoiceChangesNothing)
{
    RelatedPaneFixture fixture;
    auto pane = fixture.open();
    ASSERT_EQ(pane->view()->objectName(), QStringLiteral("RelatedApplicationsPane"));
    VTRLPaneWelcomeView* welcome = pane->startContainer();
    // Comparing the whole list of direct children proves that the results view is not in the tree
    // at all, rather than merely covered or hidden.
    EXPECT_EQ(pane->view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly), QList<QWidget*>{welcome});
    EXPECT_EQ(welcome->geometry(), pane->view()->rect());
    EXPECT_EQ(welcome->titleLabel()->stringValue(), fixture.description()->title());
    EXPECT_EQ(welcome->descriptionLabel()->stringValue(),
              StringTableBundle::text("_RELATED_APPLICATIONS_START_LABEL_"));
    EXPECT_EQ(welcome->button()->cell()->title(), StringTableBundle::text("_SELECT_"));
    ASSERT_NE(welcome->imageView()->pixmap().isNull(), true) << "the magnet is shipped";
    // Saves a picture for people to look at; nothing is checked against it.
    pane->view()->grab().save(RelicsFixtures::reviewFolder() +
                              QStringLiteral("/related-applications-welcome.png"));

    // No answer has been set in the fixture, so the panel counts as cancelled. It must have been
    // opened once, and the pane must be as before with no request sent.
    welcome->button()->click();
    EXPECT_EQ(fixture.panels, QStringList{"files 1, folders 1, several 0, new folders 0"});
    EXPECT_EQ(pane->view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly), QList<QWidget*>{welcome});
    EXPECT_TRUE(fixture.search->asked.isEmpty());
}

TEST(RelatedApplicationsPane, AChosenFileIsSearchedWithTheConsentAsItIsWhenTheSearchStarts)
{
    struct Case
    {
        const char* name;
        // What the defaults hold before the pane opens; nullopt makes the pane ask.
        std::optional<bool> stored;
        std::optional<bool> dialogAnswer; // the consent dialog's answer, when it is asked
        bool useKwivo;
    };
    const Case cases[] = {
        {"given", true, std::nullopt, true},
        {"refused for good", false, std::nullopt, false},
        {"asked and given", std::nullopt, true, true},
        {"asked and refused", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelatedPaneFixture fixture(c.stored);
        // Rows in which no dialog is expected get Deny. Were the "given" row asked all the same,
        // it would be refused, and the search would run without the consent it expects.
        fixture.seams.answerDialogs(c.dialogAnswer.value_or(false) ? PaneTestSeams::Button::Confirm
                                                                   : PaneTestSeams::Button::Deny);
        auto pane = fixture.open();
        fixture.chosen = fixture.file(QStringLiteral("notes.txt"));
        pane->startContainer()->button()->click();
        // With the consent still open, the request goes out only after the dialog has been
        // answered through the event loop, so it cannot be expected right after the click.
        ASSERT_TRUE(waitUntil([&] { return !fixture.search->pending.isEmpty(); }));
        // Tests whether an answer is present, not its value: "asked and refused" holds false and
        // still expects one dialog.
        EXPECT_EQ(fixture.seams.shownDialogs().size(), c.dialogAnswer ? 1 : 0);
        // Comparing the whole list also proves that the file was requested only once.
        EXPECT_EQ(fixture.search->asked,
                  (QList<QPair<QString, bool>>{{fixture.chosen->toLocalFile(), c.useKwivo}}));
        EXPECT_EQ(pane->fileInfoView()->location(), QVariant(*fixture.chosen));
        EXPECT_TRUE(PaneOverlays::isShown(pane->relatedAppsContainer()));
        EXPECT_FALSE(PaneOverlays::isShown(pane->startContainer()));
        EXPECT_TRUE(searching(*pane));
        EXPECT_EQ(pane->loadingIndicator()->text(),
                  StringTableBundle::text("_RELATED_APPLICATIONS_PANE_SEARCH_LABEL_"));
    }
}

TEST(RelatedApplicationsPane, NothingFoundShowsThePlaceholderWithItsButtonAndANilAnswerAddsNothing)
{
    RelatedPaneFixture fixture;
    const QUrl first = fixture.file(QStringLiteral("a.txt"));
    auto pane = fixture.open(first);
    ASSERT_EQ(fixture.search->pending.size(), 1);
    EXPECT_TRUE(searching(*pane));
    EXPECT_FALSE(PaneOverlays::isShown(pane->placeholderView()));

    // An empty set is a finished search without a hit, unlike the nullopt further down, which is
    // no answer at all.
    fixture.search->answer(Set{});
    EXPECT_FALSE(searching(*pane));
    ASSERT_TRUE(PaneOverlays::isShown(pane->placeholderView()));
    VTRLPanePlaceholderView* placeholder = pane->placeholderView();
    EXPECT_EQ(placeholder->parentWidget(), pane->relatedAppsContainer());
    EXPECT_EQ(placeholder->geometry(), pane->relatedAppsContainer()->rect());
    const QList<QWidget*> stack =
        pane->relatedAppsContainer()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly); // bottom first
    // The children are listed from bottom to top, so the next index means directly above the
    // table, with nothing in between.
    EXPECT_EQ(stack.indexOf(placeholder), stack.indexOf(pane->relatedAppTableView()) + 1)
        << "just above the table";
    EXPECT_EQ(placeholder->info(), StringTableBundle::text("_PANE_PLACEHOLDER_VIEW_NO_RESULTS_"));
    EXPECT_EQ(placeholder->button()->cell()->title(), StringTableBundle::text("_SELECT_FILE_"));
    EXPECT_EQ(placeholder->button()->toolTip(), StringTableBundle::text("_TOOLTIP_SELECT_FILE_"));
    EXPECT_EQ(fixture.counter("relatedApplicationsSearchCount"), 1);

    // Its button chooses anew; the search step hides it again.
    fixture.chosen = fixture.file(QStringLiteral("b.txt"));
    placeholder->button()->click();
    // Only this click opened the panel; the first file was handed to the pane when it was opened.
    EXPECT_EQ(fixture.panels.size(), 1);
    ASSERT_EQ(fixture.search->pending.size(), 1);
    EXPECT_FALSE(PaneOverlays::isShown(placeholder));
    EXPECT_TRUE(searching(*pane));
    // No set at all must end the spinner too, and must leave the list empty.
    fixture.search->answer(std::nullopt);
    EXPECT_TRUE(pane->relatedAppsController()->content().isEmpty());
    EXPECT_FALSE(searching(*pane));
}

TEST(RelatedApplicationsPane, TheSearchedItemStaysInSightAboveTheSpinnerAndThePlaceholder)
{
    RelatedPaneFixture fixture;
    const QUrl file = fixture.file(QStringLiteral("notes.txt"));
    auto pane = fixture.open(file);
    QWidget* results = pane->relatedAppsContainer();
    VTRLLocationView* location = pane->fileInfoView();
    VTRLTableView* table = pane->relatedAppTableView();
    // Before the layout has run both views can have no height, and the centres used below would
    // then not lie inside them.
    ASSERT_TRUE(waitUntil([&] { return location->height() > 0 && table->height() > 0; }));
    // What is seen at a point of the results view: the topmost of its children there.
    const auto seenAt = [results](const QPoint& point) {
        // childAt() gives the deepest widget at the point, such as a label inside the placeholder.
        // The loop climbs to the direct child of the results view, and yields null where there is
        // none.
        QWidget* child = results->childAt(point);
        while (child && child->parentWidget() != results)
            child = child->parentWidget();
        return child;
    };
    struct Case
    {
        const char* state;
        // The steps run in table order on the same pane: the second answers the request that the
        // first one found still pending.
        std::function<void()> step;
        // A function, so that the overlay is fetched after its step, when it is the one that step
        // brought up.
        std::function<QWidget*()> overlay;
    };
    const Case cases[] = {
        {"searching", [] {}, [&] { return static_cast<QWidget*>(pane->loadingIndicator()); }},
        {"nothing found", [&] { fixture.search->answer(Set{}); },
         [&] { return static_cast<QWidget*>(pane->placeholderView()); }},
    };
    for (const Case& c : cases) {
        c.step();
        QWidget* overlay = c.overlay();
        ASSERT_TRUE(PaneOverlays::isShown(overlay)) << c.state;
        EXPECT_EQ(seenAt(location->geometry().center()), location) << c.state;
        EXPECT_EQ(seenAt(table->geometry().center()), overlay) << c.state;
        EXPECT_EQ(location->location(), QVariant(file)) << c.state;
    }
    pane->view()->grab().save(RelicsFixtures::reviewFolder() +
                              QStringLiteral("/related-applications-nothing-found.png"));
}

TEST(RelatedApplicationsPane, RowsAreSortedRatedNeverSelectedOfferOnlyTheRevealItemAndInspect)
{
    RelatedPaneFixture fixture;
    ASSERT_TRUE(serveWhatIsQueued()); // the window's first pane (of no class here)
    const QUrl file = fixture.file(QStringLiteral("shared.dat"));
    // Opened through the switcher instead of open(), because the spinning row and the inspect
    // button need the group pane and the main window around it.
    fixture.main.switcher->selectPaneForPath(QStringLiteral("more.freeDiskSpace.relatedApplications"), file);
    QPointer<VTRLPaneHostingPaneController> group;
    VTRLRelatedApplicationsPaneController* pane = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Read afresh on every pass, since the active panes change while the window is being set
        // up. Both slides must be over as well, so that the rows lie where they are clicked later.
        group = VTRLPaneHostingPaneController::activeGroupPane();
        pane = group ? dynamic_cast<VTRLRelatedApplicationsPaneController*>(group->activePaneController())
                     : nullptr;
        return pane && !group->slideAnimation() && !fixture.main.switcher->isSliding();
    }));
    // The group pane's row spins while the search runs.
    const QString id = QStringLiteral("relatedApplications");
    EXPECT_TRUE(waitUntil([&] { return group->identifiers().contains(id); }));
    ASSERT_EQ(fixture.search->pending.size(), 1);
    // Given out of order (0.9, 0.2, 0.55), so the rows can only match if the pane sorts them
    // itself.
    fixture.search->answer(Set{relatedApplication(QStringLiteral("zebra"), 0.9),
                               relatedApplication(QStringLiteral("Alpha"), 0.2),
                               relatedApplication(QStringLiteral("mango"), 0.55)});
    EXPECT_FALSE(group->identifiers().contains(id));
    // The row must not be spinning, nor have a delayed start outstanding that would set it
    // spinning after the search has ended.
    EXPECT_FALSE(group->hasPendingProgressIndicator(id));
    EXPECT_EQ(rowTitles(*pane), (QStringList{"Alpha 0.2", "mango 0.55", "zebra 0.9"}));

    VTRLTableView* table = pane->relatedAppTableView();
    ASSERT_EQ(table->numberOfRows(), 3);
    EXPECT_EQ(table->rectOfRow(1).height(), 41);
    // A real click in the middle of a row, which must select nothing in the table or in the
    // controller; hence there is nothing for Quick Look either.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->rectOfRow(1).center());
    EXPECT_TRUE(table->selectedRowIndexes().isEmpty());
    EXPECT_TRUE(pane->relatedAppsController()->selectedObjects().isEmpty());
    EXPECT_EQ(pane->numberOfQuickLookItemsInTableView(table), 0);

    // Row 1 is the second after sorting, mango, which is where the expected rating of 0.55 comes
    // from.
    auto* row = dynamic_cast<VTRLRelatedApplicationTableCellView*>(table->viewAtColumnRow(0, 1, true));
    ASSERT_NE(row, nullptr);
    EXPECT_DOUBLE_EQ(row->ratingCell().rating(), 0.55);
    EXPECT_GT(row->textField()->frame().height(), 0);
    pane->view()->grab().save(RelicsFixtures::reviewFolder() +
                              QStringLiteral("/related-applications-rows.png"));

    // Row -1 stands for a click beside the rows, where no menu may open.
    EXPECT_FALSE(pane->tableViewShouldOpenMenuForRow(table, -1));
    EXPECT_TRUE(pane->tableViewShouldOpenMenuForRow(table, 0));
    QStringList revealed;
    // The hook captures a local list, so it is removed again as soon as the menu item has run.
    // Returning true reports the request as done.
    platform::Workspace::setRecordingHook([&](const platform::Workspace::Request& request) {
        revealed << request.argument;
        return true;
    });
    // The caller owns the menu. Row 2 is zebra after sorting, which gives the path expected below.
    std::unique_ptr<QMenu> menu(pane->tableViewMenuForRow(table, 2));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), StringTableBundle::text("_REVEAL_IN_FINDER_"));
    menu->actions().first()->trigger();
    platform::Workspace::setRecordingHook({});
    EXPECT_EQ(revealed, QStringList{"/Applications/zebra.app"});

    // The row's inspect button opens its application in the Applications pane.
    const QRectF button = row->inspectButton()->frame().translated(row->frame().topLeft());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, button.center().toPoint());
    EXPECT_EQ(fixture.counter("relatedApplicationsInspectCount"), 1);
    EXPECT_TRUE(ShellFixtures::paneLog().contains(QStringLiteral("made applications with com.example.mango")))
        << ShellFixtures::paneLog().join(QStringLiteral("; ")).toStdString();
}

TEST(RelatedApplicationsPane, ASecondItemDuringASearchCancelsItAndStartsOverWithAnEmptyList)
{
    RelatedPaneFixture fixture;
    auto pane = fixture.open(fixture.file(QStringLiteral("first.txt")));
    // The first search is complete and has a row, so the list has something to lose when the next
    // item comes.
    fixture.search->answer(Set{relatedApplication(QStringLiteral("Old"), 0.5)});
    ASSERT_EQ(rowTitles(*pane), QStringList{"Old 0.5"});

    // A search under way for another item.
    const QUrl second = fixture.file(QStringLiteral("second.txt"));
    pane->updateItem(second);
    ASSERT_EQ(fixture.search->pending.size(), 1);
    const QUrl third = fixture.file(QStringLiteral("third.txt"));
    pane->updateItem(third);
    // Each updateItem() cancels once, even the one for the second file, which came when no request
    // was out. That makes 2 here; the later update and the closing bring it to 4.
    EXPECT_EQ(fixture.search->cancels, 2);
    EXPECT_TRUE(pane->relatedAppsController()->content().isEmpty());
    EXPECT_EQ(pane->fileInfoView()->location(), QVariant(third));
    // The cancelled request's empty answer arrives later and changes nothing.
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_TRUE(searching(*pane));
    EXPECT_FALSE(PaneOverlays::isShown(pane->placeholderView()));
    ASSERT_EQ(fixture.search->pending.size(), 1);
    // The fake still holds exactly one request, and it must be the newest: the cancelled one may
    // neither linger nor be sent again.
    EXPECT_EQ(fixture.search->pending.first().url, third);
    fixture.search->answer(Set{relatedApplication(QStringLiteral("New"), 0.7)});
    EXPECT_EQ(rowTitles(*pane), QStringList{"New 0.7"});
    // Counts finished searches: the first and the third file. The second was cancelled before its
    // answer and does not count.
    EXPECT_EQ(fixture.counter("relatedApplicationsSearchCount"), 2);

    // Closing cancels the search.
    pane->updateItem(second);
    pane->willBeClosed();
    EXPECT_EQ(fixture.search->cancels, 4);
    EXPECT_TRUE(fixture.search->pending.isEmpty());
}

TEST(RelatedApplicationsPane, ASetOfFilesIsSearchedFileByFileAndEachApplicationListedOnceAtItsBest)
{
    RelatedPaneFixture fixture;
    const QList<QUrl> files = {fixture.file(QStringLiteral("one.txt")),
                               fixture.file(QStringLiteral("two.txt"))};
    // The list travels inside one QVariant, the same parameter that takes a single URL in the
    // other tests.
    auto pane = fixture.open(QVariant::fromValue(files));
    EXPECT_EQ(pane->fileInfoView()->location(), QVariant::fromValue(files));
    ASSERT_EQ(fixture.search->pending.size(), 1) << "one request at a time";
    EXPECT_EQ(fixture.search->pending.first().url, files.at(0));

    // Shared comes in both answers, with 0.3 and then 0.9, and must end up as one row at 0.9.
    // First has no rating and must still be listed, shown as -1 by rowTitles().
    fixture.search->answer(Set{relatedApplication(QStringLiteral("Shared"), 0.3),
                               relatedApplication(QStringLiteral("First"), std::nullopt)});
    EXPECT_TRUE(searching(*pane)) << "until the last answer";
    // The first answer is held back: the list stays empty until the last file has been answered,
    // while the request for the second goes out at once.
    EXPECT_TRUE(pane->relatedAppsController()->content().isEmpty());
    ASSERT_EQ(fixture.search->pending.size(), 1);
    EXPECT_EQ(fixture.search->pending.first().url, files.at(1));

    fixture.search->answer(Set{relatedApplication(QStringLiteral("Shared"), 0.9)});
    EXPECT_FALSE(searching(*pane));
    EXPECT_EQ(rowTitles(*pane), (QStringList{"First -1", "Shared 0.9"}));
    // The set counts as one search, although two requests were answered for it.
    EXPECT_EQ(fixture.counter("relatedApplicationsSearchCount"), 1);
}
