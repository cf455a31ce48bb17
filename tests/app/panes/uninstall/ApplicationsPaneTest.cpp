// The Applications pane over a fake applications search: opening, items, the filters and
// sort orders in the pane, the search's results, the selection and its related-files
// runs, the placeholders, the split and the prioritised rows.
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLProtectedAppPlaceholderView.h"
#include "app/panes/uninstall/VTRLRelicApplicationTableCellView.h"
#include "platform/plist/UserDefaults.h"
#include "platform/widgets/Workspace.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/app/panes/uninstall/ApplicationsPaneFixture.h"
#include "tests/app/panes/uninstall/RelatedFilesTreeFixtures.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Pane = VTRLApplicationsPaneController;

// Whether the view is shown over the side.
bool shownIn(const QWidget* view, const QWidget* side)
{
    // isVisibleTo asks whether the view would show if the side did, so the answer does not depend
    // on the state of the window. A null view counts as not shown, which lets callers pass views
    // that were never made.
    return view && view->parentWidget() == side && view->isVisibleTo(side);
}

QString selectedName(const Pane& pane)
{
    // An empty name stands for no single selected application.
    return pane.selectedApplication() ? pane.selectedApplication()->displayName() : QString();
}

QStringList names(const QList<VTRLApplicationBundlePtr>& applications)
{
    QStringList list;
    for (const auto& application : applications)
        list.append(application->displayName());
    return list;
}

qint64 searchCount(const ApplicationsPaneFixture& f)
{
    return f.seams.stats().counterForStatsKey(QString::fromLatin1(Pane::kRelatedFilesSearchCountKey));
}

void typeSearchText(Pane& pane, const QString& text)
{
    // Selecting everything first makes the typed text replace the old one. Typing an empty string
    // would send no key at all, so Backspace deletes the selection instead. Key events also make
    // the field report an edit by the user, which setText does not.
    pane.searchField()->selectAll();
    if (text.isEmpty())
        QTest::keyClick(pane.searchField(), Qt::Key_Backspace);
    else
        QTest::keyClicks(pane.searchField(), text);
}

} // namespace

TEST(ApplicationsPane, TheFirstOpeningShowsThirdPartyApplicationsAndStartsTheSearch)
{
    ApplicationsPaneFixture f;
    // The records are set without running the search, so the pane opens on a search that has no
    // results and has to start it itself.
    f.search->setInstalled({f.record("Editor", "org.editor"), f.record("Clock", "com.apple.clock", 4)});
    Pane* pane = f.open();
    // Before the search has run, third party although nothing is listed yet.
    EXPECT_EQ(pane->filterType(), Pane::kFilterThirdParty);
    EXPECT_EQ(pane->filterPopUp()->currentData().toInt(), Pane::kFilterThirdParty);
    EXPECT_EQ(Pane::rememberedFilterType(), Pane::kFilterThirdParty);
    EXPECT_TRUE(pane->applications().isEmpty());
    EXPECT_TRUE(shownIn(pane->placeholderView(), pane->relatedFilesSide()));
    // It leaves the related files' bar uncovered.
    const QWidget* bar = pane->relatedFilesScrollView()->barView();
    // The geometry is settled by a later layout pass, hence the wait. The bar sits deeper in the
    // widget tree, so its rectangle is mapped into the side's coordinates, which are also those of
    // the placeholder. The checks on emptiness and height keep an unfinished layout from passing.
    EXPECT_TRUE(waitUntil([&] {
        const QRect barRect(bar->mapTo(pane->relatedFilesSide(), QPoint()), bar->size());
        const QRect placeholder = pane->placeholderView()->geometry();
        return !barRect.isEmpty() && placeholder.height() > barRect.height() &&
               !placeholder.intersects(barRect);
    }));
    // The rating legend over it.
    EXPECT_TRUE(shownIn(pane->applicationRatingDescriptionView(), pane->relatedFilesSide()));
    // Qt keeps sibling widgets in stacking order in the children list, so a higher index means
    // drawn on top.
    const QObjectList stack = pane->relatedFilesSide()->children();
    EXPECT_GT(stack.indexOf(pane->applicationRatingDescriptionView()),
              stack.indexOf(pane->placeholderView()));
    EXPECT_EQ(pane->placeholderView()->info(),
              QStringLiteral("Choose an application to see the files that belong to it."));
    // Clock is published by the same run but hidden by the third-party filter.
    ASSERT_TRUE(waitUntil([&] { return f.listedNames() == QStringList{"Editor"}; }));
    EXPECT_EQ(f.searchStarts(), 1);
    // The pop-ups as built, titled from the string table.
    EXPECT_EQ(pane->filterPopUp()->count(), 7);
    EXPECT_EQ(pane->filterPopUp()->itemText(0), QStringLiteral("All"));
    EXPECT_EQ(pane->sortingPopUp()->count(), 3);
    EXPECT_EQ(pane->sortingPopUp()->currentData().toInt(), Pane::kSortingName);
}

TEST(ApplicationsPane, AnOpeningFallsBackToThirdPartyThenToAllWhenTheRememberedFilterShowsNothing)
{
    struct Case
    {
        const char* what;
        QStringList installed; // "Name" third party, "sys:Name" a system application
        int remembered;
        int expected;
    };
    const Case cases[] = {
        {"the remembered filter shows something",
         {"Editor", "sys:Clock"},
         Pane::kFilterSystem,
         Pane::kFilterSystem},
        {"store applications: none", {"Editor", "sys:Clock"}, Pane::kFilterAppStore, Pane::kFilterThirdParty},
        {"no third party either", {"sys:Clock"}, Pane::kFilterAppStore, Pane::kFilterAll},
    };
    // A new fixture for each case keeps the remembered filter and the selection of one case out of
    // the next.
    for (const Case& c : cases) {
        ApplicationsPaneFixture f;
        QList<VTRLApplicationBundlePtr> installed;
        for (const QString& name : c.installed) {
            // The four characters of "sys:" are cut off, so "sys:Clock" becomes a record named
            // Clock with the identifier com.apple.Clock.
            installed.append(name.startsWith("sys:") ? f.record(name.mid(4), "com.apple." + name.mid(4), 4)
                                                     : f.record(name, "org." + name));
        }
        // The fallback needs results to judge by, so the run has to end before the pane is opened.
        f.runSearch(installed);
        // The first pane serves only to store the filter; the second one reads it on opening. In
        // the last case the App Store filter shows nothing, third party hides Clock because of its
        // identifier, and so All is left.
        f.open()->updateFilterUsingType(c.remembered);
        f.close();
        Pane* pane = f.open();
        EXPECT_EQ(pane->filterType(), c.expected) << c.what;
        EXPECT_EQ(pane->filterPopUp()->currentData().toInt(), c.expected) << c.what;
        EXPECT_FALSE(pane->applications().isEmpty()) << c.what;
    }
}

TEST(ApplicationsPane, WithoutAnItemTheApplicationSelectedLastIsSelectedAgain)
{
    ApplicationsPaneFixture f;
    f.runSearch(
        {f.record("Alpha", "org.alpha"), f.record("Beta", "org.beta"), f.record("Gamma", "org.gamma")});
    Pane* pane = f.open();
    // Rows are sorted by name, so row 1 is Beta. The selection is remembered outside the pane and
    // survives its closing.
    pane->applicationsTable()->selectRowIndexes({1}, false);
    EXPECT_EQ(Pane::lastSelectedApplication()->displayName(), QStringLiteral("Beta"));
    f.close();

    pane = f.open();
    EXPECT_EQ(selectedName(*pane), QStringLiteral("Beta"));
    // The row is selected in the table too, not just held as the pane's application.
    EXPECT_EQ(pane->applicationsTable()->selectedRowIndexes(), QList<int>{1});
    // Its related files are searched again (the search answers from what it found).
    EXPECT_EQ(f.search->requests.last().application->displayName(), QStringLiteral("Beta"));
    EXPECT_FALSE(shownIn(pane->placeholderView(), pane->relatedFilesSide()));
}

TEST(ApplicationsPane, AListedItemIsSelectedAndTheSearchRunsAgain)
{
    struct Case
    {
        const char* what;
        // The item is built by a function because its path lies in the fixture's own tree, which
        // exists only once the case runs.
        std::function<QVariant(const ApplicationsPaneFixture&)> item;
        QString opener;
    };
    const auto editorURL = [](const ApplicationsPaneFixture& f) {
        return QUrl::fromLocalFile(f.fx.path(QStringLiteral("/Applications/Editor.app")));
    };
    const Case cases[] = {
        {"a URL", [&](const auto& f) { return QVariant(editorURL(f)); }, {}},
        {"a URL ending with a slash",
         [&](const auto& f) { return QVariant(QUrl(editorURL(f).toString() + QStringLiteral("/"))); },
         {}},
        {"an application record",
         [](const auto& f) { return VTRLModelObject::variant(f.record("Editor", "org.editor")); },
         {}},
        {"another pane's map",
         [&](const auto& f) {
             // The map carries the opener next to the application; the other kinds of item leave
             // the opener empty.
             return QVariant(
                 QVariantMap{{"application", editorURL(f)}, {"opener", QStringLiteral("containers")}});
         },
         QStringLiteral("containers")},
    };
    // The items never share a record object with the list: they are URLs or, in the third case, a
    // new record with the same path and identifier. The pane therefore has to find the listed
    // application by comparing.
    for (const Case& c : cases) {
        ApplicationsPaneFixture f;
        f.runSearch({f.record("Alpha", "org.alpha"), f.record("Editor", "org.editor")});
        // As the pane shown before leaves it.
        f.search->stopSearch();
        // Read after runSearch, whose own start must not be counted as the pane's.
        const int starts = f.searchStarts();
        Pane* pane = f.open(c.item(f));
        EXPECT_EQ(selectedName(*pane), QStringLiteral("Editor")) << c.what;
        // Exactly one search, made with the listed record and not by URL.
        ASSERT_EQ(f.search->requests.size(), 1) << c.what;
        EXPECT_EQ(f.search->requests[0].application->displayName(), QStringLiteral("Editor")) << c.what;
        EXPECT_EQ(pane->opener(), c.opener) << c.what;
        // Found among the listed applications: no item run starts the search again, the
        // pane does.
        EXPECT_TRUE(waitUntil([&] { return f.searchStarts() == starts + 1; })) << c.what;
    }
}

TEST(ApplicationsPane, AnApplicationOutsideTheSearchedFoldersIsAddedSelectedAndCountedOnce)
{
    ApplicationsPaneFixture f;
    // The bundle is really made on disk, since an item with nothing at its place is dropped
    // without a search.
    const QString path = f.fx.makeApplication(f.fx.homePath(QStringLiteral("Downloads")),
                                              QStringLiteral("Outside"), QStringLiteral("org.outside"));
    const QUrl url = QUrl::fromLocalFile(path);
    f.runSearch({f.record("Editor", "org.editor")});
    f.search->stopSearch();
    const int starts = f.searchStarts();
    Pane* pane = f.open(url);
    // The item stays noted as passed until the search lists it, because there is no row to select
    // yet.
    EXPECT_EQ(pane->passedApp(), QVariant(url));
    EXPECT_EQ(pane->filterType(), Pane::kFilterThirdParty);
    ASSERT_EQ(f.search->requests.size(), 1);
    // A copy is kept because selecting the application appends further requests, which may move
    // the elements of the list.
    FakeApplicationsSearch::Request run = f.search->requests[0];
    EXPECT_EQ(run.url, url);
    // The applications search is not restarted at this point; that waits until the item's own run
    // has completed.
    EXPECT_EQ(f.searchStarts(), starts);

    run.start();
    EXPECT_TRUE(pane->searchingRelatedFiles());
    // The search lists the application (as the real one does) and the pane selects it.
    auto outside = std::make_shared<VTRLApplicationBundle>();
    // The URL has to equal the passed one, as this is how the new result is recognised as the
    // awaited item.
    outside->setURL(url);
    outside->setDisplayName(QStringLiteral("Outside"));
    outside->setIdentifier(QStringLiteral("org.outside"));
    f.search->addResult(outside);
    ASSERT_TRUE(waitUntil([&] { return selectedName(*pane) == QStringLiteral("Outside"); }));
    EXPECT_FALSE(shownIn(pane->placeholderView(), pane->relatedFilesSide()));
    // Once selected, the item is no longer pending, so a later result cannot be taken for it
    // again. The count stays at 0 until the run completes.
    EXPECT_FALSE(pane->passedApp().isValid());
    EXPECT_EQ(searchCount(f), 0);

    // The files are set before the completion is called, so the pane finds them on the record when
    // it is told that the run ended.
    outside->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{});
    run.applicationCompletion(outside);
    EXPECT_EQ(searchCount(f), 1);
    EXPECT_FALSE(pane->searchingRelatedFiles());
    EXPECT_FALSE(pane->loadingIndicator());
    EXPECT_TRUE(waitUntil([&] { return f.searchStarts() == starts + 1; }));
    // The selection's own run completes too; it counts nothing.
    for (const auto& request : f.search->requests) {
        // The item's own request has applicationCompletion only, so it is skipped here and not
        // completed a second time.
        if (request.completion)
            request.completion();
    }
    EXPECT_EQ(searchCount(f), 1);
}

TEST(ApplicationsPane, AnItemWithNothingAtItsPlaceIsNotListed)
{
    ApplicationsPaneFixture f;
    f.runSearch({f.record("Editor", "org.editor")});
    f.search->stopSearch();
    const int starts = f.searchStarts();
    // The path is well formed, but no bundle was created there, so the pane starts no
    // related-files search and forgets the item.
    Pane* pane = f.open(QUrl::fromLocalFile(f.fx.path(QStringLiteral("/Applications/Missing.app"))));
    EXPECT_TRUE(f.search->requests.isEmpty());
    EXPECT_FALSE(pane->passedApp().isValid());
    // With no item run to wait for, the pane starts the applications search itself.
    EXPECT_TRUE(waitUntil([&] { return f.searchStarts() == starts + 1; }));
    // Handing an item to an open pane follows the same rule as opening on it.
    pane->updateItem(QUrl::fromLocalFile(f.fx.path(QStringLiteral("/Applications/Gone.app"))));
    EXPECT_TRUE(f.search->requests.isEmpty());
    EXPECT_EQ(f.listedNames(), QStringList{"Editor"});
}

TEST(ApplicationsPane, TheRightSideShowsTheItemsFilesOrSaysWhyThereAreNone)
{
    ApplicationsPaneFixture f;
    VTRLApplicationBundlePtr editor = f.record("Editor", "org.editor");
    VTRLApplicationBundlePtr clock = f.record("Clock", "com.apple.clock", 4);
    f.fx.makeApplication(f.fx.path(QStringLiteral("/Applications")), QStringLiteral("Clock"),
                         QStringLiteral("com.apple.clock"));
    f.runSearch({editor, clock});
    const QUrl missing = QUrl::fromLocalFile(f.fx.path(QStringLiteral("/Applications/Missing.app")));
    // This folder exists on disk, unlike the missing path, yet both have to end in the same
    // message.
    const QUrl folder = QUrl::fromLocalFile(f.fx.mkdir(f.fx.homePath(QStringLiteral("Documents/Letters"))));
    // What the right side shows: exactly one of these.
    const auto rightSide = [](const Pane& pane) {
        // All visible overlays are collected, so two shown at once give a joined text such as
        // "protected, loading" and fail the comparison. The outline counts only when nothing
        // covers it.
        QStringList shown;
        if (shownIn(pane.protectedAppPlaceholderView(), pane.relatedFilesSide()))
            shown << QStringLiteral("protected");
        if (shownIn(pane.noResultsPlaceholderView(), pane.relatedFilesSide()))
            shown << QStringLiteral("no results");
        if (shownIn(pane.placeholderView(), pane.relatedFilesSide()))
            shown << QStringLiteral("placeholder");
        if (shownIn(pane.loadingIndicator(), pane.relatedFilesSide()))
            shown << QStringLiteral("loading");
        if (shown.isEmpty() && !pane.relatedFileItems().isEmpty())
            shown << QStringLiteral("outline");
        return shown.isEmpty() ? QStringLiteral("blank") : shown.join(QStringLiteral(", "));
    };
    // The selected application's run completes: Editor has a file, Clock none.
    const auto completeRun = [&](Pane& pane) {
        // An item that was refused leaves no selection, and then there is no run to complete.
        if (f.search->requests.isEmpty() || !pane.selectedApplication())
            return;
        // Taking the request out of the list keeps a later call from completing it twice, as all
        // cases share one fixture.
        const FakeApplicationsSearch::Request run = f.search->requests.takeLast();
        run.start();
        VTRLApplicationBundle::RelatedFiles files;
        // Clock gets an empty set, which leads to the protected placeholder; Editor's single file
        // is enough to show the outline.
        if (pane.selectedApplication()->identifier() == QStringLiteral("org.editor"))
            files.insert(RelatedFilesTreeFixtures::relatedFile(QStringLiteral("Preferences/org.editor.plist"),
                                                               4, 0.9));
        pane.selectedApplication()->setRelatedFiles(files);
        run.completion();
    };
    struct Case
    {
        const char* what;
        QUrl item;
        QString shown;
    };
    const Case cases[] = {
        {"a listed application", editor->url(), QStringLiteral("outline")},
        {"nothing at the place", missing, QStringLiteral("no results")},
        {"a folder that is no application", folder, QStringLiteral("no results")},
        {"a system application without files", clock->url(), QStringLiteral("protected")},
    };
    // Kept outside the loops so that each record added later has a path of its own. The list lives
    // on across all eight passes, and a repeated path might not count as a new application.
    int later = 0;
    // Opened on the item (after another item was shown: the application selected last is not
    // shown instead), and handed over to a pane showing another application's files.
    for (const Case& c : cases) {
        // The second pass first shows Editor's files and then hands the item over, so anything
        // left of Editor on the right side would show up.
        for (const bool handedOver : {false, true}) {
            Pane* pane = f.open(handedOver ? QVariant(editor->url()) : QVariant(c.item));
            completeRun(*pane);
            if (handedOver) {
                ASSERT_EQ(rightSide(*pane), QStringLiteral("outline"));
                pane->updateItem(c.item);
                completeRun(*pane);
            }
            EXPECT_EQ(rightSide(*pane), c.shown) << c.what << (handedOver ? ", handed over" : ", opened");
            // Another application listed meanwhile changes nothing on the right.
            f.search->addResult(
                f.record(QStringLiteral("Later %1").arg(++later), QStringLiteral("org.later")));
            // The added record reaches the pane through the main thread's queue, so the check is
            // worth something only after that queue has been served.
            ASSERT_TRUE(serveWhatIsQueued());
            EXPECT_EQ(rightSide(*pane), c.shown) << c.what << ", then another application listed";
            const bool listed = c.shown != QStringLiteral("no results");
            EXPECT_EQ(bool(pane->selectedApplication()), listed) << c.what;
            // A refused item must not stay pending either, or a later result could still be
            // matched with it.
            if (!listed) {
                EXPECT_FALSE(pane->passedApp().isValid()) << c.what;
            }
        }
    }
}

TEST(ApplicationsPane, ARelicIsShownWithTheRelicsFilterAndItsFilesSearched)
{
    ApplicationsPaneFixture f;
    f.runSearch({f.record("Editor", "org.editor")});
    // The relic is not among the published results, so the pane cannot find it in its list and has
    // to hold on to the passed record.
    VTRLApplicationBundlePtr relic = f.record("Gone", "org.gone");
    relic->setIsRelic(true);
    Pane* pane = f.open(VTRLModelObject::variant(relic));
    EXPECT_EQ(pane->filterType(), Pane::kFilterRelics);
    EXPECT_EQ(pane->passedRelicApplication(), relic);
    // A relic is searched by its record, where an ordinary unlisted application is searched by
    // URL.
    ASSERT_EQ(f.search->requests.size(), 1);
    const FakeApplicationsSearch::Request run = f.search->requests[0];
    EXPECT_EQ(run.application, relic);
    run.start();
    EXPECT_TRUE(pane->loadingIndicator());
    EXPECT_TRUE(pane->searchingRelatedFiles());

    // The search publishes the relic (another record of it) and the pane selects it.
    VTRLApplicationBundlePtr published = f.record("Gone", "org.gone");
    published->setIsRelic(true);
    f.search->addResult(published);
    ASSERT_TRUE(waitUntil([&] { return selectedName(*pane) == QStringLiteral("Gone"); }));
    // Relics have rows of their own, which size the list too.
    EXPECT_TRUE(dynamic_cast<VTRLRelicApplicationTableCellView*>(
        pane->applicationsTable()->viewAtColumnRow(0, 0, true)));
    EXPECT_GT(pane->requiredWidth(), 0);
    // Stopped before the count is read, so the start expected below can only be the one that
    // follows the completion.
    f.search->stopSearch();
    const int starts = f.searchStarts();
    run.completion();
    EXPECT_FALSE(pane->searchingRelatedFiles());
    EXPECT_TRUE(waitUntil([&] { return f.searchStarts() == starts + 1; }));
}

TEST(ApplicationsPane, AnApplicationHandedOverWhileOpenClearsTheSearchTextAndGetsAFilterThatShowsIt)
{
    ApplicationsPaneFixture f;
    // The item is passed as a URL, and the pane can read the identifier from it only if a bundle
    // is there.
    const QString clockPath =
        f.fx.makeApplication(f.fx.path(QStringLiteral("/Applications")), QStringLiteral("Clock"),
                             QStringLiteral("com.apple.clock"));
    f.runSearch({f.record("Editor", "org.editor"), f.record("Clock", "com.apple.clock", 4)});
    Pane* pane = f.open();
    // Clock is now hidden twice, by the text and by the third-party filter, and the hand-over has
    // to undo both.
    typeSearchText(*pane, QStringLiteral("edi"));
    EXPECT_EQ(f.listedNames(), QStringList{"Editor"});

    const int starts = f.searchStarts();
    pane->updateItem(QUrl::fromLocalFile(clockPath));
    EXPECT_TRUE(pane->searchField()->text().isEmpty());
    // The record made from the URL has the bundle's identifier but nothing protects the
    // fixture's folder: the lowest filter that shows it is "not from a store".
    EXPECT_EQ(pane->filterType(), Pane::kFilterNonAppStore);
    EXPECT_EQ(selectedName(*pane), QStringLiteral("Clock"));
    // The request carries a record, which shows that Clock was taken from the results and not
    // searched by URL.
    EXPECT_TRUE(f.search->requests.last().application);
    // Stopped for the item, and started again since it was listed.
    EXPECT_TRUE(waitUntil([&] { return f.searchStarts() == starts + 1; }));

    // A record: its own filter.
    pane->updateItem(VTRLModelObject::variant(f.record("Clock", "com.apple.clock", 4)));
    EXPECT_EQ(pane->filterType(), Pane::kFilterSystem);
    EXPECT_EQ(selectedName(*pane), QStringLiteral("Clock"));
}

TEST(ApplicationsPane, SelectionDecidesWhoseFilesAreSearchedAndALateCompletionChangesNothing)
{
    ApplicationsPaneFixture f;
    f.runSearch(
        {f.record("Alpha", "org.alpha"), f.record("Beta", "org.beta"), f.record("Gamma", "org.gamma")});
    Pane* pane = f.open();
    VTRLTableView* list = pane->applicationsTable();

    // Two rows: neither the placeholder nor a search.
    list->selectRowIndexes({0, 1}, false);
    EXPECT_FALSE(pane->selectedApplication());
    EXPECT_FALSE(shownIn(pane->placeholderView(), pane->relatedFilesSide()));
    EXPECT_FALSE(shownIn(pane->applicationRatingDescriptionView(), pane->relatedFilesSide()));
    EXPECT_TRUE(f.search->requests.isEmpty());

    // One of them alone: its search.
    list->selectRowIndexes({1}, false);
    EXPECT_EQ(selectedName(*pane), QStringLiteral("Beta"));
    ASSERT_EQ(f.search->requests.size(), 1);
    // Copied so that Beta's completion can still be called after other requests have been added.
    const FakeApplicationsSearch::Request beta = f.search->requests[0];
    beta.start();
    EXPECT_TRUE(pane->loadingIndicator());
    EXPECT_TRUE(pane->searchingRelatedFiles());

    // Another application while Beta's runs: cancelled, and its completion changes nothing.
    list->selectRowIndexes({2}, false);
    // Only a run that is under way is cancelled; the earlier changes of selection had none to
    // cancel.
    EXPECT_EQ(f.search->cancels, 1);
    EXPECT_EQ(selectedName(*pane), QStringLiteral("Gamma"));
    EXPECT_FALSE(pane->loadingIndicator());
    // Beta's run no longer belongs to the selection. If its completion were accepted, Gamma's
    // search would look finished before it had begun, with an empty result on the right.
    beta.completion();
    EXPECT_TRUE(pane->searchingRelatedFiles());
    EXPECT_FALSE(shownIn(pane->noResultsPlaceholderView(), pane->relatedFilesSide()));
    ASSERT_EQ(f.search->requests.size(), 2);
    f.search->requests[1].start();
    // Gamma's record was given no files, so its completion ends in the "no results" placeholder.
    f.search->requests[1].completion();
    EXPECT_FALSE(pane->searchingRelatedFiles());
    EXPECT_TRUE(shownIn(pane->noResultsPlaceholderView(), pane->relatedFilesSide()));

    // Nothing selected: the placeholder, and the last selection forgotten.
    list->deselectAll();
    // An empty selection brings the general placeholder back and also removes the message that
    // belonged to Gamma.
    EXPECT_TRUE(shownIn(pane->placeholderView(), pane->relatedFilesSide()));
    EXPECT_FALSE(shownIn(pane->noResultsPlaceholderView(), pane->relatedFilesSide()));
    EXPECT_FALSE(Pane::lastSelectedApplication());

    // A click on a row is a selection like any other and counts no search.
    f.container->resize(1000, 700);
    const QRect row = list->rectOfRow(0);
    ASSERT_FALSE(row.isEmpty());
    // Item views in Qt receive mouse events on their viewport, so the click goes there and not to
    // the table itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());

    EXPECT_EQ(selectedName(*pane), QStringLiteral("Alpha"));
    f.search->requests.last().start();
    f.search->requests.last().completion();
    // The count rises for an application passed in from outside the list, not for one selected in
    // it.
    EXPECT_EQ(searchCount(f), 0);
}

TEST(ApplicationsPane, ARunAsksForTheCommunityServiceFirstAndUsesTheAnswer)
{
    ApplicationsPaneFixture f;
    DialogFixture dialogs;
    // Overrides the fixture's default, which suppresses the question. It has to be set before a
    // selection can start a run.
    platform::UserDefaults::standard().setValue(QStringLiteral("AskForKwivoUsage"), true);
    f.seams.answerDialogs(PaneTestSeams::Button::Confirm);
    f.runSearch({f.record("Alpha", "org.alpha")});
    Pane* pane = f.open();
    pane->applicationsTable()->selectRowIndexes({0}, false);
    // The question comes before the search, so the request appears only once the dialog has been
    // answered.
    ASSERT_TRUE(waitUntil([&] { return !f.search->requests.isEmpty(); }));
    EXPECT_EQ(f.seams.shownDialogs().size(), 1);
    // The confirmed answer travels with the request itself.
    EXPECT_TRUE(f.search->requests[0].useKwivo);
}

TEST(ApplicationsPane, TheListSaysWhyItIsEmptyAndASystemApplicationWithoutFilesIsShownProtected)
{
    ApplicationsPaneFixture f;
    f.runSearch({f.record("Editor", "org.editor"), f.record("Clock", "com.apple.clock", 4)});
    Pane* pane = f.open();
    // "none" stands for a hidden message, which keeps it apart from a message that is shown with
    // an empty text.
    const auto message = [pane]() -> QString {
        const QWidget* side = pane->applicationsScrollView()->parentWidget();
        return shownIn(pane->noSearchResultsPlaceholderView(), side)
                   ? pane->noSearchResultsPlaceholderView()->info()
                   : QStringLiteral("none");
    };
    struct Case
    {
        int filter;
        QString text;
        QString expected;
    };
    // Search words take precedence: relics with "zzz" gives the general text and not the one about
    // leftovers. Neither record passes the App Store filter, and still no message is expected for
    // it.
    const Case cases[] = {
        {Pane::kFilterRelics, {}, QStringLiteral("No leftovers of removed applications were found.")},
        {Pane::kFilterIncompatible, {}, QStringLiteral("No incompatible applications were found.")},
        {Pane::kFilterAll, QStringLiteral("zzz"), QStringLiteral("Nothing found.")},
        {Pane::kFilterRelics, QStringLiteral("zzz"), QStringLiteral("Nothing found.")},
        {Pane::kFilterAll, QStringLiteral("edi"), QStringLiteral("none")},
        {Pane::kFilterAppStore, {}, QStringLiteral("none")},
    };
    for (const Case& c : cases) {
        // Typing replaces the words of the case before, and an empty text clears them, so each
        // case starts from its own words alone.
        typeSearchText(*pane, c.text);
        // Setting the index from code does not emit activated as a user's choice does, so the pane
        // is told to read the pop-up through updateFilter.
        pane->filterPopUp()->setCurrentIndex(pane->filterPopUp()->findData(c.filter));
        pane->updateFilter();
        EXPECT_EQ(message(), c.expected) << c.filter << " " << c.text.toStdString();
    }
    typeSearchText(*pane, QString());

    // A system application whose search found nothing: the shield; another: nothing found.
    for (const QString& name : {QStringLiteral("Clock"), QStringLiteral("Editor")}) {
        // A new record is handed over each time, and the files are then set on the selected one,
        // which is the record the pane looks at.
        pane->updateItem(VTRLModelObject::variant(name == QStringLiteral("Clock")
                                                      ? f.record(name, "com.apple.clock", 4)
                                                      : f.record(name, "org.editor")));
        ASSERT_EQ(selectedName(*pane), name);
        const FakeApplicationsSearch::Request run = f.search->requests.last();
        run.start();
        pane->selectedApplication()->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{});
        run.completion();
        // Both runs end with an empty set of files, so the difference on the right side comes from
        // the application alone.
        const bool system = name == QStringLiteral("Clock");
        EXPECT_EQ(shownIn(pane->protectedAppPlaceholderView(), pane->relatedFilesSide()), system)
            << name.toStdString();
        EXPECT_EQ(shownIn(pane->noResultsPlaceholderView(), pane->relatedFilesSide()), !system)
            << name.toStdString();
    }
    pane->view()->grab().save(paneReviewFolder() + "/applications-nothing-found.png");
}

TEST(ApplicationsPane, TheRelicsMessageAppearsAfterOpeningWithTheRelicsFilter)
{
    ApplicationsPaneFixture f;
    f.runSearch({f.record("Editor", "org.editor")});
    // This pane exists only to make the relics filter the remembered one.
    f.open()->updateFilterUsingType(Pane::kFilterRelics);
    f.close();
    Pane* pane = f.open();
    // No relics: the remembered filter shows nothing and the pane falls back.
    EXPECT_EQ(pane->filterType(), Pane::kFilterThirdParty);
    // A search that has not run keeps the relics filter, and says there are none.
    f.close();
    // After this the search counts as not having run. An empty list then says nothing about the
    // filter, so the pane has no ground to fall back to another one.
    f.search->invalidate();
    // Clears what the earlier panes left behind; the relics filter is then stored afresh by the
    // pane opened next.
    Pane::resetProcessWideState();
    f.open()->updateFilterUsingType(Pane::kFilterRelics);
    f.close();
    pane = f.open();
    EXPECT_EQ(pane->filterType(), Pane::kFilterRelics);
    // The message must not appear before a run has ended, hence the wait. The run publishes Editor
    // alone, so no relic turns up.
    EXPECT_TRUE(waitUntil([&] {
        return shownIn(pane->noSearchResultsPlaceholderView(),
                       pane->applicationsScrollView()->parentWidget());
    }));
}

TEST(ApplicationsPane, TheSortOrderIsKeptAndAnUnknownOneSortsByName)
{
    ApplicationsPaneFixture f;
    VTRLApplicationBundlePtr big = f.record("Big", "org.big");
    big->setFilesize(5000);
    VTRLApplicationBundlePtr small = f.record("Small", "org.small");
    small->setFilesize(5);
    // Has no size on purpose: it comes first by name and last by size, so the two orders cannot be
    // confused.
    VTRLApplicationBundlePtr unknown = f.record("Aardvark", "org.aardvark");
    f.runSearch({small, big, unknown});
    Pane* pane = f.open();
    EXPECT_EQ(f.listedNames(), QStringList({"Aardvark", "Big", "Small"}));
    pane->sortingPopUp()->setCurrentIndex(pane->sortingPopUp()->findData(int(Pane::kSortingSize)));
    pane->updateSorting();
    EXPECT_EQ(f.listedNames(), QStringList({"Big", "Small", "Aardvark"}));
    // The order is written to the user defaults at once, not when the pane closes.
    EXPECT_EQ(
        platform::UserDefaults::standard().value(QString::fromLatin1(Pane::kSortingDefaultsKey)).toInt(),
        Pane::kSortingSize);

    // A new pane reads the stored order, both for the pop-up and for the rows.
    pane = f.open();
    EXPECT_EQ(pane->sortingPopUp()->currentData().toInt(), Pane::kSortingSize);
    EXPECT_EQ(f.listedNames(), QStringList({"Big", "Small", "Aardvark"}));

    // 42 is the tag of no sort order. The pop-up has to fall back together with the list, or it
    // would show a choice that does not match the rows.
    platform::UserDefaults::standard().setValue(QString::fromLatin1(Pane::kSortingDefaultsKey), 42);
    pane = f.open();
    EXPECT_EQ(f.listedNames(), QStringList({"Aardvark", "Big", "Small"}));
    EXPECT_EQ(pane->sortingPopUp()->currentData().toInt(), Pane::kSortingName);
}

TEST(ApplicationsPane, TheListFollowsTheSearchesResults)
{
    ApplicationsPaneFixture f;
    VTRLApplicationBundlePtr alpha = f.record("Alpha", "org.alpha");
    VTRLApplicationBundlePtr beta = f.record("Beta", "org.beta");
    VTRLApplicationBundlePtr gamma = f.record("Gamma", "org.gamma");
    f.runSearch({alpha, beta, gamma});
    Pane* pane = f.open();
    pane->applicationsTable()->selectRowIndexes({2}, false);

    // A result the filter hides is not listed; another is, and the selection stays.
    f.search->addResult(f.record("Clock", "com.apple.clock", 4));
    f.search->addResult(f.record("Aardvark", "org.aardvark"));
    // Four names are the three from the run and Aardvark. Clock was added before it, so a Clock
    // let through by the filter would show up in the comparison below.
    ASSERT_TRUE(waitUntil([&] { return f.listedNames().size() == 4; }));
    EXPECT_EQ(f.listedNames(), QStringList({"Aardvark", "Alpha", "Beta", "Gamma"}));
    // Aardvark sorts to the top and moves Gamma from row 2 to row 3, so the selection has to
    // follow the application and not the row number.
    EXPECT_EQ(names(pane->selectedApplications()), QStringList{"Gamma"});
    EXPECT_GT(pane->requiredWidth(), 0);

    // Removing another keeps the selection on Gamma; removing Gamma empties the right side.
    f.search->removeResult(alpha);
    // With Alpha gone Gamma moves back up a row, and again the selection has to move with it.
    ASSERT_TRUE(waitUntil([&] { return f.listedNames().size() == 3; }));
    EXPECT_EQ(names(pane->selectedApplications()), QStringList{"Gamma"});
    f.search->removeResult(gamma);
    ASSERT_TRUE(waitUntil([&] { return f.listedNames().size() == 2; }));
    EXPECT_TRUE(pane->selectedApplications().isEmpty());
    EXPECT_FALSE(pane->selectedApplication());
    EXPECT_TRUE(shownIn(pane->placeholderView(), pane->relatedFilesSide()));

    // An update sorts again and keeps the selection on its application.
    pane->sortingPopUp()->setCurrentIndex(pane->sortingPopUp()->findData(int(Pane::kSortingSize)));
    pane->updateSorting();
    // Neither remaining application has a size, so they are ordered by name and row 0 is Aardvark.
    pane->applicationsTable()->selectRowIndexes({0}, false);
    EXPECT_EQ(selectedName(*pane), QStringLiteral("Aardvark"));
    // Changing the record does not tell the pane anything; updateResult announces it. Beta, now
    // the only one with a size, moves above Aardvark, which stays selected in row 1.
    beta->setFilesize(100);
    f.search->updateResult(beta);
    ASSERT_TRUE(waitUntil([&] { return f.listedNames().first() == QStringLiteral("Beta"); }));
    EXPECT_EQ(names(pane->selectedApplications()), QStringList{"Aardvark"});
}

TEST(ApplicationsPane, TheListSideIsAsWideAsItsRowsWithinItsBoundsAndTheDividerStays)
{
    ApplicationsPaneFixture f;
    f.runSearch({f.record("Ed", "org.ed")});
    Pane* pane = f.open();
    // The odd width leaves 1000 once the divider's single pixel is taken off, so half the pane is
    // exactly 500.
    pane->view()->resize(1001, 600);
    ASSERT_TRUE(serveWhatIsQueued());
    VTRLSplitView* split = pane->splitView();
    // Short rows: the least width.
    pane->updateSplitView();
    EXPECT_EQ(split->sizes().first(), 300);

    // A long name: its row's width, up to half the pane.
    VTRLApplicationBundlePtr wide = f.record(QString(60, QLatin1Char('W')), "org.wide");
    f.search->addResult(wide);
    ASSERT_TRUE(waitUntil([&] { return f.listedNames().size() == 2; }));
    // Makes sure the row really needs more than the limit; otherwise the 500 below would not prove
    // that the limit works.
    EXPECT_GT(pane->requiredWidth(), 500);
    EXPECT_EQ(split->sizes().first(), 500);
    pane->view()->resize(1401, 600);
    // The splitter gets its new width through the layout, so its sizes are read only after that.
    ASSERT_TRUE(waitUntil([&] { return split->width() == 1401; }));
    // Half of 1401 - 1 is 700. How wide sixty letters are depends on the font, so the row may need
    // less than that, and the expected width is the smaller of the two.
    EXPECT_EQ(split->sizes().first(), std::min(700, int(pane->constrainedWidth())));
    EXPECT_EQ(split->sizes().first(), int(std::min(pane->requiredWidth(), 700.0)));
    pane->view()->resize(500, 600);
    ASSERT_TRUE(waitUntil([&] { return split->width() == 500; }));
    // Half of 499 is below the least width, so the list keeps 300 although it then takes more than
    // half of the pane.
    EXPECT_EQ(split->sizes().first(), 300);

    // The divider cannot be dragged.
    const QList<int> before = split->sizes();
    // QSplitter hides handle 0, so the divider between the first two sides is handle 1.
    QSplitterHandle* handle = split->handle(1);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(0, 10));
    QTest::mouseMove(handle, QPoint(-120, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-120, 10));
    EXPECT_EQ(split->sizes(), before);
    // A null rectangle leaves the divider no area where a drag could begin.
    EXPECT_TRUE(pane->splitViewEffectiveRectForDrawnRectOfDividerAtIndex(split, handle->geometry(),
                                                                         handle->geometry(), 0)
                    .isNull());
}

TEST(ApplicationsPane, TheVisibleRowsAreSizedFirst)
{
    ApplicationsPaneFixture f;
    QList<VTRLApplicationBundlePtr> installed;
    // The numbers are padded to two digits so that sorting by name equals sorting by number;
    // unpadded, "App 10" would come before "App 2".
    for (int i = 0; i < 60; ++i)
        installed.append(f.record(QStringLiteral("App %1").arg(i, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("org.%1").arg(i)));
    f.runSearch(installed);
    Pane* pane = f.open();
    pane->view()->resize(1000, 600);
    ASSERT_TRUE(serveWhatIsQueued());
    const auto prioritised = [&f] {
        QStringList list;
        for (const auto& application : f.search->priorizedApplications())
            list.append(application->displayName());
        // Sorted by name so that first() and last() mean the topmost and the lowest of these rows.
        list.sort();
        return list;
    };
    QScrollBar* scroller = pane->applicationsTable()->verticalScrollBar();
    scroller->setValue(scroller->minimum());
    // Called directly because a scroll bar that is already at its minimum reports no change when
    // set to it again.
    pane->priorizeApps();
    QStringList top = prioritised();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.first(), QStringLiteral("App 00"));
    EXPECT_LT(top.size(), 60);

    // Here the value does change, and the scroll alone has to renew the set, without a call to
    // priorizeApps.
    scroller->setValue(scroller->maximum());
    const QStringList bottom = prioritised();
    ASSERT_FALSE(bottom.isEmpty());
    EXPECT_FALSE(bottom.contains(QStringLiteral("App 00")));
    // The set is replaced and not added to: the last row is in it and the first one no longer is.
    EXPECT_EQ(bottom.last(), QStringLiteral("App 59"));

    // An empty list hands none.
    typeSearchText(*pane, QStringLiteral("nothing like it"));
    // Rows that were on screen before must not linger in the set once the words have hidden them.
    EXPECT_TRUE(f.search->priorizedApplications().empty());
}

TEST(ApplicationsPane, ARowOffersToShowItsApplicationInTheFileManager)
{
    ApplicationsPaneFixture f;
    f.runSearch({f.record("Editor", "org.editor")});
    Pane* pane = f.open();
    QStringList selected;
    // The hook captures a local list by reference, so it has to be removed again before the test
    // ends. With it in place the test can read which path would have been selected.
    platform::Workspace::setRecordingHook([&selected](const platform::Workspace::Request& request) {
        if (request.kind == platform::Workspace::RequestKind::SelectFile)
            selected.append(request.argument);
        return true;
    });
    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(pane->tableViewMenuForRow(pane->applicationsTable(), 0));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Show in File Manager"));
    menu->actions().first()->trigger();
    platform::Workspace::setRecordingHook({});
    EXPECT_EQ(selected, QStringList{f.fx.path(QStringLiteral("/Applications/Editor.app"))});
    // Row -1 means that no row was hit: there is no menu object, and the table is told not to open
    // one.
    EXPECT_FALSE(pane->tableViewMenuForRow(pane->applicationsTable(), -1));
    EXPECT_TRUE(pane->tableViewShouldOpenMenuForRow(pane->applicationsTable(), 0));
    EXPECT_FALSE(pane->tableViewShouldOpenMenuForRow(pane->applicationsTable(), -1));
    // Typing in the list finds rows by display name. The column may be null, as it plays no part
    // in the answer.
    EXPECT_EQ(pane->tableViewTypeSelectStringForTableColumnRow(pane->applicationsTable(), nullptr, 0),
              QStringLiteral("Editor"));
}

TEST(ApplicationsPane, PicturesForReview)
{
    ApplicationsPaneFixture f;
    VTRLApplicationBundlePtr editor = f.record("Editor", "org.editor");
    editor->setVersionsString(QStringLiteral("2.1"));
    editor->setFilesize(48'000'000);
    editor->setLastUsedDate(QDateTime(QDate(2026, 11, 2), QTime(9, 30, 12)));
    VTRLApplicationBundlePtr clock = f.record("Clock", "com.apple.clock", 4);
    clock->setVersionsString(QStringLiteral("10"));
    VTRLApplicationBundlePtr store = f.record("Notes", "org.notes", 16);
    VTRLApplicationBundlePtr old = f.record("Old Tool", "org.old");
    // The records differ in protection, size, version and date, so the pictures show rows with and
    // without these details.
    f.runSearch({editor, clock, store, old});
    Pane* pane = f.open();
    pane->view()->resize(1000, 640);
    // Pending layout work has to be done before a picture is taken, or it would show the old size.
    ASSERT_TRUE(serveWhatIsQueued());
    pane->view()->grab().save(paneReviewFolder() + "/applications-placeholder.png");
    // The tag in the file name gives each filter its own picture, where a fixed name would be
    // overwritten on every pass.
    for (const Pane::FilterRow& row : Pane::filterRows()) {
        pane->filterPopUp()->setCurrentIndex(pane->filterPopUp()->findData(row.tag));
        pane->updateFilter();
        ASSERT_TRUE(serveWhatIsQueued());
        pane->view()->grab().save(paneReviewFolder() +
                                  QStringLiteral("/applications-filter-%1.png").arg(row.tag));
    }
    pane->updateFilterUsingType(Pane::kFilterAll);
    typeSearchText(*pane, QStringLiteral("ed"));
    pane->view()->grab().save(paneReviewFolder() + "/applications-search-text.png");
    typeSearchText(*pane, QString());
    pane->updateItem(VTRLModelObject::variant(clock));
    // The run is started but not yet completed, so the picture catches the pane while it is
    // searching.
    f.search->requests.last().start();
    pane->view()->grab().save(paneReviewFolder() + "/applications-searching.png");
    // Clock's protection together with an empty set of files leads to the protected placeholder,
    // which the last picture and the check after it are about.
    pane->selectedApplication()->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{});
    f.search->requests.last().completion();
    pane->view()->grab().save(paneReviewFolder() + "/applications-protected.png");
    EXPECT_TRUE(shownIn(pane->protectedAppPlaceholderView(), pane->relatedFilesSide()));
}
