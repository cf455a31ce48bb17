// Outlines: the lazily built tree of a data source, rows and items, expansion across
// reloads, menus and row heights.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/app/kit/tables/TableTestObjects.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/tables/VTRLOutlineDataSourceModel.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace KitCellFixtures;

namespace {

// A node of the test tree: QObjects, so items are known by identity.
class Node : public QObject
{
public:
    // Adds the new node at the end of its parent's kids, so the order of creation is the order of
    // the rows. The QObject parent also owns it. Deleting a node does not take it out of kids;
    // whoever deletes one must do that as well.
    Node(const QString& name, Node* parent) : QObject(parent), name(name)
    {
        if (parent)
            parent->kids.append(this);
    }
    QString name;
    // Plain pointers for order and lookup; ownership lies with the QObject tree.
    QList<Node*> kids;
    bool group = false;
};

// Data source and delegate in one, answering from a tree of nodes and recording what the outline
// asks. An item is a variant holding a node's pointer, and an invalid item means the top level.
class RecordingOutlinePane : public QObject, public VTRLOutlineViewDataSource, public VTRLOutlineViewDelegate
{
public:
    // Never shown as a row: it stands for the invalid item, and its kids are the top-level rows.
    Node root{QStringLiteral("root"), nullptr};
    // Counts by node name. A name without an entry was never asked about, which is how the tests
    // prove that the tree is built lazily.
    std::map<QString, int> childrenAsked;
    QList<int> menuRowsAsked;
    std::function<QMenu*(int)> menuForRow;

    // Node has no Q_OBJECT macro, so qobject_cast cannot be used and dynamic_cast does the work.
    // An invalid item gives null.
    static Node* nodeOf(const QVariant& item) { return dynamic_cast<Node*>(item.value<QObject*>()); }
    // Maps the invalid item to the root, so the data source methods need no special case for the
    // top level.
    Node* parentOf(const QVariant& item) { return item.isValid() ? nodeOf(item) : &root; }

    int outlineViewNumberOfChildrenOfItem(VTRLOutlineView*, const QVariant& item) override
    {
        Node* node = parentOf(item);
        ++childrenAsked[node->name];
        return int(node->kids.size());
    }
    QVariant outlineViewChildOfItem(VTRLOutlineView*, int index, const QVariant& item) override
    {
        // value() gives a null pointer for an index out of range, where at() would assert.
        return QVariant::fromValue<QObject*>(parentOf(item)->kids.value(index));
    }
    bool outlineViewIsItemExpandable(VTRLOutlineView*, const QVariant& item) override
    {
        return !parentOf(item)->kids.isEmpty();
    }
    QVariant outlineViewObjectValueForTableColumnByItem(VTRLOutlineView*, VTRLTableColumn*,
                                                        const QVariant& item) override
    {
        return parentOf(item)->name;
    }
    bool outlineViewShouldOpenMenuForRow(VTRLOutlineView*, int row) override
    {
        menuRowsAsked.append(row);
        return true;
    }
    QMenu* outlineViewMenuForRow(VTRLOutlineView*, int row) override
    {
        // With no function set there is no menu; a test sets one to supply its own.
        return menuForRow ? menuForRow(row) : nullptr;
    }
    bool outlineViewShouldSelectItem(VTRLOutlineView*, const QVariant& item) override
    {
        return !nodeOf(item)->group;
    }
    std::optional<int> outlineViewHeightOfRowByItem(VTRLOutlineView*, const QVariant& item) override
    {
        // Two different heights, so that a test can tell from a row's rectangle that the delegate
        // was asked about the right item.
        return nodeOf(item)->group ? 27 : 33;
    }
    // Cell views when asked for: the items they were made for.
    bool makeCellViews = false;
    QStringList cellViewItems;
    std::unique_ptr<VTRLTableCellView> outlineViewViewForTableColumnItem(VTRLOutlineView*, VTRLTableColumn*,
                                                                         const QVariant& item) override
    {
        // Off by default, and left before anything is recorded, so cellViewItems lists only views
        // that were really made, in the order of making.
        if (!makeCellViews)
            return nullptr;
        cellViewItems.append(nodeOf(item)->name);
        return std::make_unique<VTRLTableCellView>();
    }

    // Two groups of files, the second with a folder of its own files.
    void build()
    {
        // Opened fully, the tree has eight rows: two groups, two caches, Profiles with its two
        // files, and settings.plist. The last is created after Profiles, which makes it the last
        // kid of its group; a test relies on that when it calls removeLast().
        auto* caches = new Node(QStringLiteral("Caches"), &root);
        caches->group = true;
        new Node(QStringLiteral("cache.db"), caches);
        new Node(QStringLiteral("thumbnails"), caches);
        auto* support = new Node(QStringLiteral("Application Support"), &root);
        support->group = true;
        auto* folder = new Node(QStringLiteral("Profiles"), support);
        new Node(QStringLiteral("default.profile"), folder);
        new Node(QStringLiteral("work.profile"), folder);
        new Node(QStringLiteral("settings.plist"), support);
    }
    // Searches depth first, from the root unless told otherwise, and returns the first node with
    // the name, or null. Names must therefore be unique in the tree.
    Node* find(const QString& name, Node* from = nullptr)
    {
        from = from ? from : &root;
        if (from->name == name)
            return from;
        for (Node* kid : from->kids) {
            if (Node* found = find(name, kid))
                return found;
        }
        return nullptr;
    }
    // Wraps the found node's own pointer, so two calls with one name give items that stand for the
    // same node.
    QVariant item(const QString& name) { return QVariant::fromValue<QObject*>(find(name)); }
};

// An outline in a shown window, filled from the pane's tree with both groups collapsed. The window
// owns the outline as its child widget.
struct ShownOutline
{
    QWidget window;
    VTRLOutlineView* outline = new VTRLOutlineView(&window);
    RecordingOutlinePane pane;

    ShownOutline()
    {
        window.resize(320, 300);
        outline->resize(320, 300);
        // The tree is complete before the data source is set, so the outline finds both groups
        // from the start.
        pane.build();
        auto* column = new VTRLTableColumn(QStringLiteral("name"));
        column->setTitle(QStringLiteral("Related files"));
        column->setWidth(300);
        outline->addTableColumn(column);
        outline->setDelegate(&pane);
        outline->setDataSource(&pane);
        window.show();
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and
        // GoogleTest does not allow that in a constructor.
        EXPECT_TRUE(waitUntilExposed(&window));
    }
    // Goes through itemAtRow(), so the names are the outline's view of its rows and not a walk
    // over the node tree.
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < outline->numberOfRows(); ++row)
            names.append(RecordingOutlinePane::nodeOf(outline->itemAtRow(row))->name);
        return names;
    }
};

} // namespace

TEST(OutlineView, BuildsLazilyAndRowsItemsLevelsAndParentsAgree)
{
    ShownOutline shown;
    EXPECT_EQ(shown.rowNames(),
              (QStringList{QStringLiteral("Caches"), QStringLiteral("Application Support")}));
    EXPECT_EQ(shown.pane.childrenAsked.count(QStringLiteral("Profiles")), 0u) << "nothing below is asked yet";

    // Opened from the outside in: Profiles becomes a row only once its group is open.
    shown.outline->expandItem(shown.pane.item(QStringLiteral("Application Support")));
    shown.outline->expandItem(shown.pane.item(QStringLiteral("Profiles")));
    EXPECT_EQ(shown.rowNames(),
              (QStringList{QStringLiteral("Caches"), QStringLiteral("Application Support"),
                           QStringLiteral("Profiles"), QStringLiteral("default.profile"),
                           QStringLiteral("work.profile"), QStringLiteral("settings.plist")}));
    EXPECT_EQ(shown.pane.childrenAsked.count(QStringLiteral("Caches")), 0u)
        << "a collapsed group is not asked";
    for (int row = 0; row < shown.outline->numberOfRows(); ++row) {
        SCOPED_TRACE(row);
        const QVariant item = shown.outline->itemAtRow(row);
        EXPECT_EQ(shown.outline->rowForItem(item), row);
        const QVariant parent = shown.outline->parentForItem(item);
        const int level = shown.outline->levelForItem(item);
        // A top-level item has level 0 and any other is one deeper than its parent: Application
        // Support 0, Profiles 1, work.profile 2.
        EXPECT_EQ(level, parent.isValid() ? shown.outline->levelForItem(parent) + 1 : 0);
        if (parent.isValid()) {
            EXPECT_LT(shown.outline->rowForItem(parent), row);
        }
    }
    EXPECT_EQ(shown.outline->levelForItem(shown.pane.item(QStringLiteral("work.profile"))), 2);
    EXPECT_EQ(shown.outline->rowForItem(shown.pane.item(QStringLiteral("cache.db"))), -1) << "not shown";
    EXPECT_TRUE(shown.outline->isItemExpanded(shown.pane.item(QStringLiteral("Profiles"))));

    // A reload keeps what was expanded, by identity.
    new Node(QStringLiteral("extra.profile"), shown.pane.find(QStringLiteral("Profiles")));
    shown.outline->reloadData();
    EXPECT_EQ(shown.rowNames().size(), 7);
    // The new node comes last among the kids of Profiles: Caches 0, Application Support 1,
    // Profiles 2, default.profile 3, work.profile 4, extra.profile 5, settings.plist 6.
    EXPECT_EQ(shown.outline->rowForItem(shown.pane.item(QStringLiteral("extra.profile"))), 5);

    // Reloading one item's children; collapsing.
    delete shown.pane.find(QStringLiteral("settings.plist"));
    // The deleted node is the last kid, and its pointer has to leave the list before the reload
    // reads the kids again.
    shown.pane.find(QStringLiteral("Application Support"))->kids.removeLast();
    shown.outline->reloadItem(shown.pane.item(QStringLiteral("Application Support")), true);
    EXPECT_EQ(shown.rowNames().size(), 6);
    EXPECT_TRUE(shown.outline->isItemExpanded(shown.pane.item(QStringLiteral("Profiles"))));
    shown.outline->collapseItem(shown.pane.item(QStringLiteral("Application Support")));
    EXPECT_EQ(shown.rowNames().size(), 2);
    // Collapsing left the two groups; opening Caches adds its two files, which makes four rows.
    shown.outline->expandItem(shown.pane.item(QStringLiteral("Caches")), true);
    EXPECT_EQ(shown.rowNames().size(), 4);
}

TEST(OutlineView, TheModelPassesTheModelTester)
{
    ShownOutline shown;
    TesterMessages messages;
    {
        // In Warning mode the tester reports and carries on, so all the changes below run before
        // the failures are counted. The inner block ends the tester before that count is read.
        QAbstractItemModelTester tester(shown.outline->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        shown.outline->expandItem(shown.pane.item(QStringLiteral("Application Support")), true);
        // Added under a group that is still collapsed, to cover a reload of children that are not
        // shown.
        new Node(QStringLiteral("late.plist"), shown.pane.find(QStringLiteral("Caches")));
        shown.outline->reloadItem(shown.pane.item(QStringLiteral("Caches")), true);
        shown.outline->reloadData();
    }
    EXPECT_EQ(TesterMessages::failures, 0);
}

TEST(OutlineView, HeightsSelectionVetoesAndMenusComeFromTheDelegate)
{
    ShownOutline shown;
    shown.outline->expandItem(shown.pane.item(QStringLiteral("Caches")));
    // Row 0 is the group Caches and row 1 its file cache.db, so the two heights of the delegate
    // appear next to each other.
    EXPECT_EQ(shown.outline->rectOfRow(0).height(), 27);
    EXPECT_EQ(shown.outline->rectOfRow(1).height(), 33);

    QTest::mouseClick(shown.outline->viewport(), Qt::LeftButton, {}, shown.outline->rectOfRow(0).center());
    EXPECT_TRUE(shown.outline->selectedRowIndexes().isEmpty()) << "groups are never selected";
    QTest::mouseClick(shown.outline->viewport(), Qt::LeftButton, {}, shown.outline->rectOfRow(2).center());
    EXPECT_EQ(shown.outline->selectedRowIndexes(), QList<int>{2});

    // Becomes null by itself if the menu is deleted, so the check below cannot touch a menu that
    // is gone.
    QPointer<QMenu> opened;
    shown.pane.menuForRow = [&](int) {
        opened = new QMenu;
        opened->addAction(QStringLiteral("Reveal"));
        return opened.data();
    };
    shown.outline->viewport()->grab();
    const QPoint point = shown.outline->rectOfRow(1).center();
    // The event carries the point in both viewport and screen coordinates. sendEvent() delivers it
    // before returning, so the menu can be checked right after.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, shown.outline->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(shown.outline->viewport(), &event);
    EXPECT_EQ(shown.pane.menuRowsAsked, QList<int>{1});
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isVisible());
    for (int row = 0; row < shown.outline->numberOfRows(); ++row) {
        // A row may have no view at the moment; that passes too, as there is then nothing to
        // frame.
        const VTRLTableRowView* view = shown.outline->rowViewAtRow(row, false);
        EXPECT_TRUE(!view || !view->displayMenuHighlight()) << "an outline frames no row";
    }
    opened->hide();
}

TEST(OutlineViewReview, AnOutlineWithTwoLevels)
{
    ShownOutline shown;
    shown.outline->expandItem(shown.pane.item(QStringLiteral("Caches")));
    shown.outline->expandItem(shown.pane.item(QStringLiteral("Application Support")), true);
    // With everything open, row 4 is Profiles, a folder and not a group, so the delegate allows
    // the selection.
    shown.outline->selectRowIndexes({4}, false);
    EXPECT_TRUE(shown.window.grab().save(reviewFolder() + QStringLiteral("/outline-two-levels.png")));
}

TEST(OutlineViewCellViews, TheDelegateMakesThemForItemsAndTheyAreMadeAgainWhenRowsOpen)
{
    ShownOutline shown;
    shown.pane.makeCellViews = true;
    // The outline was already filled while the flag was off, so it has to reload to ask for cell
    // views.
    shown.outline->reloadData();
    shown.outline->viewport()->grab();
    EXPECT_EQ(shown.pane.cellViewItems, (QStringList{"Caches", "Application Support"}));
    ASSERT_NE(shown.outline->viewAtColumnRow(0, 1, false), nullptr);
    // The delegate returns a bare view, so its value was filled in after it was handed over.
    EXPECT_EQ(shown.outline->viewAtColumnRow(0, 1, false)->objectValue(),
              QVariant(QStringLiteral("Application Support")));

    // Emptied so that the list checked at the end holds only the views made since the group
    // opened.
    shown.pane.cellViewItems.clear();
    shown.outline->expandItem(shown.pane.item(QStringLiteral("Caches")));
    shown.outline->viewport()->grab();
    EXPECT_EQ(shown.outline->viewAtColumnRow(0, 1, false)->objectValue(),
              QVariant(QStringLiteral("cache.db")))
        << "row 1 now shows another item";
    // All four rows get new views in row order, including Caches, which has not moved.
    EXPECT_EQ(shown.pane.cellViewItems,
              (QStringList{"Caches", "cache.db", "thumbnails", "Application Support"}));
}
