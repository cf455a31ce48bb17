// The list panes of the extensions and free-disk-space groups, each opened on a fixture tree
// with its real search: the list, the sort popover, Delete and its counter, the refusals of
// items in use, the overlays as the search runs, closing, and the row menu.
#include "tests/app/panes/lists/ListPaneFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/kit/views/VTRLPopover.h"
#include "app/kit/views/VTRLSortController.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/lists/ListPaneMembers.h"
#include "app/panes/lists/VTRLMobileDeviceBackupsPaneController.h"
#include "app/panes/lists/VTRLMobileDeviceFirmwarePaneController.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"

#include "core/model/VTRLMobileDeviceBackup.h"
#include "core/model/VTRLPath.h"
#include "core/search/VTRLFontsSearchController.h"
#include "core/search/VTRLMobileDeviceBackupsSearchController.h"
#include "core/search/VTRLMobileDeviceFirmwareSearchController.h"
#include "core/search/VTRLPreferencesPaneSearchController.h"
#include "core/search/VTRLQuickTimeComponentsSearchController.h"

#include "platform/plist/PropertyList.h"
#include "platform/plist/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using ListPaneFixtures::GatedSearch;
using ListPaneFixtures::ListPaneFixture;
using Member = VTRLListPaneTemplate::Member;
using platform::UserDefaults;

namespace {

// The lookup goes through KitStrings with the key itself, so an expectation built from it follows
// the localized wording. A changed text needs no edit here, while a pane that uses another key
// still fails.
QString text(const char* key)
{
    return KitStrings::localizedString(QLatin1String(key));
}

// One member as the pane tree and the fixture see it: its path, its class, its row, where
// its items lie below the home (each item a file, or a folder), the three items, its
// counter and whether it deletes by moveFilesToTrash.
struct Family
{
    const char* path;
    const char* className;
    // A reference and not a copy, because the tests compare addresses: `&pane->member()` has to be
    // this very row, and the media components are recognised by `&member.member` being the row
    // that ListPaneMembers returns.
    const Member& member;
    const char* folder;
    bool folders;
    QStringList items;
    const char* counterKey;
};

// Gives the table that the parameterised tests walk. In each row the second item starts with a
// capital: compared by character code "Beta" would come before "alpha", as 'B' is 0x42 and 'a' is
// 0x61, so only an order that ignores case lists them alpha, Beta, gamma. Keep that spelling when
// adding a row.
const QList<Family>& family()
{
    // Built on the first call and kept for the whole run, so the references handed out by this
    // function and by familyMember() stay valid in every test.
    static const QList<Family> members = {
        {"more.extensions.fonts",
         "VTRLFontsPane",
         ListPaneMembers::fonts(),
         "Library/Fonts",
         false,
         {"alpha.otf", "Beta.ttf", "gamma.ttc"},
         "fontsDeleteCount"},
        {"more.extensions.quickTime",
         "VTRLQuickTimeComponentsPaneController",
         ListPaneMembers::quickTimeComponents(),
         "Library/QuickTime",
         true,
         {"alpha.component", "Beta.component", "gamma.component"},
         "quickTimeDeleteCount"},
        {"more.extensions.screenSavers",
         "VTRLScreenSaversPaneController",
         ListPaneMembers::screenSavers(),
         "Library/Screen Savers",
         true,
         {"alpha.saver", "Beta.saver", "gamma.qtz"},
         "screenSaversDeleteCount"},
        {"more.extensions.widgets",
         "VTRLWidgetsPaneController",
         ListPaneMembers::widgets(),
         "Library/Widgets",
         true,
         {"alpha.wdgt", "Beta.wdgt", "gamma.wdgt"},
         "widgetsDeleteCount"},
        {"more.extensions.internetPlugins",
         "VTRLInternetPluginsPaneController",
         ListPaneMembers::internetPlugins(),
         "Library/Internet Plug-Ins",
         true,
         {"alpha.plugin", "Beta.plugin", "gamma.plugin"},
         "internetPluginsDeleteCount"},
        {"more.extensions.preferencePanes",
         "VTRLPreferencePanesPaneController",
         ListPaneMembers::preferencePanes(),
         "Library/PreferencePanes",
         true,
         {"alpha.prefPane", "Beta.prefPane", "gamma.prefPane"},
         "preferencePanesDeleteCount"},
        {"more.freeDiskSpace.logFiles",
         "VTRLLogfilesPaneController",
         ListPaneMembers::logfiles(),
         "Library/Logs",
         false,
         {"alpha.log", "Beta.log", "gamma.log"},
         "logFilesDeleteCount"},
        {"more.freeDiskSpace.temporaryFiles",
         "VTRLTemporaryFilesPaneController",
         ListPaneMembers::temporaryFiles(),
         "Library/Caches",
         true,
         {"alpha.cache", "Beta.cache", "gamma.cache"},
         "temporaryFilesDeleteCount"},
        {"more.freeDiskSpace.mobileDeviceFirmware",
         "VTRLMobileDeviceFirmwarePaneController",
         ListPaneMembers::mobileDeviceFirmware(),
         "Library/MobileDevice/Software Images",
         false,
         {"alpha.ipsw", "Beta.ipsw", "gamma.ipsw"},
         "mobileDeviceFirmwareDeleteCount"},
        {"more.freeDiskSpace.mobileDeviceBackups",
         "VTRLMobileDeviceBackupsPaneController",
         ListPaneMembers::mobileDeviceBackups(),
         "Library/Application Support/MobileSync/Backup",
         true,
         {"alpha", "Beta", "gamma"},
         "mobileDeviceBackupsDeleteCount"},
    };
    return members;
}

// Finds a row by its pane path, comparing the characters and not the pointers. An unknown path
// marks the test as failed but still returns the first row, since the caller needs a valid
// reference; what the test reports after that is about the fonts row.
const Family& familyMember(const char* path)
{
    for (const Family& member : family())
        if (qstrcmp(member.path, path) == 0)
            return member;
    ADD_FAILURE() << "no member " << path;
    return family().first();
}

// The member's three items in the fixture's home; their paths in order.
QStringList writeItems(const FixtureTree& fx, const Family& member)
{
    // The returned paths run parallel to `member.items`, so `paths.at(1)` is the path of the
    // capitalised item; the in-use and row menu tests rely on that. Call it before the pane is
    // opened, so that the search finds the items on disk.
    QStringList paths;
    for (const QString& item : member.items) {
        const QString path = fx.homePath(QLatin1String(member.folder) + QLatin1Char('/') + item);
        // A folder item is made empty, while a file item holds its own name as its content and so
        // is never zero bytes long.
        if (member.folders)
            fx.mkdir(path);
        else
            fx.writeFile(path, item.toUtf8());
        paths << path;
    }
    return paths;
}

// The listed names that are one of the member's items, in the list's order.
QStringList listedItems(const ListPaneFixture& f, const Family& member)
{
    // Matches by prefix in both directions, because a pane may show a name with or without its
    // extension: a listed "alpha" fits the item "alpha.component", and a longer listed name fits
    // an item such as "alpha". Names that fit no item are dropped, so other results do not disturb
    // the count of three.
    QStringList names;
    for (const QString& name : f.listedNames())
        if (std::any_of(member.items.cbegin(), member.items.cend(), [&name](const QString& item) {
                return item.startsWith(name) || name.startsWith(item);
            }))
            names << name;
    return names;
}

// Turns variants into local file paths and sorts them, so two lists compare equal whatever their
// order. Objects that are not a VTRLPath are left out, and duplicates are kept, so a doubled row
// still shows up as a difference.
QStringList urlsOf(const QVariantList& objects)
{
    QStringList urls;
    for (const QVariant& object : objects)
        if (const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(object)))
            urls << path->url().toLocalFile();
    urls.sort();
    return urls;
}

// The setter belongs to the two device pane classes and not to the template, hence the casts. For
// a pane of another class both casts give null and the call does nothing.
void setMoveFilesToTrash(VTRLListPaneTemplate* pane, bool move)
{
    if (auto* firmware = dynamic_cast<VTRLMobileDeviceFirmwarePaneController*>(pane))
        firmware->setMoveFilesToTrash(move);
    if (auto* backups = dynamic_cast<VTRLMobileDeviceBackupsPaneController*>(pane))
        backups->setMoveFilesToTrash(move);
}

// A pane without a Delete button counts as not enabled, so the call can be made before the button
// exists. The tests poll it with waitUntil() after a change of selection and do not read it just
// once.
bool deleteEnabled(const VTRLListPaneTemplate* pane)
{
    return pane->deleteButton() && pane->deleteButton()->isEnabled();
}

} // namespace

// Follows one pane per family row from opening to handing over its batch. The steps depend on each
// other: the loading indicator can be checked only before the search has run, the popover only
// once the list is filled, and Delete only after rows are selected.
TEST(ListPanes, EachMemberListsItsSearchSortsSavesItsChoiceAndHandsOverItsOperation)
{
    for (const Family& member : family()) {
        SCOPED_TRACE(member.path);
        // Built inside the loop, so each member starts from its own fixture and `batches()` counts
        // from zero every time.
        ListPaneFixture f(QStringLiteral("com.example.lists.family"));
        const QString autosave = QLatin1String(member.member.sortAutosaveName);
        // A saved choice shows in the popover but does not order the list.
        UserDefaults::standard().setValue(autosave, QVariantMap{{"key", "filesize"}, {"ascending", false}});
        // Written before open(), which starts the search; items added later could be missed by the
        // run that the test waits for.
        writeItems(f.fx, member);

        VTRLListPaneTemplate* pane = f.open(QLatin1String(member.path));
        ASSERT_NE(pane, nullptr);
        EXPECT_STREQ(pane->metaObject()->className(), member.className);
        // Compares addresses: the pane has to use the shared row itself, not one with equal
        // contents.
        EXPECT_EQ(&pane->member(), &member.member);
        EXPECT_EQ(pane->view()->objectName(), QLatin1String(member.member.nibName));
        EXPECT_EQ(pane->view()->findChild<VTRLTableView*>(QLatin1String(member.member.tableName)),
                  pane->tableView());
        EXPECT_EQ(pane->findChild<VTRLArrayController*>(QLatin1String(member.member.controllerName)),
                  pane->arrayController());
        EXPECT_EQ(pane->tableView()->enclosingBarHostingScrollView(), pane->scrollView());
        // Read before waitForSearch(), since the indicator is gone once the run has ended. The
        // assertion also guards the dereference on the next line.
        ASSERT_NE(pane->loadingIndicator(), nullptr);
        EXPECT_EQ(pane->loadingIndicator()->text(), text(member.member.loadingTextKey));

        ASSERT_TRUE(ListPaneFixture::waitForSearch(pane->search()));
        EXPECT_EQ(pane->loadingIndicator(), nullptr);
        EXPECT_FALSE(PaneOverlays::isShown(pane->placeholderView()));
        // The list is the search's results, by name ignoring case ("Beta" between the others).
        QVariantList results;
        // The results are turned into variants so that urlsOf() can read them like the
        // controller's objects. That comparison ignores order and covers everything the search
        // found; the order is checked below on the three fixture items only.
        for (const VTRLModelObjectPtr& result : VTRLSortedMembers(pane->search()->results()))
            results << VTRLModelObject::variant(result);
        EXPECT_EQ(urlsOf(pane->arrayController()->arrangedObjects()), urlsOf(results));
        const QStringList listed = listedItems(f, member);
        // Stops the test when an item is missing, as the fixed positions read next would run past
        // the end of a shorter list.
        ASSERT_EQ(listed.size(), 3) << f.listedNames().join(u',').toStdString();
        EXPECT_TRUE(listed.at(0).startsWith(u"alpha") && listed.at(1).startsWith(u"Beta") &&
                    listed.at(2).startsWith(u"gamma"))
            << listed.join(u',').toStdString();

        // The popover: three options with the member's date key, the saved choice shown.
        VTRLSortController* sort = pane->sortController();
        EXPECT_EQ(sort->autosaveName(), autosave);
        QStringList keys{"localizedFilename", QLatin1String(member.member.dateSortKey), "filesize"};
        keys.sort();
        QStringList offered = sort->options().keys();
        offered.sort();
        EXPECT_EQ(offered, keys);
        EXPECT_EQ(sort->options().value(QLatin1String(member.member.dateSortKey)), "_SORT_DATE_LABEL_");
        // Together with the next check this separates the two states: the popover took "filesize"
        // from the saved choice, yet the controller still sorts by the pane's own first key, which
        // is the date for backups and the file name elsewhere.
        EXPECT_EQ(sort->sortKey(), "filesize");
        EXPECT_EQ(pane->arrayController()->sortDescriptors().first().keyPath(),
                  member.member.flags & VTRLListPaneTemplate::DeviceBackups ? "date" : "localizedFilename");
        QComboBox* popup = sort->keyPopupButton();
        popup->setCurrentIndex(popup->findData(QLatin1String(member.member.dateSortKey)));
        // Choosing an index from code is not a user's pick, and QComboBox emits activated() only
        // for the latter, so the test calls update() itself. That call both saves the key and
        // changes the controller's sort descriptor, as the two checks below show.
        sort->update(popup);
        EXPECT_EQ(UserDefaults::standard().value(autosave).toMap().value("key"),
                  QLatin1String(member.member.dateSortKey));
        EXPECT_EQ(pane->arrayController()->sortDescriptors().first().keyPath(),
                  QLatin1String(member.member.dateSortKey));
        // The update above wrote the choice to the shared defaults; removing it keeps the choice
        // from outliving this member's turn.
        UserDefaults::standard().remove(autosave);

        // Delete: the bar holds Delete and Sort; Delete waits for a selection.
        ASSERT_EQ(pane->buttonBar()->buttons().size(), 2);
        EXPECT_TRUE(pane->buttonBar()->buttons().contains(pane->deleteButton()));
        // Its tip speaks of the selected rows (there are no ticks) and of the Trash.
        EXPECT_EQ(pane->deleteButton()->toolTip(), "Move the selected items to the Trash");
        // Checked before anything is selected, so that the enabled state seen further down can
        // only come from the selection.
        EXPECT_TRUE(waitUntil([&] { return !deleteEnabled(pane); }));
        f.select(listed);
        ASSERT_TRUE(waitUntil([&] { return deleteEnabled(pane); }));
        pane->deleteButton()->click();
        // The batch is there as soon as click() returns, with no wait. The seams only record it,
        // so the files stay on disk and the selection can be compared with the batch and used
        // again.
        ASSERT_EQ(f.seams.batches().size(), 1);
        EXPECT_EQ(f.seams.batches().at(0).operation, VTRLPathOperationController::kMoveToTrashOperation);
        EXPECT_EQ(urlsOf(f.seams.batches().at(0).items), urlsOf(pane->arrayController()->selectedObjects()));
        // Only the firmware and backups rows carry this flag, and theirs are the panes that
        // setMoveFilesToTrash() can change. Turning the setting off has to change the button's tip
        // at once and the operation of the next batch.
        if (member.member.flags & VTRLListPaneTemplate::MobileDevice) {
            setMoveFilesToTrash(pane, false);
            // Deleted outright, as in the Clean Up overlay: the tip says so.
            EXPECT_EQ(pane->deleteButton()->toolTip(),
                      "Delete the selected items outright: they do not go to the Trash");
            // The first batch was never completed, so its rows are still listed and selected. The
            // same selection therefore yields a second batch, found at index 1.
            pane->deleteSelection();
            ASSERT_EQ(f.seams.batches().size(), 2);
            EXPECT_EQ(f.seams.batches().at(1).operation, VTRLPathOperationController::kDeleteOperation);
        }
    }
}

// Runs the delete up to its completion, which the test triggers itself through the seams, and then
// looks at three effects: the counter, the notice to the search and the rows left in the list.
TEST(ListPanes, EachCompletedBatchCountsOnceAndOnlyTheMediaComponentsTellTheirSearch)
{
    // The ways a batch can end: completed with all its items, completed with an empty list of
    // items, denied in the dialog, or completed after the pane was closed.
    enum class End
    {
        AllGone,
        AllFailed,
        Cancelled,
        ClosedFirst,
    };
    // Every member's key; the ways a batch ends on two members, one of them the media
    // components, which alone tell their search.
    for (const Family& member : family()) {
        const bool allEnds = QLatin1String(member.path).endsWith(u".fonts") ||
                             QLatin1String(member.path).endsWith(u".quickTime");
        // With ten rows in the table this makes 2 x 4 + 8 x 1 = 16 runs, each with a fixture of
        // its own.
        const QList<End> ends =
            allEnds ? QList<End>{End::AllGone, End::AllFailed, End::Cancelled, End::ClosedFirst}
                    : QList<End>{End::AllGone};
        for (const End end : ends) {
            SCOPED_TRACE(std::string(member.path) + " end " + std::to_string(int(end)));
            ListPaneFixture f(QStringLiteral("com.example.lists.counters"));
            const bool quickTime = &member.member == &ListPaneMembers::quickTimeComponents();
            // The replacement search has to be installed before open(), so that the pane works
            // with it. For the other members the pointer stays null, which is why each use of it
            // below is guarded by `quickTime`.
            GatedSearch<VTRLQuickTimeComponentsSearchController>* noting =
                quickTime ? GatedSearch<VTRLQuickTimeComponentsSearchController>::install() : nullptr;
            writeItems(f.fx, member);
            VTRLListPaneTemplate* pane = f.open(QLatin1String(member.path));
            ASSERT_NE(pane, nullptr);
            ASSERT_TRUE(ListPaneFixture::waitForSearch(pane->search()));
            const QStringList listed = listedItems(f, member);
            ASSERT_EQ(listed.size(), 3);
            // Takes the first and third item and leaves the middle one. These two are the 2 in the
            // expected notice and in `before - 2` further down.
            f.select({listed.at(0), listed.at(2)});
            // Counts the whole list and not just the three fixture items, so the comparison at the
            // end also holds when the search lists something else.
            const qsizetype before = pane->arrayController()->arrangedObjects().size();
            // The answer is set ahead of deleteSelection(), so it is ready when the confirmation
            // is asked for.
            f.seams.answerDialogs(end == End::Cancelled ? PaneTestSeams::Button::Deny
                                                        : PaneTestSeams::Button::Confirm);
            pane->deleteSelection();
            // Holds for a denied dialog as well: the batch is recorded all the same, and it is the
            // completion below that returns false for it.
            ASSERT_EQ(f.seams.batches().size(), 1);
            // An upper bound and not an exact number, so a member may go ahead without a question
            // but may not ask twice.
            EXPECT_TRUE(f.seams.shownDialogs().size() <= 1);
            if (end == End::ClosedFirst)
                f.close();
            // An empty list stands for a batch in which no item could be removed. It still
            // completes, which is how AllFailed differs from Cancelled.
            const bool completed =
                end == End::AllFailed ? f.seams.completeLastBatch({}) : f.seams.completeLastBatchWithAll();
            EXPECT_EQ(completed, end != End::Cancelled);
            // Serves the queued events first, so that effects of the completion that were posted
            // and not run directly are in place when the counter is read.
            serveWhatIsQueued();
            // The counter goes up by one per completed batch, not per item: two selected items
            // give 1, and so does a batch where all items failed. Only a denied batch leaves it at
            // 0.
            EXPECT_EQ(f.counter(QLatin1String(member.counterKey)), end == End::Cancelled ? 0 : 1);
            EXPECT_EQ(f.seams.countedKeys().size(), end == End::Cancelled ? 0 : 1);
            if (quickTime) {
                // One notice with the number of removed items is expected, hence a list holding a
                // single 2. Closing the pane first does not prevent it, whereas a failed or denied
                // batch gives an empty list.
                EXPECT_EQ(noting->noted,
                          end == End::AllGone || end == End::ClosedFirst ? QList<int>{2} : QList<int>{});
            }
            if (end == End::ClosedFirst)
                continue;
            // The items are still on disk: only a search that was told drops them at once.
            const qsizetype expected = quickTime && end == End::AllGone ? before - 2 : before;
            EXPECT_EQ(pane->arrayController()->arrangedObjects().size(), expected);
        }
    }
}

// Makes the middle of three items the one in use, by way of the preference file its pane reads.
// Selecting all three has to stop the whole delete, not just skip that item; a selection without
// it then goes through.
TEST(ListPanes, AnItemInUseIsNotDeletedAndADialogNamesIt)
{
    struct Case
    {
        const char* path;
        const char* titleKey;
        const char* messageKey;
    };
    const Case cases[] = {
        {"more.extensions.widgets", "_WIDGETS_PANE_NOT_DELETABLE_DIALOG_TITLE_",
         "_WIDGETS_PANE_NOT_DIALOG_MESSAGE_"},
        {"more.extensions.screenSavers", "_SCREENSAVERS_PANE_NOT_DELETABLE_DIALOG_TITLE_",
         "_SCREENSAVERS_PANE_NOT_DELETABLE_DIALOG_MESSAGE_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ListPaneFixture f(QStringLiteral("com.example.lists.inuse"));
        const Family& member = familyMember(c.path);
        const QStringList paths = writeItems(f.fx, member);
        // The second item is the one in use.
        const QString preferences = f.fx.homePath(QStringLiteral("Library/Preferences"));
        f.fx.mkdir(preferences + QStringLiteral("/ByHost"));
        // A widget counts as in use when its path is among the "layer-gadgets" entries of the
        // dashboard's property list. Like the screen saver's file below, it is written before the
        // pane opens.
        if (QLatin1String(c.path).endsWith(u"widgets")) {
            platform::PropertyList::writeFile(
                preferences + QStringLiteral("/com.apple.dashboard.plist"),
                QVariantMap{{"layer-gadgets", QVariantList{QVariantMap{{"path", paths.at(1)}}}}});
        } else {
            // The same id has to stand in the machine-id file and in the name of the ByHost
            // property list, as the file is looked up by this machine's id. The newline belongs to
            // the machine-id file only and must not reach the file name.
            const QByteArray id = "0123456789abcdef0123456789abcdef";
            f.fx.writeFile(f.fx.path(QStringLiteral("/etc/machine-id")), id + "\n");
            platform::PropertyList::writeFile(
                preferences + QStringLiteral("/ByHost/com.apple.screensaver.") + QLatin1String(id) +
                    QStringLiteral(".plist"),
                QVariantMap{{"moduleDict", QVariantMap{{"path", paths.at(1)}}}});
        }
        VTRLListPaneTemplate* pane = f.open(QLatin1String(c.path));
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(ListPaneFixture::waitForSearch(pane->search()));
        const QStringList listed = listedItems(f, member);
        ASSERT_EQ(listed.size(), 3);
        f.select(listed);
        pane->deleteSelection();

        ASSERT_EQ(f.seams.shownDialogs().size(), 1);
        const PaneTestSeams::ShownDialog& dialog = f.seams.shownDialogs().first();
        EXPECT_EQ(dialog.className, QStringLiteral("VTRLMessageDialog"));
        EXPECT_EQ(dialog.title, text(c.titleKey));
        // The message names the item as the list shows it, so the expected text takes the listed
        // name and not the path or the fixture's file name.
        EXPECT_EQ(dialog.message, KitStrings::localizedFormat(QLatin1String(c.messageKey), {listed.at(1)}));
        EXPECT_EQ(dialog.buttons, 2);
        EXPECT_EQ(dialog.confirmButton, text("_CLOSE_"));
        // Nothing was handed over or counted, not even for the two selected items that are free to
        // go.
        EXPECT_TRUE(f.seams.batches().isEmpty());
        EXPECT_TRUE(f.seams.countedKeys().isEmpty());

        // Without the one in use the selection goes.
        f.select({listed.at(0), listed.at(2)});
        pane->deleteSelection();
        EXPECT_EQ(f.seams.shownDialogs().size(), 2) << "the batch delete's own confirmation";
        EXPECT_EQ(f.seams.batches().size(), 1);
    }
}

// Drives a fonts search whose run can be held at a gate, so each state of the overlays can be
// looked at while the search is still going. The sequence is: no results, one result, none again,
// and finally the end of the run.
TEST(ListPanes, OverlaysFollowTheSearchAndTheGroupRowSpinsUntilTheStop)
{
    ListPaneFixture f(QStringLiteral("com.example.lists.overlays"));
    auto* search = GatedSearch<VTRLFontsSearchController>::install();
    // A run before the pane opened found nothing, and was stopped (as a closing stops it).
    search->startSearch();
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    search->stopSearch(false);
    // This close() shuts the search's gate and has nothing to do with a pane. The run that the
    // pane starts next is held there until open() is called near the end of the test.
    search->close();

    // Serves the reports left from the first run before the pane exists, so that what the pane
    // shows comes from its own run.
    ASSERT_TRUE(serveWhatIsQueued());
    f.main.switcher->selectPaneForPath(QStringLiteral("more.extensions.fonts"));
    QPointer<VTRLPaneHostingPaneController> group;
    VTRLListPaneTemplate* pane = nullptr;
    // Looks up the group and its active pane afresh on each try, since neither need exist yet, and
    // waits for both slide animations to end. The geometry compared below is settled only then.
    ASSERT_TRUE(waitUntil([&] {
        group = VTRLPaneHostingPaneController::activeGroupPane();
        pane = group ? dynamic_cast<VTRLListPaneTemplate*>(group->activePaneController()) : nullptr;
        return pane && !group->slideAnimation() && !f.main.switcher->isSliding();
    }));
    // The placeholder, shown first, stays in front of the loading indicator shown after it.
    ASSERT_TRUE(PaneOverlays::isShown(pane->placeholderView()));
    ASSERT_NE(pane->loadingIndicator(), nullptr);
    EXPECT_EQ(pane->placeholderView()->info(), text("_PANE_PLACEHOLDER_VIEW_NO_RESULTS_"));
    EXPECT_EQ(pane->placeholderView()->geometry(), pane->view()->rect());
    // Qt keeps sibling widgets among the children in stacking order, with later ones drawn in
    // front. The expected order from back to front is therefore list, loading indicator,
    // placeholder.
    const QObjectList stack = pane->view()->children();
    EXPECT_LT(stack.indexOf(pane->scrollView()), stack.indexOf(pane->loadingIndicator()));
    EXPECT_LT(stack.indexOf(pane->loadingIndicator()), stack.indexOf(pane->placeholderView()));
    const QString id = QStringLiteral("fonts");
    // The set holds the rows that show a spinner. The test waits for it because the spinner may
    // come up some time after the pane has opened.
    ASSERT_TRUE(waitUntil([&] { return group->identifiers().contains(id); }));

    // The first result hides both; the row keeps spinning. (A result of the test's own: the
    // run itself finds nothing on disk.)
    auto found = std::make_shared<VTRLPath>();
    found->setURL(QUrl::fromLocalFile(f.fx.homePath(QStringLiteral("Library/Fonts/Delta.ttf"))));
    // Added while the run is held at the gate, so the search is still running when the row
    // appears. That is why the spinner is expected to stay although both overlays are gone.
    search->addResult(found);
    ASSERT_TRUE(waitUntil([&] { return pane->arrayController()->arrangedObjects().size() == 1; }));
    EXPECT_FALSE(PaneOverlays::isShown(pane->placeholderView()));
    EXPECT_EQ(pane->loadingIndicator(), nullptr);
    EXPECT_TRUE(group->identifiers().contains(id));
    // The same result again (a report queued before the pane listened) is listed once.
    pane->pathSearchControllerDidAddResult(search, found);
    // The report was delivered a second time by calling the pane directly with the same object.
    // Without a check for objects already listed there would be two rows for one file.
    EXPECT_EQ(pane->arrayController()->arrangedObjects().size(), 1);

    // A removal that leaves the search empty shows the placeholder again.
    search->removeResult(found);
    // Only the placeholder is expected back, as the run is still held and has not reported its
    // end.
    ASSERT_TRUE(waitUntil([&] { return pane->arrayController()->arrangedObjects().isEmpty(); }));
    EXPECT_TRUE(PaneOverlays::isShown(pane->placeholderView()));

    // The stop takes the spinner off the row and leaves the placeholder: nothing was found.
    search->open();
    // Both conditions are needed: a spinner that is merely pending is not in the set yet and could
    // still appear after the check.
    ASSERT_TRUE(waitUntil(
        [&] { return !group->identifiers().contains(id) && !group->hasPendingProgressIndicator(id); }));
    EXPECT_EQ(pane->loadingIndicator(), nullptr);
    EXPECT_TRUE(PaneOverlays::isShown(pane->placeholderView()));
}

// Opens each pane on a fixture without items for it and compares the placeholder's whole text. The
// panes with a key of their own list the folders they looked in; the last two cases fall back to
// the common text.
TEST(ListPanes, AnEmptyPaneOfFoldersLinuxDoesNotFillNamesThemAndTheOthersSayNothingFound)
{
    // The folders as the text names them, the home written with "~"; null: "Nothing found.".
    struct Case
    {
        const char* path;
        const char* key;
        const char* folders;
        // Left out by most cases, which then open the pane without an item. The one case that sets
        // it shares its path with the case before, so the trace below adds a suffix to tell them
        // apart.
        bool routedItem = false;
    };
    const Case cases[] = {
        {"more.extensions.screenSavers", "_SCREENSAVERS_PANE_PLACEHOLDER_NO_RESULTS_",
         "~/Library/Screen Savers, <root>/Library/Screen Savers or <root>/System/Library/Screen Savers"},
        {"more.extensions.widgets", "_WIDGETS_PANE_PLACEHOLDER_NO_RESULTS_",
         "~/Library/Widgets, ~/.local/share/gnome-shell/extensions, ~/.local/share/plasma/plasmoids, "
         "<root>/Library/Widgets or <root>/usr/share/gnome-shell/extensions"},
        {"more.extensions.internetPlugins", "_INTERNET_PLUGINS_PANE_PLACEHOLDER_NO_RESULTS_",
         "~/Library/Internet Plug-Ins, ~/.mozilla/plugins, ~/Library/Safari/Extensions, "
         "<root>/Library/Internet Plug-Ins or <root>/usr/lib/mozilla/plugins"},
        {"more.extensions.preferencePanes", "_PREFERENCE_PANES_PANE_PLACEHOLDER_NO_RESULTS_",
         "~/Library/PreferencePanes, ~/.local/share/vantrel/PreferencePanes, <root>/Library/PreferencePanes "
         "or "
         "<root>/System/Library/PreferencePanes"},
        {"more.extensions.kernelExtensions", "_KERNEL_EXTENSIONS_PANE_PLACEHOLDER_NO_RESULTS_",
         "<root>/Library/Extensions or <root>/System/Library/Extensions"},
        {"more.freeDiskSpace.mobileDeviceFirmware", "_MOBILE_DEVICE_FIRMWARE_PANE_PLACEHOLDER_NO_RESULTS_",
         "~/Library/MobileDevice/Software Images, ~/Library/iTunes/iPad Software Updates or "
         "~/Library/iTunes/iPhone Software Updates"},
        {"more.freeDiskSpace.mobileDeviceBackups", "_MOBILE_DEVICE_BACKUPS_PANE_PLACEHOLDER_NO_RESULTS_",
         "~/Library/Application Support/MobileSync/Backup"},
        // The query walks each folder whole: one inside another ("Applications/Utilities")
        // goes without saying.
        {"more.freeDiskSpace.universalBinaries", "_UNIVERSAL_BINARIES_PANE_PLACEHOLDER_NO_RESULTS_",
         "<root>/Applications, <root>/Developer/Applications, ~/.local/bin, ~/.local/share/applications, "
         "~/.local/share/flatpak/app, ~/Applications, ~/Desktop, ~/Developer/Applications, ~/Downloads, "
         "<root>/usr/local/share/applications, <root>/usr/share/applications or <root>/var/lib/flatpak/app"},
        // Handed an application, it looks in that application only.
        {"more.freeDiskSpace.universalBinaries", "_UNIVERSAL_BINARIES_PANE_PLACEHOLDER_NO_RESULTS_",
         "~/Applications/Plain.app", true},
        {"more.freeDiskSpace.logFiles", nullptr, nullptr},
        {"more.extensions.fonts", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.routedItem ? " with an item" : ""));
        ListPaneFixture f(QStringLiteral("com.example.lists.placeholders"));
        // No loaded module at all, whatever the machine running the test has loaded.
        f.fx.writeFile(f.fx.base() + QStringLiteral("/modules"));
        // Set before open(), so the pane's search reads the empty file written above. The object
        // lives for one turn of the loop and gives the variable back at its end.
        const ScopedEnvironment modules("VANTREL_MODULES", QString(f.fx.base() + "/modules").toUtf8());
        QVariant item;
        // The application really exists on disk, so the pane finds nothing in it because of its
        // contents and not because the path is missing.
        if (c.routedItem)
            item = QUrl::fromLocalFile(f.fx.makeApplication(f.fx.homePath(QStringLiteral("Applications")),
                                                            QStringLiteral("Plain"),
                                                            QStringLiteral("com.example.plain")));

        VTRLListPaneTemplate* pane = f.open(QLatin1String(c.path), item);
        ASSERT_NE(pane, nullptr);
        // The placeholder can be up while the loading indicator is still there, as the overlay
        // test shows. Waiting for both conditions makes sure the search is over before the text is
        // read.
        ASSERT_TRUE(waitUntil(
            [&] { return !pane->loadingIndicator() && PaneOverlays::isShown(pane->placeholderView()); }));
        ASSERT_TRUE(pane->arrayController()->arrangedObjects().isEmpty());
        // Only "<root>" is replaced, by this fixture's own root, while "~" stays as written
        // because the pane shows the home that way. "<root>/Library/Extensions" thus becomes the
        // root's path followed by "/Library/Extensions".
        const QString expected =
            c.key ? KitStrings::localizedFormat(
                        QLatin1String(c.key),
                        {QString::fromUtf8(c.folders).replace(QStringLiteral("<root>"), f.fx.root())})
                  : text("_PANE_PLACEHOLDER_VIEW_NO_RESULTS_");
        EXPECT_EQ(pane->placeholderView()->info(), expected);
        if (c.key) {
            // If a missing text made the lookup return the key, both sides of the comparison above
            // would hold the same key and match. This check catches that case.
            EXPECT_FALSE(expected.startsWith(QLatin1String(c.key))) << "the key has a text";
        }
    }
}

// Opens each pane twice within one fixture. The search's finished run has to be remembered after
// the first pane is gone, and only the device panes use that to do without the loading indicator.
TEST(ListPanes, TheDeviceMembersShowNoLoadingIndicatorOnceTheirSearchHasRun)
{
    for (const char* path : {"more.freeDiskSpace.mobileDeviceFirmware",
                             "more.freeDiskSpace.mobileDeviceBackups", "more.freeDiskSpace.logFiles"}) {
        SCOPED_TRACE(path);
        // True for firmware and backups; the log files pane is the contrast that shows its
        // indicator on both openings.
        const bool device = QLatin1String(path).contains(u"mobileDevice");
        ListPaneFixture f(QStringLiteral("com.example.lists.device"));
        VTRLListPaneTemplate* pane = f.open(QLatin1String(path));
        ASSERT_NE(pane, nullptr);
        EXPECT_NE(pane->loadingIndicator(), nullptr) << "before the first run";
        // The run has to end before the pane is closed, otherwise the second opening would follow
        // a stopped search and not a completed one.
        ASSERT_TRUE(ListPaneFixture::waitForSearch(pane->search()));
        f.close();
        pane = f.open(QLatin1String(path));
        ASSERT_NE(pane, nullptr);
        // Read right after the second opening, while the indicator for the new run can still be
        // seen. The comparison covers both kinds: null for the device panes, present for the log
        // files.
        EXPECT_EQ(pane->loadingIndicator() == nullptr, device);
        EXPECT_TRUE(PaneOverlays::isShown(pane->placeholderView())) << "the last run found nothing";
    }
}

// Two scenes with the same start, a run held at the gate while its pane is closed. The fonts pane
// lets go of the run and returns; the preference panes' pane stays in its closing until the run
// has ended.
TEST(ListPanes, ClosingStopsTheSearchOnlyThePreferencePanesWaitAndReopeningSearchesAgain)
{
    {
        SCOPED_TRACE("fonts");
        ListPaneFixture f(QStringLiteral("com.example.lists.closing"));
        auto* search = GatedSearch<VTRLFontsSearchController>::install();
        // Shuts the gate before the pane opens, so the run starts but cannot finish. Without this
        // it might end before the pane is closed, and the test could not tell waiting from not
        // waiting.
        search->close();
        VTRLListPaneTemplate* pane = f.open(QStringLiteral("more.extensions.fonts"));
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(waitUntil([&] { return search->started == 1; }));
        f.close();
        EXPECT_FALSE(search->isRunning());
        // The search already says it is not running although the stopped run is still held at the
        // gate: isRunning() tells of the request to stop, `ended` of the run itself.
        EXPECT_EQ(search->ended, 0) << "the pane did not wait";
        // Lets the stopped run finish before the pane is opened again, so the two runs do not
        // overlap. The counts add up over both, which is why the second start is seen as 2.
        search->open();
        ASSERT_TRUE(waitUntil([&] { return search->ended == 1; }));
        pane = f.open(QStringLiteral("more.extensions.fonts"));
        ASSERT_TRUE(waitUntil([&] { return search->started == 2; })) << "opened again, searched again";
        ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    }
    {
        SCOPED_TRACE("preference panes");
        ListPaneFixture f(QStringLiteral("com.example.lists.closing"));
        auto* search = GatedSearch<VTRLPreferencesPaneSearchController>::install();
        search->close();
        VTRLListPaneTemplate* pane = f.open(QStringLiteral("more.extensions.preferencePanes"));
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(waitUntil([&] { return search->started == 1; }));
        // Opened while the pane waits, which serves events meanwhile.
        QTimer::singleShot(0, search, [search] { search->open(); });
        // The timer has to be queued before this call. Closing blocks until the run ends, the gate
        // is still shut, and only the timer, served during that wait, opens it; with the lines
        // swapped the call would have nothing to release it.
        f.close();
        // Checked at once, without waitUntil(): the run has to be over by the time close()
        // returns.
        EXPECT_EQ(search->ended, 1) << "closing returned only after the run ended";
        pane = f.open(QStringLiteral("more.extensions.preferencePanes"));
        ASSERT_TRUE(waitUntil([&] { return search->started == 2; }));
        ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    }
}

// Goes through what the pane offers for one row, first by calling the table's delegate methods and
// then by events sent to the table. The expected values come from the capitalised item,
// `paths.at(1)`.
TEST(ListPanes, TheRowMenuRevealsItsObjectAndBelowTheRowsThereIsNone)
{
    ListPaneFixture f(QStringLiteral("com.example.lists.menu"));
    const Family& member = familyMember("more.extensions.fonts");
    const QStringList paths = writeItems(f.fx, member);
    VTRLListPaneTemplate* pane = f.open(QLatin1String(member.path));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(ListPaneFixture::waitForSearch(pane->search()));
    VTRLTableView* table = pane->tableView();
    // An index among the fixture's items only, not a table row. It is turned into `betaRow` below
    // through the full list of names, because other listed fonts could shift the rows.
    const int beta = int(listedItems(f, member).indexOf(QStringLiteral("Beta.ttf")));
    ASSERT_GE(beta, 0) << f.listedNames().join(u',').toStdString();

    // Row -1 means that the click hit no row, so no menu may open; any row with an object allows
    // one.
    EXPECT_FALSE(pane->tableViewShouldOpenMenuForRow(table, -1));
    EXPECT_TRUE(pane->tableViewShouldOpenMenuForRow(table, 0));
    const int betaRow = int(f.listedNames().indexOf(listedItems(f, member).at(beta)));
    // The caller owns the menu it gets, so it is kept in a unique_ptr and released before the
    // right clicks, where the table opens a menu of its own.
    std::unique_ptr<QMenu> menu(pane->tableViewMenuForRow(table, betaRow));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), text("_REVEAL_IN_FINDER_"));
    menu->actions().first()->trigger();
    EXPECT_EQ(f.seams.selectedFiles(), QStringList{paths.at(1)});
    menu.reset();

    // The same by right clicks: below the last row nothing opens; on the row its menu.
    const auto rightClick = [table](const QPoint& at) {
        // A mouse click made by QTest does not produce a context menu event, so one is built and
        // sent to the viewport. The row rectangles are in viewport coordinates, as the event
        // needs, and the global point is derived from the same position.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(table->viewport(), &event);
    };
    const int lastRow = int(pane->arrayController()->arrangedObjects().size()) - 1;
    // Twenty pixels below the last row lies empty space of the table, where the event reaches the
    // viewport but no row.
    rightClick(QPoint(20, table->rectOfRow(lastRow).bottom() + 20));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    rightClick(table->rectOfRow(betaRow).center());
    QPointer<QMenu> opened;
    // The table opens and owns this menu, so the test waits for it as the active popup and holds
    // it in a QPointer, which turns null should the menu be deleted.
    ASSERT_TRUE(
        waitUntil([&] { return (opened = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    ASSERT_EQ(opened->actions().size(), 1);
    opened->actions().first()->trigger();
    opened->close();
    // The seams append each revealed file, so the same path stands here twice: once from the menu
    // built by hand and once from the one opened by the right click.
    EXPECT_EQ(f.seams.selectedFiles(), (QStringList{paths.at(1), paths.at(1)}));

    // Type select and Quick Look read the listed objects.
    EXPECT_EQ(pane->tableViewTypeSelectStringForTableColumnRow(table, nullptr, betaRow),
              QStringLiteral("Beta.ttf"));
    // Quick Look counts selected rows. There are none yet, which also shows that the right click
    // on the row did not select it.
    EXPECT_EQ(pane->numberOfQuickLookItemsInTableView(table), 0);
    f.select({QStringLiteral("Beta.ttf")});
    ASSERT_EQ(pane->numberOfQuickLookItemsInTableView(table), 1);
    const auto item = pane->tableViewQuickLookPreviewItemAtIndex(table, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->previewItemURL().toLocalFile(), paths.at(1));
    const QRect rect = pane->tableViewScreenRectForPreviewItem(table, item);
    // The preview rectangle is expected in screen coordinates, so the row's corner is mapped from
    // the viewport before the two are compared.
    EXPECT_EQ(rect.topLeft(), table->viewport()->mapToGlobal(table->rectOfRow(betaRow).topLeft()));

    // For review: the pane with a row selected and the row menu's frame over it.
    ASSERT_TRUE(waitUntil([&] { return deleteEnabled(pane); }));
    // The pane is grabbed before the menu opens. A popup is a window of its own and would not be
    // in this picture, so it is grabbed separately and painted in at the row's place.
    QPixmap picture = pane->view()->grab();
    const QRect row = table->rectOfRow(betaRow);
    const QPoint at = table->viewport()->mapTo(pane->view(), row.center());
    menu.reset(pane->tableViewMenuForRow(table, betaRow));
    menu->popup(table->viewport()->mapToGlobal(row.center()));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    {
        // The braces end the painter before the picture is saved; a pixmap should not be read
        // while a painter is still active on it.
        QPainter painter(&picture);
        painter.drawPixmap(at, menu->grab());
    }
    menu->close();
    EXPECT_TRUE(picture.save(ListPaneFixtures::reviewFolder() + QStringLiteral("/fonts-row-menu.png")));
}

// Checks the lock at three levels: the table refuses the row, Select All passes over it, and the
// delete itself filters it out. The last level has to hold alone, as the selection can also be set
// past the table.
TEST(ListPanes, WhatAnInstalledPackageOwnsIsListedLockedAndNeverHandedToTheBatchDelete)
{
    // Each pane lists one item of a package's and one of the user's own.
    struct Case
    {
        const char* path;
        const char* package;
        QStringList packagePaths; // the package's list; its last entry is the locked item
        bool folder;              // the locked item is a folder
        QString userItem;         // below the home
        const char* routedFolder; // a system path the pane is opened on, or null
    };
    // In the third case the user's item is a new folder next to the package's one, under parents
    // that the package lists too. It must stay unlocked, so ownership goes by the item's own path
    // and does not pass down from a listed parent.
    const Case cases[] = {
        {"more.extensions.fonts",
         "fonts-fixture",
         {"/usr", "/usr/share", "/usr/share/fonts", "/usr/share/fonts/Fixture Sans.ttf"},
         false,
         ".local/share/fonts/Mine.otf",
         nullptr},
        {"more.extensions.widgets",
         "gnome-shell-extension-fixture",
         {"/usr", "/usr/share", "/usr/share/gnome-shell", "/usr/share/gnome-shell/extensions",
          "/usr/share/gnome-shell/extensions/fixture@example.org"},
         true,
         ".local/share/gnome-shell/extensions/mine@example.org",
         nullptr},
        {"more.freeDiskSpace.emptyFolders",
         "hicolor-icon-theme",
         {"/usr", "/usr/share", "/usr/share/icons", "/usr/share/icons/hicolor",
          "/usr/share/icons/hicolor/16x16", "/usr/share/icons/hicolor/16x16/actions"},
         true,
         {},
         "/usr/share/icons/hicolor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ListPaneFixture f(QStringLiteral("com.example.lists.locked"));
        // The package's list holds plain system paths such as "/usr/share/fonts", and path()
        // places them under the fixture's root. The record is made before the pane opens, so the
        // owner is known when the rows are built.
        f.fx.addDebPackage(QLatin1String(c.package), QStringLiteral("1.0-1"), 12, c.packagePaths);
        const QString locked = f.fx.path(c.packagePaths.last());
        if (c.folder)
            f.fx.mkdir(locked);
        else
            f.fx.writeFile(locked, "font");
        // The empty folders case is left out on purpose: a file inside would make the folder no
        // longer empty, and its pane would not list it.
        if (c.folder && !c.routedFolder)
            f.fx.writeFile(locked + QStringLiteral("/metadata.json"), "{}");
        // The user's own item: in the home, or an empty folder beside the package's.
        const QString own = c.routedFolder ? f.fx.mkdir(f.fx.path("/usr/share/icons/hicolor/16x16/stray"))
                            : c.folder     ? f.fx.mkdir(f.fx.homePath(c.userItem))
                                           : f.fx.writeFile(f.fx.homePath(c.userItem), "font");

        // Only the empty folders case hands the pane a folder to look in; the others pass an
        // invalid variant and the pane searches its usual places.
        VTRLListPaneTemplate* pane =
            f.open(QLatin1String(c.path),
                   c.routedFolder
                       ? QVariant::fromValue(QUrl::fromLocalFile(f.fx.path(QLatin1String(c.routedFolder))))
                       : QVariant());
        ASSERT_NE(pane, nullptr);
        // Finds the listed object with exactly this path and gives an invalid variant when there
        // is none. That lets the wait below poll for both items with isValid().
        const auto objectAt = [&](const QString& path) {
            for (const QVariant& object : pane->arrayController()->arrangedObjects())
                if (const auto item =
                        std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(object));
                    item && item->url().toLocalFile() == path)
                    return object;
            return QVariant();
        };
        ASSERT_TRUE(waitUntil([&] { return objectAt(locked).isValid() && objectAt(own).isValid(); }))
            << f.listedNames().join(u',').toStdString();
        const QVariant lockedObject = objectAt(locked);
        const QVariant ownObject = objectAt(own);
        EXPECT_TRUE(VTRLListPaneTemplate::isLocked(lockedObject));
        EXPECT_FALSE(VTRLListPaneTemplate::isLocked(ownObject));

        // Neither a click nor Select All chooses it.
        VTRLTableView* table = pane->tableView();
        // Worked out anew at each use, so a row number stays right even if the list changes in
        // between.
        const auto rowOf = [&](const QVariant& object) {
            return int(pane->arrayController()->arrangedObjects().indexOf(object));
        };
        // The model's flag and the delegate's answer are checked separately, as the click and
        // Select All below may depend on either of them.
        EXPECT_FALSE(table->model()->flags(table->indexAtRow(rowOf(lockedObject))) & Qt::ItemIsSelectable);
        EXPECT_FALSE(pane->tableViewShouldSelectRow(table, rowOf(lockedObject)));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->rectOfRow(rowOf(lockedObject)).center());
        EXPECT_TRUE(pane->arrayController()->selectedObjects().isEmpty());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->rectOfRow(rowOf(ownObject)).center());
        EXPECT_EQ(urlsOf(pane->arrayController()->selectedObjects()), QStringList{own});
        // Starts with the user's item already chosen. Exactly that one path has to remain, so
        // Select All neither adds the locked row nor drops the other.
        table->selectAll();
        EXPECT_EQ(urlsOf(pane->arrayController()->selectedObjects()), QStringList{own});

        // Its tool tip says which package installed it.
        VTRLTableCellView* cell = table->viewAtColumnRow(0, rowOf(lockedObject), true);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->toolTip().contains(KitStrings::localizedFormat(
            QStringLiteral("_LIST_PANE_PACKAGE_ITEM_TOOLTIP_"), {QLatin1String(c.package)})))
            << cell->toolTip().toStdString();

        // For review: the locked row beside a chosen one.
        ASSERT_TRUE(waitUntil([&] { return deleteEnabled(pane); }));
        EXPECT_TRUE(pane->view()->grab().save(ListPaneFixtures::reviewFolder() + QStringLiteral("/locked-") +
                                              QLatin1String(c.path) + QStringLiteral(".png")));

        // However it came into the selection, Delete hands over the user's item only.
        pane->arrayController()->setSelectedObjects({lockedObject, ownObject});
        // The selection was set on the array controller directly, which goes round the table's
        // refusal, so both objects really are selected here. The filter under test is the one in
        // deleteSelection().
        pane->deleteSelection();
        ASSERT_EQ(f.seams.batches().size(), 1);
        EXPECT_EQ(urlsOf(f.seams.batches().at(0).items), QStringList{own});
        pane->arrayController()->setSelectedObjects({lockedObject});
        // With only the locked object selected nothing is left after the filter, and no empty
        // batch may be handed over: the count stays at 1.
        pane->deleteSelection();
        EXPECT_EQ(f.seams.batches().size(), 1) << "nothing left to hand over";
    }
}

// Reads names and dates from each backup's Info.plist, with folder names that differ from the
// display names. A list built from the folder names would therefore fail.
TEST(ListPanes, BackupsAreListedByDateThenDisplayNameAndTypeSelectTheirDisplayName)
{
    ListPaneFixture f(QStringLiteral("com.example.lists.backups"));
    // The default locale holds for the whole process, so it is set before the pane opens and put
    // back on the last line. What is formatted through it then does not depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString folder = f.fx.homePath(QStringLiteral("Library/Application Support/MobileSync/Backup"));
    struct Backup
    {
        const char* folder;
        const char* name;
        QDateTime date;
    };
    // The first two share one date, so the name decides: "adam pad" comes before "Bob phone" only
    // when case is ignored. "Zed phone" is the oldest and comes first in spite of its name, which
    // shows that the date ranks above the name.
    const Backup backups[] = {
        {"b1", "Bob phone", QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC)},
        {"b2", "adam pad", QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC)},
        {"b3", "Zed phone", QDateTime(QDate(2023, 1, 2), QTime(8, 0), Qt::UTC)},
    };
    for (const Backup& backup : backups) {
        const QString path = f.fx.mkdir(folder + QLatin1Char('/') + QLatin1String(backup.folder));
        platform::PropertyList::writeFile(
            path + QStringLiteral("/Info.plist"),
            QVariantMap{{"Display Name", QLatin1String(backup.name)}, {"Last Backup Date", backup.date}});
    }
    VTRLListPaneTemplate* pane = f.open(QStringLiteral("more.freeDiskSpace.mobileDeviceBackups"));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(ListPaneFixture::waitForSearch(pane->search()));
    QStringList names;
    for (const QVariant& object : pane->arrayController()->arrangedObjects()) {
        const auto backup =
            std::dynamic_pointer_cast<VTRLMobileDeviceBackup>(VTRLModelObject::fromVariant(object));
        ASSERT_NE(backup, nullptr);
        names << backup->displayName();
        // Typing in the list has to find a backup by the name the user sees, not by its folder,
        // "b1" for example.
        EXPECT_EQ(pane->typeSelectStringForObject(object), backup->displayName());
    }
    EXPECT_EQ(names, (QStringList{"Zed phone", "adam pad", "Bob phone"}));

    // For review: the pane with the sort popover open.
    VTRLButtonBarButton* sortButton = pane->buttonBar()->buttons().value(1);
    // value(1) gives null and does not stop the program when the bar has fewer buttons, so this
    // assertion can report it. The button at index 1 is the one for sorting.
    ASSERT_NE(sortButton, nullptr);
    pane->sortController()->sort(sortButton);
    VTRLPopover* popover = pane->sortController()->popover();
    ASSERT_TRUE(waitUntil([&] { return popover->isShown(); }));
    // As with the row menu, the popover is missing from the pane's picture. It is grabbed by
    // itself and painted at its place, found by mapping its corner to the screen and back into the
    // view.
    QPixmap picture = pane->view()->grab();
    {
        QPainter painter(&picture);
        painter.drawPixmap(pane->view()->mapFromGlobal(popover->mapToGlobal(QPoint(0, 0))), popover->grab());
    }
    popover->close();
    EXPECT_TRUE(picture.save(ListPaneFixtures::reviewFolder() + QStringLiteral("/backups-sort-popover.png")));
    QLocale::setDefault(QLocale::system());
}

// Mixes two dated and two undated backups and checks four orders: the one on opening and three
// chosen in the popover. A plain descending sort would bring the undated ones to the top, which
// the date key must not do.
TEST(ListPanes, UndatedBackupsComeAfterTheDatedOnesWhicheverWayTheDateSorts)
{
    ListPaneFixture f(QStringLiteral("com.example.lists.undatedbackups"));
    // A choice made in the popover is saved in the shared defaults, so the key is cleared before
    // the pane opens and again at the end, after update() has written to it.
    UserDefaults::standard().remove(QStringLiteral("iOSBackupsSorting"));
    const QString folder = f.fx.homePath(QStringLiteral("Library/Application Support/MobileSync/Backup"));
    struct Backup
    {
        const char* folder;
        const char* name;
        QDateTime date; // invalid: the backup's Info.plist has no date
    };
    // The folder names give the ties a known order: u1 before u2 puts "Undated tablet" ahead of
    // "another undated", the reverse of the order by display name. The two rules can thus be told
    // apart by the result.
    const Backup backups[] = {
        {"u1", "Undated tablet", QDateTime()},
        {"d1", "Old phone", QDateTime(QDate(2021, 3, 4), QTime(10, 0), Qt::UTC)},
        {"u2", "another undated", QDateTime()},
        {"d2", "New phone", QDateTime(QDate(2024, 7, 8), QTime(11, 0), Qt::UTC)},
    };
    for (const Backup& backup : backups) {
        const QString path = f.fx.mkdir(folder + QLatin1Char('/') + QLatin1String(backup.folder));
        QVariantMap info{{"Display Name", QLatin1String(backup.name)}};
        // For an undated backup the key is left out altogether, so its Info.plist has a name and
        // no date entry.
        if (backup.date.isValid())
            info.insert("Last Backup Date", backup.date);
        platform::PropertyList::writeFile(path + QStringLiteral("/Info.plist"), info);
    }
    VTRLListPaneTemplate* pane = f.open(QStringLiteral("more.freeDiskSpace.mobileDeviceBackups"));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(ListPaneFixture::waitForSearch(pane->search()));
    // Reads the controller's list anew at each call, so the same lambda serves before and after
    // every change of the sort.
    const auto listed = [pane] {
        QStringList names;
        for (const QVariant& object : pane->arrayController()->arrangedObjects())
            if (const auto backup =
                    std::dynamic_pointer_cast<VTRLMobileDeviceBackup>(VTRLModelObject::fromVariant(object)))
                names << backup->displayName();
        return names;
    };
    // As the pane opens: by date, then by display name ignoring case.
    EXPECT_EQ(listed(), (QStringList{"Old phone", "New phone", "another undated", "Undated tablet"}));

    // The user's choices in the popover: the undated stay at the end (by folder name there).
    struct Case
    {
        const char* key;
        bool ascending;
        QStringList expected;
    };
    // Turning the date round swaps only the dated pair; the undated stay u1, u2 both times. With
    // the file name descending the order is u2, u1, d2, d1, which gives "another undated",
    // "Undated tablet", "New phone", "Old phone": here the undated get no special place.
    const Case cases[] = {
        {"date", true, {"Old phone", "New phone", "Undated tablet", "another undated"}},
        {"date", false, {"New phone", "Old phone", "Undated tablet", "another undated"}},
        // Other keys keep their plain order.
        {"localizedFilename", false, {"another undated", "Undated tablet", "New phone", "Old phone"}},
    };
    VTRLSortController* sort = pane->sortController();
    QComboBox* popup = sort->keyPopupButton();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.ascending ? " ascending" : " descending"));
        popup->setCurrentIndex(popup->findData(QLatin1String(c.key)));
        sort->ascendingCheckBox()->setState(c.ascending ? VTRLButtonCell::kOnState
                                                        : VTRLButtonCell::kOffState);
        // Called once, after both the key and the direction are set, so it applies them together;
        // the list is read directly afterwards.
        sort->update(popup);
        EXPECT_EQ(listed(), c.expected);
    }
    UserDefaults::standard().remove(QStringLiteral("iOSBackupsSorting"));
}
