// The two group panes of the pane tree, on their own and reached through the top-level
// switcher by pane paths; pictures of both for review.
#include "tests/app/shell/GroupPaneTestObjects.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/tables/VTRLTableView.h"
#include "app/panes/PaneControllerClasses.h"
#include "app/shell/bar/VTRLPaneSelectionViewController.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/model/VTRLPaneDescriptionFactory.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/shell/pane/VTRLPaneTableCellView.h"
#include "core/search/VTRLPathSearchControllerManager.h"

#include <QDir>
#include <QGraphicsEffect>
#include <QUrl>

#include <gtest/gtest.h>

using namespace GroupPaneFixtures;

namespace {

// Creates the folder on every call, so callers need no set-up of their own. The path comes back
// without a trailing slash, which is why the picture names below begin with one.
QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/shell");
    QDir().mkpath(folder);
    return folder;
}

// Searches the top level only, so a member inside a group is not found here. An unknown identifier
// gives null, which the caller has to check before using the description.
VTRLPaneDescriptionPtr topLevel(const VTRLPaneDescriptionFactory& factory, const QString& identifier)
{
    for (const VTRLPaneDescriptionPtr& description : factory.topLevelPaneDescriptions()) {
        if (description->identifier() == identifier)
            return description;
    }
    return nullptr;
}

// The rows as identifiers, a section title as "title:<its group's identifier>".
QStringList rowNames(const VTRLPaneHostingPaneController& pane, const VTRLPaneDescriptionGroup& group)
{
    QStringList names;
    // A row holds either a pane description or the bare text of a section title. The conversion
    // yields null for a title, and that is how the two are told apart.
    for (const QVariant& row : pane.items()) {
        if (const VTRLPaneDescriptionPtr description = VTRLPaneTableCellView::descriptionOfValue(row)) {
            names.append(description->identifier());
            continue;
        }
        // The mark stays when no direct member group carries this title. An unexpected section
        // then reads "title:?" in a failed comparison instead of vanishing from the list.
        QString section = QStringLiteral("?");
        for (const VTRLPaneDescriptionPtr& member : group.paneDescriptions()) {
            if (member->isGroup() && member->title() == row.toString())
                section = member->identifier();
        }
        names.append(QStringLiteral("title:") + section);
    }
    return names;
}

// A main controller with a window and content container, and the top-level switcher on
// the real pane tree with the classes of the program registered.
struct ShownShell
{
    // Declared first and therefore destroyed last, after the window and the content widget that
    // the window owns.
    AppBundleScope bundle;
    QWidget window;
    QWidget* content;
    VTRLPaneSelectionController* switcher;

    // The order counts: the classes are registered and the main controller is installed with its
    // container before the switcher exists, so a pane selected later finds its class and a place
    // to appear. Exposure is only expected, not asserted, because a fatal assertion returns from
    // the function and cannot be used in a constructor.
    ShownShell()
    {
        registerPaneControllerClasses();
        registerMemberClasses();
        window.resize(1024, 768);
        content = new QWidget(&window);
        content->setGeometry(0, 70, 1024, 698);
        auto* main = new VTRLMainAppController;
        main->setContentContainer(content);
        VTRLMainAppController::setSharedInstance(main);
        switcher = new VTRLPaneSelectionController(new VTRLPaneSelectionViewController);
        main->setPaneSelectionController(switcher);
        window.show();
        EXPECT_TRUE(waitUntilExposed(&window));
    }
    // The body runs before the members are destroyed, so the main controller goes while the window
    // and the content container still exist. The two registries are process-wide and have to be
    // emptied for the next test.
    ~ShownShell()
    {
        VTRLMainAppController::destroySharedInstance();
        unregisterMemberClasses();
        VTRLPaneControllerClasses::reset();
        // The panes' prepared searches watch folders on threads of their own: they end
        // here, not while the program's statics are destroyed.
        VTRLPathSearchControllerManager::destroy();
    }
    // Null when no pane is active and also when the active pane is not a group, so callers can
    // wait for a non-null answer to know that a group is shown.
    VTRLPaneHostingPaneController* groupPane() const
    {
        return dynamic_cast<VTRLPaneHostingPaneController*>(switcher->activePaneController());
    }
    // No slide runs, at top level or in the group, and the first pane's fade has ended.
    bool settled() const
    {
        VTRLPaneHostingPaneController* group = groupPane();
        VTRLPaneController* active = switcher->activePaneController();
        // A graphics effect on the active view is taken as the sign of a running fade.
        const bool fading = active && active->view() && active->view()->graphicsEffect();
        // A previous pane controller held by the group means that its own slide is still under
        // way. With no active pane at all this can already be true, so tests that expect a group
        // also wait for groupPane().
        return !switcher->isSliding() && !fading && (!group || !group->prevPaneController());
    }
};

} // namespace

// Builds each group pane directly on a window, without the switcher, and checks its rows first as
// identifiers and then as laid-out table rows.
TEST(GroupPaneTree, MoreAndSystemMaintenanceRows)
{
    AppBundleScope bundle;
    registerPaneControllerClasses();
    const VTRLPaneDescriptionFactory factory;
    struct Case
    {
        const char* identifier;
        bool sections;
    };
    // "more": three sections (extensions, free disk space, restore); "systemMaintenance":
    // four members, no sections.
    const Case cases[] = {{"more", true}, {"systemMaintenance", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        // The cast gives null for a missing description as well as for one that is not a group, so
        // the assertion below covers both.
        const auto group =
            std::dynamic_pointer_cast<VTRLPaneDescriptionGroup>(topLevel(factory, c.identifier));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->controllerClassName(), "VTRLPaneHostingPaneController");
        // Has to be declared before the pane, which is built on it: the pane is then destroyed
        // first.
        QWidget window;
        window.resize(1024, 698);
        VTRLPaneHostingPaneController pane(&window, group);
        const QStringList names = rowNames(pane, *group);
        const QStringList titles = names.filter(QStringLiteral("title:"));
        VTRLTableView* table = pane.selectionView();
        ASSERT_EQ(table->numberOfRows(), names.size());
        if (c.sections) {
            // The members' own identifiers, as the tree names them.
            EXPECT_EQ(names.size(), 24);
            EXPECT_EQ(titles.size(), 3);
            // Compares names and order, where the count above would also accept three wrong or
            // shuffled sections.
            EXPECT_EQ(names.filter(QRegularExpression("^title:")),
                      QStringList({"title:extensions", "title:freeDiskSpace", "title:restore"}));
            // Both positions are those of title rows, so the rows strictly between them are the
            // members of the first section: restore - free - 1. With 13 panes, a free-disk-space
            // title at row n puts the restore title at row n + 14.
            const int free = int(names.indexOf("title:freeDiskSpace"));
            const int restore = int(names.indexOf("title:restore"));
            EXPECT_EQ(restore - free - 1, 13) << "thirteen disk-space panes";
            // The two rows just above the restore title are the last two disk-space panes.
            EXPECT_EQ(names.mid(restore - 2, 2), QStringList({"containers", "languages"}));
            EXPECT_EQ(names.last(), "archiveConverter");
            // The rows hold the tree's own objects.
            EXPECT_EQ(VTRLPaneTableCellView::descriptionOfValue(pane.items()[restore - 2]),
                      factory.containersPaneDescription());
            EXPECT_EQ(VTRLPaneTableCellView::descriptionOfValue(pane.items()[restore - 1]),
                      factory.localizationsPaneDescription());
        } else {
            EXPECT_EQ(names.size(), 4);
            EXPECT_TRUE(titles.isEmpty());
        }
        // The window is shown before the row rectangles are read, so that the heights come from a
        // table that has been laid out.
        window.show();
        ASSERT_TRUE(waitUntilExposed(&window));
        // A title is 29 high and cannot be selected, a pane row is 46 high and can. In "more" that
        // makes 3 rows of the first kind and 21 of the second.
        for (int row = 0; row < names.size(); ++row) {
            const bool title = names[row].startsWith("title:");
            EXPECT_EQ(table->rectOfRow(row).height(), title ? 29 : 46) << names[row].toStdString();
            EXPECT_EQ(pane.tableViewShouldSelectRow(table, row), !title) << names[row].toStdString();
        }
    }
    VTRLPaneControllerClasses::reset();
}

// Drives one switcher through a series of paths. Each step starts from the state the previous one
// left, so the selections cannot be reordered freely.
TEST(GroupPaneTree, PathsThroughTheSwitcherReachTheGroupsMembers)
{
    ShownShell shell;
    VTRLPaneSelectionController& switcher = *shell.switcher;
    // The comparison is between pointers: the long path and the bare identifier have to lead to
    // the same object, not just to equal descriptions.
    EXPECT_EQ(switcher.paneDescriptionForPath("more.freeDiskSpace.containers"),
              switcher.paneDescriptionForPath("containers"));

    // The archive converter stands for a member that takes items.
    const VTRLPaneDescriptionPtr converter = switcher.paneDescriptionForPath("more.restore.archiveConverter");
    ASSERT_NE(converter, nullptr);
    // Registered before the path is selected, because the class is looked up by name when the pane
    // is made.
    VTRLPaneControllerClasses::registerClass<ItemMember>(converter->controllerClassName());
    const QVariant item = QUrl::fromLocalFile(QStringLiteral("/Users/anna/Old.vxa"));
    switcher.selectPaneForPath(QStringLiteral("more.restore.archiveConverter"), item);
    ASSERT_TRUE(waitUntil([&] { return shell.groupPane() && shell.settled(); }));
    VTRLPaneHostingPaneController* more = shell.groupPane();
    EXPECT_EQ(more->paneDescription()->identifier(), "more");
    EXPECT_EQ(VTRLPaneHostingPaneController::activeGroupPane(), more) << "what members ask for their spinner";
    const int row = more->selectionView()->selectedRow();
    // Without a selected row the index would be negative, and the lookup in items() below would be
    // out of range.
    ASSERT_GE(row, 0);
    EXPECT_EQ(VTRLPaneTableCellView::descriptionOfValue(more->items()[row]), converter);
    ASSERT_NE(more->activePaneController(), nullptr);
    EXPECT_EQ(more->activePaneController()->paneDescription(), converter);
    // A single entry shows that the member was made once and already had the item when it was
    // made, rather than being made empty and given the item later.
    EXPECT_EQ(RecordedMember::log(), QStringList({"made archiveConverter with /Users/anna/Old.vxa"}));

    // The same group stays and selects the other member: the containers pane by either path.
    for (const char* path : {"more.freeDiskSpace.containers", "systemMaintenance", "more"}) {
        switcher.selectPaneForPath(QString::fromLatin1(path));
        ASSERT_TRUE(waitUntil([&] { return shell.settled(); })) << path;
    }
    more = shell.groupPane();
    ASSERT_NE(more, nullptr);
    // This pane is not a group, so the active group pane has to become null instead of still
    // naming the one shown before.
    switcher.selectPaneForPath(QStringLiteral("applications"));
    ASSERT_TRUE(waitUntil([&] { return shell.settled(); }));
    EXPECT_EQ(VTRLPaneHostingPaneController::activeGroupPane(), nullptr) << "another pane is shown";
    switcher.selectPaneForPath(QStringLiteral("more"));
    ASSERT_TRUE(waitUntil([&] { return shell.groupPane() && shell.settled(); }));
    more = shell.groupPane();
    switcher.selectPaneForPath(QStringLiteral("more.freeDiskSpace.containers"));
    ASSERT_TRUE(waitUntil([&] { return shell.settled(); }));
    // Pointer equality is what shows the reuse; a fresh pane for the same group would pass the row
    // check that follows.
    EXPECT_EQ(shell.groupPane(), more) << "the shown group pane is reused";
    EXPECT_EQ(VTRLPaneTableCellView::descriptionOfValue(more->items()[more->selectionView()->selectedRow()]),
              switcher.paneDescriptionForPath("containers"));
}

TEST(GroupPaneTree, ReviewPictures)
{
    // "more" with a member shown and a row spinning, and "systemMaintenance".
    ShownShell shell;
    VTRLPaneSelectionController& switcher = *shell.switcher;
    // The delay is static and shared by every group pane. One millisecond makes the spinner appear
    // almost at once, and the value is put back at the end so that later tests do not inherit it.
    VTRLPaneHostingPaneController::setProgressIndicatorDelay(std::chrono::milliseconds(1));
    const VTRLPaneDescriptionPtr relics = switcher.paneDescriptionForPath("more.freeDiskSpace.relics");
    ASSERT_NE(relics, nullptr);
    // A recording member stands in for the real pane, so the picture does not depend on what that
    // pane would find on the machine.
    VTRLPaneControllerClasses::registerClass<RecordedMember>(relics->controllerClassName());
    switcher.selectPaneForPath(QStringLiteral("more.freeDiskSpace.relics"));
    ASSERT_TRUE(waitUntil([&] { return shell.groupPane() && shell.settled(); }));
    VTRLPaneHostingPaneController* more = shell.groupPane();
    // The spinning row belongs to a pane other than the shown one: "relics" is selected while
    // "logFiles" shows progress.
    more->showProgressIndicatorForPaneWithDescription(switcher.paneDescriptionForPath("logFiles"));
    // The identifier appears only after the delay has passed, so the picture has to wait for it.
    ASSERT_TRUE(waitUntil([&] { return more->identifiers().contains("logFiles"); }));
    const QImage picture = shell.window.grab().toImage();
    EXPECT_TRUE(picture.save(reviewFolder() + QStringLiteral("/group-more.png")));

    switcher.selectPaneForPath(QStringLiteral("systemMaintenance"));
    // "more" is a group pane too, so a non-null group is not enough here: the wait could end
    // before the switch. The identifier tells the two apart.
    ASSERT_TRUE(waitUntil([&] {
        return shell.groupPane() &&
               shell.groupPane()->paneDescription()->identifier() == "systemMaintenance" && shell.settled();
    }));
    EXPECT_TRUE(
        shell.window.grab().toImage().save(reviewFolder() + QStringLiteral("/group-systemMaintenance.png")));
    VTRLPaneHostingPaneController::setProgressIndicatorDelay({});
}
