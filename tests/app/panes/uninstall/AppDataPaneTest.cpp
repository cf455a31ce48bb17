/*
 * Runs the app data pane against a fake search, a recording batch delete and dialogs answered by
 * the test, and checks what it lists, asks, deletes, reveals and opens next. A test builds
 * containers as model objects, publishes them through the search, opens the pane and selects a
 * container, whose parts then fill the contents table. Deletions stop at the recorded batch until
 * the test completes it; after that the pane tells the search what went, and for a container of a
 * known application offers to look for related files. Much of this arrives through the event
 * queue, so the tests serve it or poll before they check.
 */
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/cells/VTRLLightButtonCell.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLQuickLookPreviewDataSource.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/ContainerContentDisplay.h"
#include "app/panes/uninstall/VTRLAppDataContentTableCellView.h"
#include "app/panes/uninstall/VTRLAppDataPaneController.h"
#include "app/panes/uninstall/VTRLContainerValueTransformer.h"
#include "app/panes/uninstall/VTRLContainersTableDelegate.h"
#include "app/panes/uninstall/VTRLDeleteButtonTableCellView.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/svg/SVGData.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "core/model/VTRLContainer.h"
#include "core/model/VTRLContainerContent.h"
#include "core/model/VTRLPath.h"
#include "core/search/VTRLAppDataSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include "platform/plist/UserDefaults.h"
#include "platform/widgets/Workspace.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>

using platform::UserDefaults;

namespace {

// Expected texts are looked up by key in the string table, so most checks do not depend on the
// wording of a translation.
QString text(const char* key)
{
    return KitStrings::localizedString(QLatin1String(key));
}

// The shared app data search, with the run replaced: the test publishes the results and
// sees what the pane reports deleted (the search's own bookkeeping then follows).
class FakeAppDataSearch : public VTRLAppDataSearchController
{
public:
    using VTRLAppDataSearchController::VTRLAppDataSearchController;
    // Counts the run and publishes nothing, so the results are exactly those the test adds.
    void search() override { ++runs; }
    // Notes the results first, then hands them to the real implementation, which the list checks
    // after a deletion rely on.
    void notePathsWereDeleted(const QList<VTRLModelObjectPtr>& results) override
    {
        noted << results;
        VTRLAppDataSearchController::notePathsWereDeleted(results);
    }
    // Atomic, so that the test can poll it whichever thread calls search().
    std::atomic<int> runs{0};
    QList<VTRLModelObjectPtr> noted;
};

// The Applications pane, recording the item it is opened on.
class ApplicationsPane : public ShellFixtures::RecordingPane
{
public:
    using RecordingPane::RecordingPane;
    // The constructor that takes an item notes it before anything else can happen to the pane.
    // Panes made through the inherited constructors leave no entry, so an entry proves that an
    // item was passed.
    ApplicationsPane(QWidget* container, const VTRLPaneDescriptionPtr& description, const QVariant& item)
        : RecordingPane(container, description)
    {
        items() << item;
    }
    // One list for the whole process, since the test never holds the pane objects the switcher
    // makes. It outlives a fixture, whose constructor therefore clears it.
    static QVariantList& items()
    {
        static QVariantList opened;
        return opened;
    }
};

// A container of the fixture's home with a part of each of the kinds, each part one item
// of (kind + 1) kilobytes.
VTRLContainerPtr makeContainer(const FixtureTree& fx, const QString& identifier, const QString& name,
                               const QUrl& application, const QList<qint64>& kinds)
{
    // Only model objects are built below; the paths lie in the fixture's home, but this function
    // writes no files there.
    const QString folder = fx.homePath(QLatin1String("Library/Containers/") + identifier);
    auto container = std::make_shared<VTRLContainer>();
    container->setURL(QUrl::fromLocalFile(folder));
    container->setBundleIdentifier(identifier);
    container->setName(name);
    // An empty URL makes a container without a known application, which changes what the pane
    // offers after deletion.
    container->setApplication(application);
    VTRLContainer::Contents contents;
    quint64 total = 0;
    for (const qint64 kind : kinds) {
        auto part = std::make_shared<VTRLContainerContent>();
        part->setType(kind);
        const QString partFolder = folder + QLatin1String("/Data/part") + QString::number(kind);
        part->setDirectoryURL(QUrl::fromLocalFile(partFolder));
        VTRLPathSet roots;
        // Two root paths share the part's size: for kind 3 each has 4 * 512 = 2048 bytes, 4096
        // together. Two of them also let a test tell a part's deletion, with two items, from a
        // container's, with one.
        for (const char* item : {"/one", "/two"}) {
            auto path = std::make_shared<VTRLPath>();
            path->setURL(QUrl::fromLocalFile(partFolder + QLatin1String(item)));
            path->setFilesize(quint64(kind + 1) * 512);
            roots.insert(path);
        }
        part->setRootPaths(roots);
        // Read after the root paths are set. A part that reports no size adds nothing to the
        // total.
        total += part->filesize().value_or(0);
        contents.insert(part);
    }
    container->setContents(contents);
    // The container is given its total outright, so the size in its label has a value to show.
    container->setFilesize(total);
    return container;
}

// The main window with the pane switcher (the Applications pane and the group panes
// recording), the test seams (statistics, a recording batch delete, the pane's dialogs
// noted and answered), the fake search and user defaults of a test domain.
struct AppDataFixture
{
    FixtureTree fx;
    ShellFixtures::TestMainWindow shell;
    PaneTestSeams seams;
    // Handed out by the search manager and not deleted here; the destructor tears the manager
    // down.
    FakeAppDataSearch* search = nullptr;
    // How the delete confirmation and the related-files offer are answered.
    bool tick = false;
    // Answers the delete confirmation: true presses the confirming button, false the denying one.
    bool confirm = true;
    // Answers the offer to look for the application's related files, separately from the
    // confirmation.
    bool confirmOffer = true;
    // Arguments of the workspace requests caught by the hook, oldest first.
    QStringList revealed;
    QWidget container;
    // Declared after the widget it is opened in and the seams it uses, so it is also destroyed
    // before them.
    std::unique_ptr<VTRLAppDataPaneController> pane;

    // The body prepares what the pane will look up when it opens: the defaults domain, the pane
    // classes and the shared search. All of that has to be in place before open().
    AppDataFixture()
    {
        UserDefaults::setStandardDomain(QStringLiteral("com.example.appdata"));
        // Entries of an earlier fixture would otherwise count as panes opened in this one.
        ApplicationsPane::items().clear();
        VTRLPaneControllerClasses::registerClass<ApplicationsPane>(
            QStringLiteral("VTRLApplicationsPaneController"));
        VTRLPaneControllerClasses::registerClass<ShellFixtures::RecordingPane>(
            QStringLiteral("VTRLAutoCleanUpPaneController"));
        VTRLPaneControllerClasses::registerClass<ShellFixtures::GroupPane>(
            QStringLiteral("VTRLPaneHostingPaneController"));
        // Asks the manager for the app data search type but supplies the fake's factory. It must
        // come before the pane opens, so that the pane finds this instance. The cast gives null if
        // the manager hands back a search of another class.
        search = dynamic_cast<FakeAppDataSearch*>(
            VTRLPathSearchControllerManager::manager()->preparedPathSearchControllerOfType(
                typeid(VTRLAppDataSearchController),
                VTRLBasePathSearchController::factoryOf<FakeAppDataSearch>()));
        // Called for a shown dialog. The title tells the related-files offer from the
        // confirmation, so that a test can accept one and decline the other.
        seams.answerDialogs([this](const PaneTestSeams::ShownDialog& dialog) {
            const bool offer = dialog.title == text("_APP_DATA_PANE_OPEN_RELATED_FILES_MESSAGE_LABEL_");
            return PaneTestSeams::DialogAnswer{(offer ? confirmOffer : confirm)
                                                   ? PaneTestSeams::Button::Confirm
                                                   : PaneTestSeams::Button::Deny,
                                               tick};
        });
        // Catches reveal requests and notes their argument. It captures this fixture, so the
        // destructor has to remove it.
        platform::Workspace::setRecordingHook([this](const platform::Workspace::Request& request) {
            revealed << request.argument;
            return true;
        });
        container.resize(800, 500);
    }
    // The order matters: the pane goes first, while the search it listens to and the hook still
    // exist. Then the hook is removed, what is still queued is served, and only then is the
    // manager destroyed, so the next fixture can prepare a fresh fake.
    ~AppDataFixture()
    {
        pane.reset();
        platform::Workspace::setRecordingHook({});
        serveWhatIsQueued();
        VTRLPathSearchControllerManager::destroy();
        UserDefaults::setStandardDomain(QString());
    }

    // Taken from the switcher's own factory, so the pane under test gets the description that the
    // shell uses.
    VTRLPaneDescriptionPtr description() const
    {
        return shell.switcher->paneDescriptionFactory().containersPaneDescription();
    }
    // With no argument the pane is made without a container widget.
    void open(QWidget* in = nullptr)
    {
        pane = std::make_unique<VTRLAppDataPaneController>(in, description());
    }
    // Publishes a container (delegates hear of it on the main thread).
    void publish(const VTRLContainerPtr& container)
    {
        // Adding is not enough by itself: the pane hears of the result through the event queue,
        // which is served before this returns.
        search->addResult(container);
        serveWhatIsQueued();
    }
    // Names in the array controller's arranged order, which is what the sorting checks need. An
    // entry that is no container would be dereferenced as null, so this suits the containers'
    // controller only.
    QStringList listedNames() const
    {
        QStringList names;
        for (const QVariant& object : pane->containersController()->arrangedObjects())
            names << std::dynamic_pointer_cast<VTRLContainer>(VTRLModelObject::fromVariant(object))->name();
        return names;
    }
    // Selects through the array controller, so the container must already be published and no
    // click on the table is needed.
    void select(const VTRLContainerPtr& container)
    {
        pane->containersController()->setSelectedObjects({VTRLModelObject::variant(container)});
    }
    // The kinds of the rows of the contents table, "all" for the delete-all row.
    QStringList rows() const
    {
        QStringList kinds;
        for (const QVariant& entry : pane->cachedContents()) {
            const auto part =
                std::dynamic_pointer_cast<VTRLContainerContent>(VTRLModelObject::fromVariant(entry));
            // The delete-all entry is not a container part, so its cast gives null.
            kinds << (part ? QString::number(part->type()) : QStringLiteral("all"));
        }
        return kinds;
    }
    // Parts are kept without a kind index, so this searches for the first match; null when the
    // container has no part of that kind.
    VTRLContainerContentPtr part(const VTRLContainerPtr& container, qint64 kind) const
    {
        for (const auto& content : container->contents()) {
            if (content->type() == kind)
                return content;
        }
        return nullptr;
    }
    // Visibility is asked relative to the parent, so the answer holds even while the window itself
    // is not shown. A placeholder that is missing or has no parent counts as not shown.
    bool placeholderShown() const
    {
        return pane->placeholderView() && pane->placeholderView()->parentWidget() &&
               pane->placeholderView()->isVisibleTo(pane->placeholderView()->parentWidget());
    }
};

} // namespace

// Follows one pane from opening to closing, once with a search that never ran and once with one
// that has. The first must be started by the pane, the second must not be run again; from there on
// both behave alike.
TEST(AppDataPane, ListsTheSearchsContainersByNameAndTheSelectedContainersPartsByKind)
{
    for (const bool searchedBefore : {false, true}) {
        SCOPED_TRACE(searchedBefore ? "the search has run" : "the search never ran");
        AppDataFixture f;
        // The kinds are given out of order on purpose, so that the sorted rows 0, 1, 3, 5 cannot
        // come from insertion order.
        const auto beta =
            makeContainer(f.fx, QStringLiteral("com.example.beta"), QStringLiteral("beta"), {}, {5, 0, 3, 1});
        // The capital letter lets the list show that names are compared without regard to case or
        // at least that "Alpha" leads.
        const auto alpha =
            makeContainer(f.fx, QStringLiteral("com.example.alpha"), QStringLiteral("Alpha"), {}, {2});
        const auto gamma =
            makeContainer(f.fx, QStringLiteral("com.example.gamma"), QStringLiteral("gamma"), {}, {4});
        // Published before the pane opens, so the pane also has to pick up results that already
        // exist.
        f.publish(beta);
        if (searchedBefore) {
            f.search->startSearch();
            ASSERT_TRUE(waitUntil([&] { return f.search->didRun(); }));
        }
        // Taken after the optional first run, so that the checks below count only runs started
        // from here on.
        const int runsBefore = f.search->runs;
        f.open(&f.container);
        EXPECT_TRUE(f.pane->moveFilesToTrash());
        if (!searchedBefore) {
            EXPECT_TRUE(waitUntil([&] { return f.search->runs == runsBefore + 1; }));
        }
        // The count is compared once the search has come to rest; in the case that already ran it
        // must be unchanged.
        ASSERT_TRUE(waitUntil([&] { return !f.search->isRunning(); }));
        EXPECT_EQ(f.search->runs, searchedBefore ? runsBefore : runsBefore + 1);

        // "gamma" arrives before "Alpha" and both after "beta", so the expected order can only
        // come from sorting.
        f.publish(gamma);
        f.publish(alpha);
        EXPECT_EQ(f.listedNames(), (QStringList{"Alpha", "beta", "gamma"}));
        const QString label =
            VTRLContainerValueTransformer::transformedValue(VTRLModelObject::variant(beta)).toString();
        EXPECT_EQ(label, KitStrings::localizedFormat(
                             QStringLiteral("_APP_DATA_PANE_CONTAINER_LABEL_FORMAT_"),
                             {QStringLiteral("beta"),
                              VTRLLanguageAuxiliaries::localizedSizeString(*beta->filesize())}));
        // A value that is not a container is turned into an invalid variant, not into a label made
        // from the text.
        EXPECT_FALSE(VTRLContainerValueTransformer::transformedValue(QStringLiteral("beta")).isValid());
        // Typing in the table matches against the bundle identifier, not the displayed name. Row 1
        // is "beta" in the sorted list.
        EXPECT_EQ(f.pane->typeSelectStringForContainerAtRow(1), QStringLiteral("com.example.beta"));

        // Until a container is selected the contents side shows the placeholder, filling it
        // whatever size the side takes.
        EXPECT_TRUE(f.placeholderShown());
        EXPECT_EQ(f.pane->placeholderView()->info(), text("_APP_DATA_PANE_PLACEHOLDER_INFO_LABEL_"));
        QWidget* side = f.pane->placeholderView()->parentWidget();
        f.container.show();
        ASSERT_TRUE(waitUntil([&] { return side->isVisible(); }));
        // Grows the side by 40 by 30 after it is visible; the placeholder may follow a little
        // later, hence the polling.
        side->resize(side->size() + QSize(40, 30));
        EXPECT_TRUE(waitUntil([&] { return f.pane->placeholderView()->geometry() == side->rect(); }));
        EXPECT_TRUE(f.rows().isEmpty());
        f.select(beta);
        EXPECT_FALSE(f.placeholderShown());
        EXPECT_EQ(f.pane->observedContainer(), beta);
        // Four parts sorted by kind, then the delete-all row, which makes five rows.
        EXPECT_EQ(f.rows(), (QStringList{"0", "1", "3", "5", "all"}));
        VTRLTableView* contents = f.pane->contentsTable();
        EXPECT_EQ(contents->numberOfRows(), 5);

        // A part of the kind's title with its size; the rest has neither a delete button nor
        // a menu; the delete-all row is the only group row and has no menu.
        for (int row = 0; row < 5; ++row) {
            SCOPED_TRACE(row);
            const bool all = row == 4;
            EXPECT_EQ(f.pane->tableViewIsGroupRow(contents, row), all);
            EXPECT_FALSE(f.pane->tableViewShouldSelectRow(contents, row));
            EXPECT_EQ(f.pane->tableViewHeightOfRow(contents, row),
                      all ? VTRLAppDataPaneController::kDeleteAllRowHeight
                          : VTRLAppDataPaneController::kContentRowHeight);
            VTRLTableCellView* view = contents->viewAtColumnRow(0, row, true);
            ASSERT_NE(view, nullptr);
            // Asks first whether a menu may open and fetches it only then, so null below means
            // that the row offers none.
            QMenu* menu = f.pane->tableViewShouldOpenMenuForRow(contents, row)
                              ? f.pane->tableViewMenuForRow(contents, row)
                              : nullptr;
            if (all) {
                auto* deleteAll = dynamic_cast<VTRLDeleteButtonTableCellView*>(view);
                ASSERT_NE(deleteAll, nullptr);
                EXPECT_EQ(deleteAll->deleteButtonCell()->title(), text("_APP_DATA_PANE_DELETE_ALL_LABEL_"));
                EXPECT_TRUE(deleteAll->deleteButtonCell()->alternateStyle());
                // The button carries the container itself, which is how a click knows what to
                // delete.
                EXPECT_EQ(VTRLModelObject::fromVariant(deleteAll->deleteButtonCell()->representedObject()),
                          beta);
                EXPECT_EQ(menu, nullptr);
                // The checks that follow concern part rows and would fail on the delete-all view.
                continue;
            }
            auto* partView = dynamic_cast<VTRLAppDataContentTableCellView*>(view);
            ASSERT_NE(partView, nullptr);
            // Table rows and cached contents share their indices, so the same row number finds the
            // part behind the view.
            const auto content = std::dynamic_pointer_cast<VTRLContainerContent>(
                VTRLModelObject::fromVariant(f.pane->cachedContents().at(row)));
            // The title gets its text through bindings; applying them here fills the cell before
            // it is read.
            partView->titleField()->applyBindings(partView->objectValue());
            EXPECT_EQ(partView->titleField()->textCell()->stringValue(),
                      ContainerContentDisplay::title(*content));
            EXPECT_TRUE(partView->titleField()->textCell()->stringValue().contains(
                VTRLLanguageAuxiliaries::localizedSizeString(*content->filesize())));
            ASSERT_TRUE(partView->svgView()->svgData());
            EXPECT_EQ(partView->svgView()->svgData()->mainColor(),
                      VTRLAppDataPaneController::contentIconColor());
            // The part of the type Other is the exception: its button is hidden and no menu opens.
            const bool rest = content->type() == VTRLContainerContent::Other;
            EXPECT_EQ(partView->deleteButton()->isHidden(), rest);
            EXPECT_EQ(menu == nullptr, rest);
            if (menu) {
                // The menu belongs to the pane and is the same object for the different rows. Its
                // delete item is pointed at the row's part when the menu is fetched, so the data
                // has to be checked before the next row is asked.
                EXPECT_EQ(menu, f.pane->contentsMenu());
                EXPECT_EQ(VTRLModelObject::fromVariant(f.pane->deleteContentMenuItem()->data()), content);
                EXPECT_EQ(f.pane->deleteContentMenuItem()->text(), text("_DELETE_"));
                EXPECT_EQ(f.pane->revealContentMenuItem()->text(), text("_REVEAL_IN_FINDER_"));
            }
        }

        // The container's parts change: the rows follow.
        VTRLContainer::Contents fewer = beta->contents();
        // Works on a copy of the set; the container only changes, and tells its observers, when
        // the copy is set on it.
        fewer.erase(f.part(beta, 3));
        beta->setContents(fewer);
        EXPECT_TRUE(waitUntil([&] {
            return f.rows() == QStringList{"0", "1", "5", "all"};
        })) << f.rows().join(',').toStdString();
        // The table's row count has to follow the cached contents: three parts and the delete-all
        // row.
        EXPECT_EQ(contents->numberOfRows(), 4);

        // The containers' menu: Delete and Reveal with the row's container.
        std::unique_ptr<QMenu> containerMenu(
            f.pane->containersTableDelegate()->tableViewMenuForRow(f.pane->containersTable(), 2));
        ASSERT_TRUE(containerMenu);
        ASSERT_EQ(containerMenu->actions().size(), 2);
        EXPECT_EQ(containerMenu->actions().at(0)->text(), text("_DELETE_"));
        EXPECT_EQ(containerMenu->actions().at(1)->text(), text("_REVEAL_IN_FINDER_"));
        containerMenu->actions().at(1)->trigger();
        EXPECT_EQ(f.revealed, QStringList{gamma->url().toLocalFile()});
        // Revealing a part shows its directory and not its individual root paths.
        f.pane->reveal(f.part(beta, 1));
        EXPECT_EQ(f.revealed.last(), f.part(beta, 1)->directoryURL().toLocalFile());

        // A result the search withdraws leaves the list; no selection brings the placeholder back.
        f.search->removeResult(alpha);
        serveWhatIsQueued();
        EXPECT_EQ(f.listedNames(), (QStringList{"beta", "gamma"}));
        // "beta" was still selected after "Alpha" left, so the selection is cleared by hand to
        // bring the placeholder back.
        f.pane->containersController()->setSelectionIndexes({});
        EXPECT_TRUE(f.placeholderShown());
        EXPECT_TRUE(f.rows().isEmpty());

        // Closed, the pane hears nothing more of the search.
        f.pane->willBeClosed();
        f.publish(alpha);
        EXPECT_EQ(f.listedNames(), (QStringList{"beta", "gamma"}));
    }
}

// Each case deletes one target with its own answers and settings, then checks in turn the
// statistics, the question, the recorded batch, the stored setting and the lists. The batch waits
// until the test completes it, which separates what the pane asks for from what it does
// afterwards.
TEST(AppDataPane, DeletionAsksUnlessToldNotToAndTellsTheSearchWhatWent)
{
    struct Case
    {
        const char* name;
        // Stored in the user defaults before the pane opens, so that no confirmation is asked for.
        bool warningHidden;
        // Whether the dialog's box is ticked when it is answered, whichever button is pressed.
        bool tick;
        bool confirm;
        bool moveToTrash;
        // "container" (of a known application), "orphan" (a container without one) or
        // "part" (its documents).
        const char* target;
        // Whether the batch removed the items.
        bool removed;
    };
    // The cancelled case also ticks the box, to show that the tick counts only together with a
    // confirmation. The last case confirms but removes nothing, to keep consent and success apart.
    const Case cases[] = {
        {"confirmed, box ticked", false, true, true, true, "part", true},
        {"confirmed, box unticked", false, false, true, true, "part", true},
        {"warning hidden", true, false, true, true, "part", true},
        {"cancelled", false, true, false, true, "part", false},
        {"deleting outright", true, false, true, false, "container", true},
        {"a container without an application", false, false, true, true, "orphan", true},
        {"nothing removed", false, false, true, true, "part", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDataFixture f;
        f.tick = c.tick;
        f.confirm = c.confirm;
        // The offer is declined throughout, so the Applications pane must stay closed even where
        // the offer appears.
        f.confirmOffer = false;
        if (c.warningHidden)
            UserDefaults::standard().setValue(QLatin1String(VTRLAppDataPaneController::kWarningHiddenKey),
                                              true);
        const QUrl application = QUrl::fromLocalFile(f.fx.path(QStringLiteral("/Applications/Editor.app")));
        const QString target = QLatin1String(c.target);
        const auto container =
            makeContainer(f.fx, QStringLiteral("com.example.editor"), QStringLiteral("Editor"),
                          target == QLatin1String("orphan") ? QUrl() : application, {0, 1, 2});
        f.publish(container);
        f.open(&f.container);
        f.pane->setMoveFilesToTrash(c.moveToTrash);
        f.select(container);
        const VTRLContainerContentPtr documents = f.part(container, 1);

        QStringList expectedItems;
        // A part is deleted by its root paths, in the order of the sorted members, and its
        // directory is not an item itself. A container is deleted as a whole, as the single item
        // of its folder.
        if (target == QLatin1String("part")) {
            f.pane->deleteContent(documents);
            for (const auto& path : VTRLSortedMembers(documents->rootPaths()))
                expectedItems << path->url().toLocalFile();
        } else {
            f.pane->deleteAll(container);
            expectedItems << container->url().toLocalFile();
        }
        const bool isPart = target == QLatin1String("part");
        // Counted when the deletion is asked for: the batch is not completed yet, and the
        // cancelled case counts as well.
        EXPECT_EQ(f.seams.stats().counterForStatsKey(QStringLiteral("appDataContainerContentDeleteCount")),
                  isPart ? 1 : 0);
        EXPECT_EQ(f.seams.stats().counterForStatsKey(QStringLiteral("appDataContainerDeleteCount")),
                  isPart ? 0 : 1);

        // The confirmation, unless hidden.
        ASSERT_EQ(f.seams.batches().size(), 1);
        const PaneTestSeams::Batch call = f.seams.batches().first();
        // No confirmation attached to the batch means that it may go ahead without a question.
        EXPECT_EQ(call.confirmation != nullptr, !c.warningHidden);
        if (!c.warningHidden && c.moveToTrash) {
            // What goes, how much it holds, and where.
            const QString what = VTRLPathOperationController::itemsDescription(call.items);
            const QString title = isPart ? QStringLiteral("Move %1 to the Trash?").arg(what)
                                         : QStringLiteral("Move the data of Editor to the Trash?");
            const QString message =
                isPart
                    ? QStringLiteral("These items of the application's data will be moved to the Trash.")
                    : QStringLiteral("Everything that Editor keeps in its data folder will be moved to the "
                                     "Trash: %1.")
                          .arg(what);
            // value(0) gives an empty text when no dialog was shown, so the comparison fails
            // instead of reading past the list. The box is shown unticked even where the answer
            // ticks it.
            EXPECT_EQ(f.seams.shownDialogSummaries().value(0),
                      title + " | " + message + " | box: " + text("_DO_NOT_WARN_AGAIN_") +
                          " unticked | Move to Trash/" + text("_CANCEL_"));
        } else if (!c.warningHidden) {
            const QString title = isPart ? text("_PARH_OPERATION_CONTROLLER_DELETE_FILES_LABEL")
                                         : text("_APP_DATA_PANE_DELETE_CONTAINER_LABEL_");
            const QString message =
                isPart
                    ? KitStrings::localizedFormat(QStringLiteral("_APP_DATA_PANE_DELETE_WARNING_"), {"2"})
                    : KitStrings::localizedFormat(QStringLiteral("_APP_DATA_PANE_DELETE_CONTAINER_MESSAGE_"),
                                                  {QStringLiteral("Editor")});
            EXPECT_EQ(f.seams.shownDialogSummaries().value(0),
                      title + " | " + message + " | box: " + text("_DO_NOT_WARN_AGAIN_") + " unticked | " +
                          text("_DELETE_") + "/" + text("_CANCEL_"));
        }
        EXPECT_EQ(call.operation, c.moveToTrash ? VTRLAppDataPaneController::kMoveToTrashOperation
                                                : VTRLAppDataPaneController::kDeleteOperation);
        EXPECT_EQ(call.paths(), expectedItems);

        // Reports the given items as removed, none of them in the failing cases. The result tells
        // whether the deletion was confirmed.
        EXPECT_EQ(f.seams.completeLastBatch(c.removed ? call.items : QVariantList()), c.confirm);
        serveWhatIsQueued();
        const QVariant stored =
            UserDefaults::standard().value(QLatin1String(VTRLAppDataPaneController::kWarningHiddenKey));
        // The setting is true if it was so before, or if the box was ticked and the deletion
        // confirmed. The cancelled case ticks without confirming: false || (true && false) stays
        // false.
        EXPECT_EQ(stored.toBool(), c.warningHidden || (c.tick && c.confirm));
        if (!c.confirm) {
            // toBool() is false for a missing value too, so this tells "nothing stored" from a
            // stored false.
            EXPECT_FALSE(stored.isValid()) << "a cancelled deletion stores nothing";
        }
        // The search hears of items, not of parts: two for a removed part with its two root paths,
        // one for a container.
        EXPECT_EQ(f.search->noted.size(), c.confirm && c.removed ? qsizetype(expectedItems.size()) : 0);
        if (!c.confirm || !c.removed) {
            EXPECT_EQ(f.listedNames(), QStringList{"Editor"});
            EXPECT_EQ(f.rows(), (QStringList{"0", "1", "2", "all"})) << "what was not removed stays listed";
        } else if (isPart) {
            // Kind 1 was the deleted part; the others and the delete-all row remain.
            EXPECT_EQ(f.rows(), (QStringList{"0", "2", "all"}));
        } else {
            EXPECT_TRUE(f.listedNames().isEmpty());
        }
        // Only a container of a known application brings the offer (answered No here).
        const bool offered = c.confirm && target == QLatin1String("container");
        EXPECT_EQ(f.seams.shownDialogs().size(), (c.warningHidden ? 0 : 1) + (offered ? 1 : 0))
            << f.seams.shownDialogSummaries().join('\n').toStdString();
        EXPECT_TRUE(ApplicationsPane::items().isEmpty());
    }
}

// Deletes a container of a known application and follows the offer through: accepted, it opens the
// Applications pane with the application and the place to return to; declined, or with the pane
// closed in the meantime, it opens nothing.
TEST(AppDataPane, AfterAContainerIsGoneThePaneOffersToLookForItsApplicationsFiles)
{
    struct Case
    {
        const char* name;
        // The top-level pane shown: "more" or "cleanUp"; "closed": the pane goes before
        // the offer.
        const char* shown;
        bool confirmOffer;
        // Identifies where the Applications pane was opened from; null when it must not open at
        // all.
        const char* opener;
    };
    const Case cases[] = {
        {"from the More group", "more", true, "more.freeDiskSpace.containers"},
        {"from the clean-up overlay", "cleanUp", true, "cleanUp"},
        {"the offer declined", "more", false, nullptr},
        {"the pane closed first", "closed", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDataFixture f;
        f.confirmOffer = c.confirmOffer;
        // With the confirmation hidden, the offer is the only dialog that can appear.
        UserDefaults::standard().setValue(QLatin1String(VTRLAppDataPaneController::kWarningHiddenKey), true);
        // The bar's first pane comes first; then the pane the deletion starts from.
        ASSERT_TRUE(waitUntil([&] { return f.shell.switcher->activePaneController() != nullptr; }));
        const VTRLPaneDescriptionFactory& factory = f.shell.switcher->paneDescriptionFactory();
        const QString shown = QLatin1String(c.shown);
        // The opener follows from the top-level pane active at this point. The "closed" case also
        // uses the More group.
        f.shell.switcher->showPaneForDescription(
            shown == QLatin1String("cleanUp") ? factory.topLevelPaneDescriptions().first()
                                              : VTRLPaneDescriptionPtr(factory.morePaneDescriptionGroup()));
        const QUrl application = QUrl::fromLocalFile(f.fx.path(QStringLiteral("/Applications/Editor.app")));
        const auto container = makeContainer(f.fx, QStringLiteral("com.example.editor"),
                                             QStringLiteral("Editor"), application, {1});
        f.publish(container);
        // The clean-up pane makes it without a container and deletes outright.
        f.open(nullptr);
        f.pane->setMoveFilesToTrash(shown != QLatin1String("cleanUp"));
        f.pane->deleteAll(container);
        ASSERT_TRUE(f.seams.completeLastBatchWithAll());
        // Closed after the batch has finished but before the queue is served: the offer must not
        // have been made yet, and must not come from a pane that is gone.
        if (shown == QLatin1String("closed")) {
            f.pane->willBeClosed();
            f.pane.reset();
        }
        serveWhatIsQueued();
        const QString offer = text("_APP_DATA_PANE_OPEN_RELATED_FILES_MESSAGE_LABEL_") + " | " +
                              text("_APP_DATA_PANE_OPEN_RELATED_FILES_MESSAGE_TEXT_") + " | " +
                              text("_SEARCH_") + "/" + text("_CANCEL_");
        // The whole list is compared, so a second dialog would fail as well.
        EXPECT_EQ(f.seams.shownDialogSummaries(),
                  shown == QLatin1String("closed") ? QStringList() : QStringList{offer});
        if (c.opener) {
            // The Applications pane opens some time after the offer is accepted, so the test polls
            // for its item.
            ASSERT_TRUE(waitUntil([] { return !ApplicationsPane::items().isEmpty(); }));
            ASSERT_EQ(ApplicationsPane::items().size(), 1);
            const QVariantMap item = ApplicationsPane::items().first().toMap();
            EXPECT_EQ(item.value(QStringLiteral("application")).toUrl(), application);
            EXPECT_EQ(item.value(QStringLiteral("opener")).toString(), QLatin1String(c.opener));
            // Exactly the two keys checked above, so any further key passed along would fail.
            EXPECT_EQ(item.size(), 2);
        } else {
            // One more round of the queue gives a late opening the chance to show itself.
            serveWhatIsQueued();
            EXPECT_TRUE(ApplicationsPane::items().isEmpty());
        }
        EXPECT_EQ(f.seams.batches().last().operation, shown == QLatin1String("cleanUp")
                                                          ? VTRLAppDataPaneController::kDeleteOperation
                                                          : VTRLAppDataPaneController::kMoveToTrashOperation);
    }
}

// Checks the frame calculations with bare numbers first, then the same layout in a real pane of
// 900 by 520.
TEST(AppDataPane, TheSidesShareTheWidthAndTheDeleteAllButtonStaysCentred)
{
    struct Split
    {
        qreal width;
        qreal divider;
        qreal first;
    };
    // The first side gets half of what the divider leaves, rounded: (800 - 1) / 2 = 399.5 gives
    // 400, and (802 - 1) / 2 = 400.5 gives 401. At width 0 it stays at 0 and does not turn
    // negative.
    for (const Split& s : {Split{800, 1, 400}, Split{801, 1, 400}, Split{802, 1, 401}, Split{0, 1, 0}}) {
        const auto [first, second] =
            VTRLAppDataPaneController::splitViewSubviewFrames(QRectF(0, 0, s.width, 300), s.divider);
        EXPECT_EQ(first, QRectF(0, 0, s.first, 300)) << s.width;
        EXPECT_EQ(second.left(), s.first + s.divider) << s.width;
        // The second side normally ends at the full width: for 800 it runs from 401 to 800. At
        // width 0 the divider alone reaches 1, so the side is empty and ends there.
        EXPECT_EQ(second.right(), std::max(s.width, s.first + s.divider)) << s.width;
    }
    // Centred across and rounded to a whole pixel: (301 - 100) / 2 = 100.5 gives 101. The last
    // argument is the distance from the top.
    EXPECT_EQ(VTRLDeleteButtonTableCellView::deleteButtonFrame(QRectF(0, 0, 301, 48), QSizeF(100, 30), 9),
              QRectF(101, 9, 100, 30));

    AppDataFixture f;
    // Six parts take rows 0 to 5, which puts the delete-all row at 6.
    const auto container = makeContainer(f.fx, QStringLiteral("com.example.sorter"),
                                         QStringLiteral("Photo Sorter"), {}, {0, 1, 2, 3, 4, 5});
    f.publish(container);
    f.shell.window->hide();
    // Sized and shown before the pane opens in it, so the split view is laid out at the width used
    // below.
    f.container.resize(900, 520);
    f.container.show();
    f.open(&f.container);
    f.select(container);
    ASSERT_TRUE(waitUntil([&] { return f.pane->view()->isVisible(); }));
    const int firstWidth = f.pane->splitView()->sizes().value(0);
    // The same rounding as above, with the handle's real width: a handle of 1 would give 899 * 0.5
    // = 449.5, hence 450.
    EXPECT_EQ(firstWidth, int(std::round(float(900 - f.pane->splitView()->handleWidth()) * 0.5f)));

    VTRLTableView* contents = f.pane->contentsTable();
    auto* deleteAll = dynamic_cast<VTRLDeleteButtonTableCellView*>(contents->viewAtColumnRow(0, 6, true));
    ASSERT_NE(deleteAll, nullptr);
    const QRectF button = deleteAll->deleteButton()->frame();
    // The tolerance allows for the rounding to whole pixels, which moves the centre by up to half
    // a pixel.
    EXPECT_NEAR(button.center().x(), deleteAll->bounds().center().x(), 1.0);
    EXPECT_EQ(button.size(), deleteAll->deleteButtonCell()->cellSize());
    auto* partView = dynamic_cast<VTRLAppDataContentTableCellView*>(contents->viewAtColumnRow(0, 1, true));
    ASSERT_NE(partView, nullptr);
    EXPECT_EQ(partView->svgView()->frame().topLeft().x(), VTRLAppDataContentTableCellView::kIconX);
    EXPECT_EQ(partView->svgView()->frame().size(), QSizeF(24, 24));
    // The button is anchored to the right edge, so it keeps its margin whatever the column's
    // width.
    EXPECT_EQ(partView->deleteButton()->frame().right(),
              partView->bounds().right() - VTRLAppDataContentTableCellView::kRightMargin);

    // For review: the pane with a container selected.
    f.pane->view()->grab().save(shellReviewFolder() + QLatin1String("/app-data-pane.png"));
}

// The contents table's buttons and menu, and the containers table's preview, reach the pane:
// each hands the pane what its row holds.
TEST(AppDataPane, TheContentsTablesButtonsMenuAndPreviewReachThePane)
{
    // The batches recorded in this test are never completed, so nothing leaves the container and
    // the row numbers stay valid from one deletion to the next.
    AppDataFixture f;
    // No confirmation is wanted here, so a click leads straight to a batch.
    UserDefaults::standard().setValue(QLatin1String(VTRLAppDataPaneController::kWarningHiddenKey), true);
    const auto container =
        makeContainer(f.fx, QStringLiteral("com.example.orphan"), QStringLiteral("Orphan"), {}, {0, 1, 2});
    f.publish(container);
    f.open(&f.container);
    f.select(container);
    VTRLTableView* contents = f.pane->contentsTable();
    // Three parts in rows 0 to 2, where the row equals the kind, and the delete-all row at 3.
    ASSERT_EQ(contents->numberOfRows(), 4);

    // A part's delete button.
    auto* partView = dynamic_cast<VTRLAppDataContentTableCellView*>(contents->viewAtColumnRow(0, 1, true));
    ASSERT_NE(partView, nullptr);
    // The click passes the view's object value on, so the batch shows whether the row's own part
    // reached the pane.
    partView->deleteButton()->performClick(partView->objectValue());
    ASSERT_EQ(f.seams.batches().size(), 1);
    QStringList expected;
    for (const auto& path : VTRLSortedMembers(f.part(container, 1)->rootPaths()))
        expected << path->url().toLocalFile();
    EXPECT_EQ(f.seams.batches().last().paths(), expected);
    EXPECT_EQ(f.seams.stats().counterForStatsKey(QStringLiteral("appDataContainerContentDeleteCount")), 1);

    // The part's menu: Delete, then Reveal.
    QMenu* menu = f.pane->tableViewMenuForRow(contents, 2);
    ASSERT_NE(menu, nullptr);
    // The menu's delete action carries the part of row 2, so the second batch must hold that
    // part's paths and not those of the button clicked before.
    menu->actions().at(0)->trigger();
    ASSERT_EQ(f.seams.batches().size(), 2);
    expected.clear();
    for (const auto& path : VTRLSortedMembers(f.part(container, 2)->rootPaths()))
        expected << path->url().toLocalFile();
    EXPECT_EQ(f.seams.batches().last().paths(), expected);
    menu->actions().at(1)->trigger();
    // Deleting sent nothing to the workspace, so the reveal is the sole entry.
    EXPECT_EQ(f.revealed, QStringList{f.part(container, 2)->directoryURL().toLocalFile()});

    // The delete-all button.
    auto* deleteAll = dynamic_cast<VTRLDeleteButtonTableCellView*>(contents->viewAtColumnRow(0, 3, true));
    ASSERT_NE(deleteAll, nullptr);
    // Here the object value leads to the container, and the batch holds its folder as one item.
    deleteAll->deleteButton()->performClick(deleteAll->objectValue());
    ASSERT_EQ(f.seams.batches().size(), 3);
    EXPECT_EQ(f.seams.batches().last().paths(), QStringList{container->url().toLocalFile()});
    EXPECT_EQ(f.seams.stats().counterForStatsKey(QStringLiteral("appDataContainerDeleteCount")), 1);

    // The containers table's preview: the selected container, beside its row.
    auto* preview = dynamic_cast<VTRLQuickLookPreviewDataSource*>(
        f.pane->containersTable()->quickLookPreviewDataSource());
    ASSERT_NE(preview, nullptr);
    // The preview offers the selection, not the table's whole content: one selected container, one
    // item.
    EXPECT_EQ(preview->numberOfQuickLookItemsInTableView(f.pane->containersTable()), 1);
    auto item = preview->tableViewQuickLookPreviewItemAtIndex(f.pane->containersTable(), 0);
    ASSERT_TRUE(item);
    EXPECT_EQ(VTRLModelObject::fromVariant(item->representedObject()), container);
    // Shown before the rectangle is asked for, because a place on the screen needs a visible
    // table.
    f.container.show();
    ASSERT_TRUE(waitUntil([&] { return f.pane->containersTable()->isVisible(); }));
    const QRect rect = preview->tableViewScreenRectForPreviewItem(f.pane->containersTable(), item);
    EXPECT_FALSE(rect.isEmpty());
    // Only the size is compared with the row's, since the position depends on where the window was
    // placed.
    EXPECT_EQ(rect.size(), f.pane->containersTable()->rectOfRow(0).size());
}
