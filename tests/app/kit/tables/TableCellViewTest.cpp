// Cell views in tables: text colours on selected rows, path tool tips, how long the table
// keeps them, clicks on their buttons and check boxes, bindings, the pointer crossing rows,
// scrolling, spinners and tool tips.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLTooltipAuxiliaries.h"
#include "app/kit/cells/VTRLPathTableCellView.h"
#include "app/kit/cells/VTRLSVGButtonCell.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/tables/VTRLTableViewDataSource.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/svg/SVGView.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

namespace {

// All three colours are far from white, so a text turned white by selection cannot be mistaken for
// its old colour. kRed also has to pass the pixel probe of the review test at the end, which looks
// for red above 150 with green and blue below 80; (200, 30, 30) does.
const QColor kRed(200, 30, 30);
const QColor kBlue(30, 30, 200);
const QColor kGreen(30, 160, 30);

// Goes from the element to its cell view and from there to the object the row shows. The result is
// null when that object is not a VTRLPath, so callers that dereference it need rows filled with
// paths.
std::shared_ptr<VTRLPath> pathOf(const VTRLCellViewElement& element)
{
    return std::dynamic_pointer_cast<VTRLPath>(
        VTRLModelObject::fromVariant(element.cellView()->objectValue()));
}

// The row of a related file as the panes build it: the name, a size line, and a check box
// and a delete button that show while the pointer is over the row.
class FileRowView : public VTRLPathTableCellView
{
public:
    VTRLCellViewElement* icon;
    VTRLCellViewElement* name;
    VTRLCellViewElement* size;
    VTRLCellViewElement* checkBox;
    VTRLCellViewElement* revealButton;
    VTRLCellViewElement* deleteButton;
    // The names of the hooks in the order they were called. Tests compare the whole list or clear
    // it first, so a new hook that appends here can change their expectations.
    QStringList hooks;

    // The text colours set here, after addTextField but before the table receives the view, are
    // the ones the colour tests expect back when a row is deselected. A colour set later by a test
    // is not restored.
    FileRowView()
    {
        icon = addImageView(QStringLiteral("icon"));
        icon->bindValue(QStringLiteral("self"), &VTRLIconValueTransformer::transformedValue);
        name = addTextField(QStringLiteral("name"));
        name->textCell()->setTextColor(kRed);
        name->bindValue(QStringLiteral("localizedFilename"));
        size = addTextField(QStringLiteral("size"));
        size->textCell()->setTextColor(kBlue);
        // font() is copied into a local, changed and then set again, because a change to the copy
        // alone would not reach the cell. The same is done for the name below.
        QFont small = size->textCell()->font();
        small.setPixelSize(11);
        size->textCell()->setFont(small);
        QFont large = name->textCell()->font();
        large.setPixelSize(14);
        name->textCell()->setFont(large);
        size->bindValue(QStringLiteral("filesize"),
                        ValueTransformers::named(QStringLiteral("VTRLSizeValueTransformer")));
        auto box = std::make_unique<VTRLButtonCell>();
        box->setButtonType(VTRLButtonCell::ButtonType::Switch);
        checkBox = addButton(QStringLiteral("checkBox"), std::move(box));
        // The check box keeps no flag of its own: the first function reads it from the row's path
        // and the second writes it back there. The flag therefore outlives a cell view thrown away
        // by a reload. An object that is not a path makes the cast null, and the write does
        // nothing.
        checkBox->bindState(
            [](const QVariant& object) { return KeyValueCoding::valueForKey(object, "selected").toBool(); },
            [](const QVariant& object, bool on) {
                if (auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(object)))
                    path->setSelected(on);
            });
        auto deleteCell = std::make_unique<VTRLSVGButtonCell>();
        deleteCell->setSvgData(resourceIcon(QStringLiteral("RoundedDeleteIcon.svg")));
        deleteCell->setImagePosition(VTRLButtonCell::ImagePosition::ImageOnly);
        deleteButton = addButton(QStringLiteral("delete"), std::move(deleteCell));
        auto revealCell = std::make_unique<VTRLSVGButtonCell>();
        revealCell->setSvgData(resourceIcon(QStringLiteral("RoundedMagnifierIcon.svg")));
        revealCell->setImagePosition(VTRLButtonCell::ImagePosition::ImageOnly);
        revealButton = addButton(QStringLiteral("reveal"), std::move(revealCell));
        deleteButton->setToolTip(QStringLiteral("Move to Trash"));
        // This has to come after both addButton calls, since hideButtons dereferences both
        // pointers. Rows start without buttons and show them only once the pointer has entered.
        hideButtons();
    }
    void layoutElements(const QRectF& bounds) override
    {
        checkBox->setFrame(QRectF(4, (bounds.height() - 16) / 2, 16, 16));
        icon->setFrame(QRectF(26, 4, bounds.height() - 8, bounds.height() - 8));
        name->setFrame(QRectF(64, 3, bounds.width() - 130, 19));
        size->setFrame(QRectF(64, bounds.height() - 18, bounds.width() - 130, 15));
        revealButton->setFrame(QRectF(bounds.width() - 56, (bounds.height() - 20) / 2, 20, 20));
        deleteButton->setFrame(QRectF(bounds.width() - 30, (bounds.height() - 20) / 2, 20, 20));
    }
    void showButtons()
    {
        revealButton->setHidden(false);
        deleteButton->setHidden(false);
    }
    void hideButtons()
    {
        revealButton->setHidden(true);
        deleteButton->setHidden(true);
    }
    void mouseEntered(const QPointF&) override
    {
        hooks.append(QStringLiteral("entered"));
        showButtons();
    }
    void mouseExited() override
    {
        hooks.append(QStringLiteral("exited"));
        hideButtons();
    }
    // Hides the buttons on a scroll without checking whether the pointer is still over the row.
    // They come back with the next mouseEntered.
    void viewBoundsDidChange() override
    {
        hooks.append(QStringLiteral("bounds"));
        hideButtons();
    }
    void windowDidResignKey() override { hooks.append(QStringLiteral("resign")); }
};

// Data source and delegate: one path per row, a FileRowView for every cell.
class FilePane : public QObject, public VTRLTableViewDataSource, public VTRLTableViewDelegate
{
public:
    QVariantList rows;
    // Counts the cell views the table has asked for. Tests take it as a baseline and compare the
    // growth, which tells a kept view from one made anew.
    int made = 0;
    // Runs on each new view before the table receives it. Views that already exist are not
    // touched, so a test that sets this afterwards needs a reload to see it work.
    std::function<void(FileRowView&)> configure;

    int numberOfRowsInTableView(VTRLTableView*) override { return int(rows.size()); }
    QVariant tableViewObjectValueForTableColumnRow(VTRLTableView*, VTRLTableColumn*, int row) override
    {
        // value() answers an invalid QVariant for a row outside the list, where at() would assert.
        return rows.value(row);
    }
    // The view comes from whatever factory the table has registered for "fileRow", and that
    // factory must make a FileRowView or a subclass of it, because the static_cast checks nothing.
    // The spinner test depends on this when it registers a subclass under the same identifier.
    std::unique_ptr<VTRLTableCellView> tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn*,
                                                                      int) override
    {
        ++made;
        std::unique_ptr<VTRLTableCellView> view = table->makeViewWithIdentifier(QStringLiteral("fileRow"));
        if (configure)
            configure(static_cast<FileRowView&>(*view));
        return view;
    }
    std::optional<int> tableViewHeightOfRow(VTRLTableView*, int) override { return 40; }
};

// A document icon, as a file's icon would be.
QImage documentIcon()
{
    // Drawn on the first call only. Later calls return the same image, which Qt shares between the
    // copies, so making many paths costs one drawing.
    static const QImage image = [] {
        QImage drawn = transparentImage(64, 64);
        QPainter painter(&drawn);
        // The icon returned by resourceIcon is a temporary that lives to the end of this
        // statement, so the pointer from get() is good for the length of the call and must not be
        // kept.
        SVGView::drawDocument(painter, resourceIcon(QStringLiteral("DocumentsContainerType.svg")).get(),
                              QRectF(0, 0, 64, 64), true);
        return drawn;
    }();
    return image;
}

std::shared_ptr<VTRLPath> makePath(const QString& name, quint64 size)
{
    auto path = std::make_shared<VTRLPath>();
    fillPath(*path, name, size, documentIcon());
    return path;
}

// The window is the table's parent and deletes it, which is why the table is a plain pointer. The
// window has to stay declared before the table, whose initialiser takes its address.
struct ShownFiles
{
    QWidget window;
    VTRLTableView* table = new VTRLTableView(&window);
    FilePane pane;
    QList<std::shared_ptr<VTRLPath>> paths;

    explicit ShownFiles(int count, QSize size = QSize(360, 200))
    {
        for (int i = 0; i < count; ++i) {
            // Names and sizes follow the index: row 0 is "File 0.txt" with 1000, row 2 is "File
            // 2.txt" with 3000. The row's variant refers to the same path object as the paths
            // list, so a test can change a path there and find the change in the row.
            paths.append(makePath(QStringLiteral("File %1.txt").arg(i), 1000 * (i + 1)));
            pane.rows.append(VTRLModelObject::variant(paths.last()));
        }
        auto* column = new VTRLTableColumn(QStringLiteral("file"));
        column->setWidth(size.width());
        table->addTableColumn(column);
        table->setHeaderHidden(true);
        // Registered before the first paint, since the pane asks the table for a "fileRow" view as
        // soon as rows are drawn.
        table->registerCellViewFactory(QStringLiteral("fileRow"),
                                       [] { return std::make_unique<FileRowView>(); });
        table->setDelegate(&pane);
        table->setDataSource(&pane);
        window.resize(size);
        table->setGeometry(QRect(QPoint(0, 0), size));
        window.show();
        // An EXPECT, because the ASSERT macros return from the function and GoogleTest does not
        // allow them in a constructor. When it fails, the test is marked as failed and still runs
        // on.
        EXPECT_TRUE(waitUntilExposed(&window));
        // Cell views are made while painting. Without this first paint, row() would return null in
        // the test bodies that dereference it straight away.
        paint();
    }
    QImage paint() const { return table->viewport()->grab().toImage(); }
    // Looks a view up without making one, so it returns null for a row that has none at the
    // moment, such as one just reloaded or scrolled away. The cast is right only for views made by
    // the "fileRow" factory.
    FileRowView* row(int row) const
    {
        return static_cast<FileRowView*>(table->viewAtColumnRow(0, row, false));
    }
    // Element frames are relative to their cell view, so the view's own corner is added to reach
    // viewport coordinates. With a view at (0, 40), a button centred on (340, 20) is hit at (340,
    // 60). The row needs a view that has been laid out.
    QPoint centreOf(int row, const VTRLCellViewElement* element) const
    {
        return (this->row(row)->frame().topLeft() + element->frame().center()).toPoint();
    }
};

// Turns the missing optional into a text of its own, so that a point without a cell view can be
// told from a cell view with an empty tool tip.
QString toolTipAt(VTRLTableView* table, const QPoint& point)
{
    return table->cellViewToolTipAtPoint(point).value_or(QStringLiteral("(no cell view)"));
}

} // namespace

// ---- Colours and tool tips -------------------------------------------------------------------

TEST(TableCellViewColors, SelectedRowsShowRecordedFieldsWhiteAndDeselectingRestoresTheCreationColours)
{
    ShownFiles shown(3);
    FileRowView* row = shown.row(0);
    ASSERT_NE(row, nullptr);
    // Lists the text fields in the order they were added and leaves out the icon and the buttons.
    // It is checked before the extra field is added further down.
    EXPECT_EQ(row->textFields(), (QList<VTRLCellViewElement*>{row->name, row->size}));
    // Colours set after the cell view was made, and a field added afterwards.
    row->name->textCell()->setTextColor(kGreen);
    VTRLCellViewElement* late = row->addTextField(QStringLiteral("late"), QStringLiteral("late"));
    late->textCell()->setTextColor(kGreen);

    shown.table->selectRowIndexes({0}, false);
    shown.paint();
    EXPECT_EQ(row->backgroundStyle(), VTRLTableCellView::BackgroundStyle::Dark);
    EXPECT_EQ(row->name->textCell()->textColor(), QColor(Qt::white));
    EXPECT_EQ(row->size->textCell()->textColor(), QColor(Qt::white));
    EXPECT_EQ(late->textCell()->textColor(), kGreen) << "not recorded, so left alone";
    EXPECT_EQ(shown.row(1)->name->textCell()->textColor(), kRed) << "other rows keep theirs";

    shown.table->deselectAll();
    shown.paint();
    EXPECT_EQ(row->name->textCell()->textColor(), kRed) << "the colour at creation, not the later one";
    EXPECT_EQ(row->size->textCell()->textColor(), kBlue);
    EXPECT_EQ(late->textCell()->textColor(), kGreen);
}

// No table is needed, as the tool tip follows setObjectValue directly. The values run from a
// string to a path to nothing, and the last step shows that the path's tip does not stay behind
// when the view gets another value.
TEST(TableCellViewColors, PathCellViewsHaveThePathsToolTipAndNoneForOtherValues)
{
    VTRLPathTableCellView view;
    view.setObjectValue(QStringLiteral("/home/anna/a.txt"));
    EXPECT_TRUE(view.toolTip().isNull());
    auto path = makePath(QStringLiteral("a.txt"), 10);
    // A text placed under the cache key makes the expected tool tip a known string that does not
    // depend on any real file.
    path->customAttributes().insert(VTRLTooltipAuxiliaries::cachedTooltipKey(), QStringLiteral("cached"));
    view.setObjectValue(VTRLModelObject::variant(path));
    EXPECT_EQ(view.toolTip(), QStringLiteral("cached"));
    view.setObjectValue(QVariant());
    EXPECT_TRUE(view.toolTip().isNull());
}

// ---- How long the table keeps them -----------------------------------------------------------

TEST(TableCellViews, AreKeptBetweenPaintsAndMadeAnewAfterAReload)
{
    ShownFiles shown(4);
    // Four rows of 40 pixels fit into the 200 pixel window, so the first paint makes exactly four
    // views. The later counts build on this: 5 after one row is reloaded, 9 after all of them are.
    const int made = shown.pane.made;
    EXPECT_EQ(made, 4);
    FileRowView* first = shown.row(0);
    // A mark left on the view itself. It would be gone if the table had replaced the view between
    // the two paints.
    first->name->setToolTip(QStringLiteral("state"));
    shown.paint();
    EXPECT_EQ(shown.row(0), first);
    EXPECT_EQ(shown.pane.made, made);
    EXPECT_EQ(first->name->toolTip(), QStringLiteral("state"));
    EXPECT_EQ(first->objectValue(), shown.pane.rows.at(0)) << "the data source's object";
    EXPECT_EQ(first->frame().top(), shown.table->rectOfRow(0).top());
    EXPECT_EQ(first->frame().height(), 40) << "as high as the delegate says";

    shown.table->reloadDataForRowIndexes({1}, {0});
    // The view is gone at once, but its successor is made by the next paint. Code that uses a row
    // straight after a reload has to expect null here.
    EXPECT_EQ(shown.table->viewAtColumnRow(0, 1, false), nullptr);
    shown.paint();
    EXPECT_EQ(shown.row(0), first) << "rows not named keep theirs";
    EXPECT_NE(shown.row(1), nullptr);
    EXPECT_EQ(shown.pane.made, made + 1);

    shown.table->reloadData();
    EXPECT_EQ(shown.table->viewAtColumnRow(0, 0, false), nullptr);
    shown.paint();
    // One view from the single-row reload and four from the full reload.
    EXPECT_EQ(shown.pane.made, made + 5);
}

TEST(TableCellViews, ArrayControllerRowsGetTheArrangedObject)
{
    QWidget window;
    auto* table = new VTRLTableView(&window);
    VTRLArrayController controller;
    auto a = makePath(QStringLiteral("a"), 1);
    auto b = makePath(QStringLiteral("b"), 2);
    // The content is given in the opposite order to the sorting. If row 0 shows "a", the view got
    // its object from the arranged objects and not from the content as it was set.
    controller.setContent({VTRLModelObject::variant(b), VTRLModelObject::variant(a)});
    controller.setSortDescriptors({VTRLSortDescriptor(QStringLiteral("localizedFilename"))});
    table->setModel(new VTRLArrayControllerModel(&controller,
                                                 {{QStringLiteral("file"), QStringLiteral("url")}}, &window));
    // Serves only as delegate here, to supply the views and the row height. Its own rows stay
    // empty, since the objects come from the controller's model.
    FilePane pane;
    table->registerCellViewFactory(QStringLiteral("fileRow"), [] { return std::make_unique<FileRowView>(); });
    table->setDelegate(&pane);
    window.resize(300, 200);
    table->resize(300, 200);
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));
    table->viewport()->grab();
    ASSERT_NE(table->viewAtColumnRow(0, 0, false), nullptr);
    EXPECT_EQ(table->viewAtColumnRow(0, 0, false)->objectValue(), VTRLModelObject::variant(a));
    // A new order moves the objects to other rows: the kept cell views go.
    controller.setSortDescriptors({VTRLSortDescriptor(QStringLiteral("localizedFilename"), false)});
    table->viewport()->grab();
    EXPECT_EQ(table->viewAtColumnRow(0, 0, false)->objectValue(), VTRLModelObject::variant(b));
}

// ---- Elements ------------------------------------------------------------------------------------

TEST(TableCellViewElements, AButtonRunsItsActionOnceForAClickReleasedInsideIt)
{
    ShownFiles shown(3);
    int runs = 0;
    std::shared_ptr<VTRLPath> clicked;
    // Every row gets the action, so a click delivered to the wrong row would still count but give
    // another path than the one compared below.
    for (int row = 0; row < 3; ++row) {
        shown.row(row)->deleteButton->setAction([&](VTRLCellViewElement& element) {
            ++runs;
            clicked = pathOf(element);
        });
    }
    QWidget* viewport = shown.table->viewport();
    // The button is hidden until the pointer enters the row, and a hidden button takes no presses,
    // so this move has to come before the click.
    QTest::mouseMove(viewport, shown.centreOf(1, shown.row(1)->name));
    ASSERT_FALSE(shown.row(1)->deleteButton->isHidden()) << "shown under the pointer";
    const QPoint button = shown.centreOf(1, shown.row(1)->deleteButton);
    QTest::mousePress(viewport, Qt::LeftButton, {}, button);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, button);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clicked, shown.paths.at(1));
    EXPECT_TRUE(shown.table->selectedRowIndexes().isEmpty()) << "a button press does not select its row";

    QTest::mousePress(viewport, Qt::LeftButton, {}, button);
    // The button is 20 pixels wide, so 60 pixels to the left is well outside it but still in the
    // same row. In a 360 pixel row that goes from x 340 to x 280, over the texts. The highlight
    // goes while the mouse button is still held down.
    QTest::mouseMove(viewport, button - QPoint(60, 0));
    EXPECT_FALSE(shown.row(1)->deleteButton->buttonCell()->isHighlighted());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, button - QPoint(60, 0));
    EXPECT_EQ(runs, 1) << "released outside: no click";

    // A hidden button takes no presses: the press selects the row.
    QTest::mouseMove(viewport, shown.centreOf(2, shown.row(2)->name));
    EXPECT_TRUE(shown.row(1)->deleteButton->isHidden());
    // The pointer was last moved to row 2, so row 1's button is hidden at this moment although its
    // frame is still where the click lands.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, shown.centreOf(1, shown.row(1)->deleteButton));
    EXPECT_EQ(runs, 1);
}

// Each click turns the flag round, writes it to the path and then runs the action, so the action
// finds the new value. The three clicks take the flag from off to on, from on to off, and again
// from on to off after the test has set it.
TEST(TableCellViewElements, ACheckBoxShowsItsObjectsFlagAndSetsItBeforeTheActionRuns)
{
    ShownFiles shown(2);
    // Set on the path alone, after the row was first painted. The check box follows only because
    // the next paint reads the flag again.
    shown.paths.at(1)->setSelected(true);
    shown.paint();
    EXPECT_EQ(shown.row(0)->checkBox->buttonCell()->state(), VTRLButtonCell::kOffState);
    EXPECT_EQ(shown.row(1)->checkBox->buttonCell()->state(), VTRLButtonCell::kOnState);

    QList<bool> seen;
    bool setBack = false;
    shown.row(0)->checkBox->setAction([&](VTRLCellViewElement& element) {
        seen.append(pathOf(element)->selected());
        if (setBack)
            pathOf(element)->setSelected(false);
    });
    const QPoint box = shown.centreOf(0, shown.row(0)->checkBox);
    QTest::mouseClick(shown.table->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(seen, QList<bool>{true});
    EXPECT_TRUE(shown.paths.at(0)->selected());
    EXPECT_EQ(shown.row(0)->checkBox->buttonCell()->state(), VTRLButtonCell::kOnState);

    setBack = true;
    QTest::mouseClick(shown.table->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(seen, (QList<bool>{true, false}));
    // The path is changed behind the check box's back, without asking for a paint. The next click
    // has to start from the path's flag, which is on, and turn it off; starting from the cell's
    // earlier off state would make the last entry true.
    shown.paths.at(0)->setSelected(true);
    QTest::mouseClick(shown.table->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(seen, (QList<bool>{true, false, false}));
    shown.paint();
    EXPECT_FALSE(shown.paths.at(0)->selected()) << "the action set it back";
    EXPECT_EQ(shown.row(0)->checkBox->buttonCell()->state(), VTRLButtonCell::kOffState);
}

TEST(TableCellViewElements, ABoundTextShowsTheTransformedValue)
{
    ShownFiles shown(2);
    shown.pane.configure = [](FileRowView& view) {
        view.size->bindValue(QStringLiteral("localizedFilename"),
                             [](const QVariant& value) { return QVariant(value.toString().toUpper()); });
    };
    // Needed so that the views are made again and pass through configure. There the second
    // bindValue takes the place of the binding made in the constructor, while the name field keeps
    // its own.
    shown.table->reloadData();
    shown.paint();
    EXPECT_EQ(shown.row(1)->size->textCell()->stringValue(), QStringLiteral("FILE 1.TXT"));
    EXPECT_EQ(shown.row(1)->name->textCell()->stringValue(), QStringLiteral("File 1.txt"));
    // Read when painted: a renamed file shows its new name.
    const QUrl renamed = QUrl::fromLocalFile(QStringLiteral("/home/anna/Renamed"));
    // Only the path changes and nothing is reloaded, so the view is the same one. The new text
    // passes through the upper-case function as well.
    shown.paths.at(1)->setLocalizedURL(renamed);
    shown.paint();
    EXPECT_EQ(shown.row(1)->size->textCell()->stringValue(), QStringLiteral("RENAMED"));
}

TEST(TableCellViewElements, RowsHearThePointerCrossThemTheTableScrollAndTheWindowResign)
{
    // Twelve rows of 40 pixels make 480 in a window 200 high, which gives the table a range to
    // scroll.
    ShownFiles shown(12, QSize(300, 200));
    QWidget* viewport = shown.table->viewport();
    FileRowView* zero = shown.row(0);
    FileRowView* one = shown.row(1);
    QTest::mouseMove(viewport, shown.centreOf(0, zero->name));
    EXPECT_EQ(zero->hooks, QStringList{"entered"});
    QTest::mouseMove(viewport, shown.centreOf(1, one->name));
    EXPECT_EQ(zero->hooks, (QStringList{"entered", "exited"}));
    EXPECT_EQ(one->hooks, QStringList{"entered"});
    EXPECT_TRUE(zero->deleteButton->isHidden());
    EXPECT_FALSE(one->deleteButton->isHidden());

    // Sent to the table by hand, so the test does not depend on the window system moving the
    // focus.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(shown.table, &deactivate);
    EXPECT_EQ(one->hooks.last(), QStringLiteral("resign"));

    one->hooks.clear();
    // Ten pixels is less than a row, so row 1 stays in sight and the pointer to its view remains
    // good for the checks that follow.
    shown.table->verticalScrollBar()->setValue(10);
    EXPECT_TRUE(one->hooks.contains(QStringLiteral("bounds")));
    EXPECT_TRUE(one->deleteButton->isHidden());
    // Rows scrolled out of sight let their cell views go.
    shown.table->verticalScrollBar()->setValue(shown.table->verticalScrollBar()->maximum());
    // From here on the pointer to row 0's view must not be used, because the table has let that
    // view go.
    EXPECT_EQ(shown.table->viewAtColumnRow(0, 0, false), nullptr);
}

TEST(TableCellViewElements, ASpinnerRepaintsItsRowWhileItAnimatesAndStopsWithIt)
{
    // The spinner is added by a member initialiser, which runs after the FileRowView constructor,
    // so it comes after the elements of the base class. paint counts first and then draws as
    // usual.
    struct CountingView : FileRowView
    {
        int paints = 0;
        VTRLCellViewElement* spinner = addSpinner(QStringLiteral("spinner"));
        void paint(QPainter& painter, const VTRLCellContext& context) override
        {
            ++paints;
            FileRowView::paint(painter, context);
        }
    };
    ShownFiles shown(2);
    // Takes the place of the factory that ShownFiles registered under the same name. The kept
    // views still come from the old one, so the reload below must happen before a row may be cast
    // to CountingView.
    shown.table->registerCellViewFactory(QStringLiteral("fileRow"), [] {
        auto view = std::make_unique<CountingView>();
        // FileRowView's layoutElements knows nothing of the spinner, so its frame is given here.
        view->spinner->setFrame(QRectF(4, 12, 16, 16));
        return view;
    });
    shown.table->reloadData();
    shown.paint();
    auto* view = static_cast<CountingView*>(shown.row(0));
    view->spinner->startAnimation();
    const int before = view->paints;
    // The test asks for no paint while it waits, so the three further paints have to come from the
    // animation. The step must move on as well, which rules out repaints that show the same
    // picture.
    EXPECT_TRUE(waitUntil([&] { return view->paints >= before + 3 && view->spinner->spinnerStep() >= 2; }));
    view->spinner->stopAnimation();
    EXPECT_FALSE(view->spinner->isAnimating());
    const int step = view->spinner->spinnerStep();
    // Waits for two intervals of the spinner. A timer still running would have moved the step on
    // by then.
    serveEventsForNegativeCheck(int(2 * VTRLCellViewElement::kSpinnerInterval.count()));
    EXPECT_EQ(view->spinner->spinnerStep(), step);
}

// ---- Tool tips -------------------------------------------------------------------------------------

TEST(TableCellViewToolTips, TheElementsThenTheCellViewsThenTheRowsThenTheCutShortText)
{
    // Tips are added from the weakest to the strongest: the cut text, the row's, the cell view's
    // and then the element's. Each check therefore shows the new tip winning over all those
    // already there.
    QWidget window;
    auto* table = new VTRLTableView(&window);
    table->setHeaderHidden(true);
    VTRLArrayController controller;
    const QString longName =
        QStringLiteral("A rather long file name that a narrow row cannot show whole.txt");
    controller.setContent({VTRLModelObject::variant(makePath(longName, 1))});
    VTRLArrayControllerModel::Column column{QStringLiteral("file"), QStringLiteral("url")};
    QString rowTip;
    // Reads rowTip when it is asked, so changing that string is enough. cellTip is read only while
    // a view is made and needs a reload and a paint to take effect.
    column.toolTip = [&](const QVariant&) { return rowTip; };
    table->setModel(new VTRLArrayControllerModel(&controller, {column}, &window));
    // An empty rectangle stands for text that needs no expansion, whatever its real width.
    struct NoExpansion : VTRLTextCell
    {
        QRectF expansionFrameWithFrame(const QRectF&) const override { return {}; }
    };
    bool noExpansion = false;
    QString cellTip;
    // Makes its views directly through the function, so no factory has to be registered with the
    // table.
    struct Pane : FilePane
    {
        std::function<std::unique_ptr<VTRLTableCellView>()> make;
        std::unique_ptr<VTRLTableCellView> tableViewViewForTableColumnRow(VTRLTableView*, VTRLTableColumn*,
                                                                          int) override
        {
            return make();
        }
    } tips;
    // Points into the view made last and is set anew for each one. With a single row there is no
    // doubt which view that is, but a reload makes the old value useless until the next paint.
    VTRLCellViewElement* field = nullptr;
    tips.make = [&] {
        auto view = std::make_unique<VTRLTableCellView>();
        field = view->addTextField(QStringLiteral("name"));
        if (noExpansion)
            field->setTextCell(std::make_unique<NoExpansion>());
        field->bindValue(QStringLiteral("localizedFilename"));
        // Covers x 2 to 122 and y 2 to 20, so the point (40, 10) used below lies inside it. The
        // long name does not fit into 120 pixels.
        field->setFrame(QRectF(2, 2, 120, 18));
        view->setToolTip(cellTip);
        return view;
    };
    table->setDelegate(&tips);
    window.resize(300, 100);
    table->resize(300, 100);
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));
    table->viewport()->grab();
    const QPoint onField(40, 10);

    EXPECT_EQ(toolTipAt(table, onField), longName) << "the whole of the text cut short";
    // Sends the event Qt would send for a resting pointer, to show that the tip found above also
    // reaches the screen.
    QHelpEvent event(QEvent::ToolTip, onField, table->viewport()->mapToGlobal(onField));
    QCoreApplication::sendEvent(table->viewport(), &event);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), longName);
    EXPECT_EQ(toolTipAt(table, QPoint(40, 80)), QStringLiteral("(no cell view)")) << "below the rows";
    rowTip = QStringLiteral("row");
    EXPECT_EQ(toolTipAt(table, onField), QStringLiteral("row"));
    cellTip = QStringLiteral("cell");
    table->reloadData();
    table->viewport()->grab();
    EXPECT_EQ(toolTipAt(table, onField), QStringLiteral("cell"));
    field->setToolTip(QStringLiteral("element"));
    EXPECT_EQ(toolTipAt(table, onField), QStringLiteral("element"));

    // With both tips cleared, only the cut text could still give one. The reload is what brings
    // the NoExpansion cell into use, and the expected empty text still means that a cell view was
    // found.
    rowTip.clear();
    cellTip.clear();
    noExpansion = true;
    table->reloadData();
    table->viewport()->grab();
    EXPECT_EQ(toolTipAt(table, onField), QString()) << "a cell answering no expansion frame";
}

// ---- Pictures for review -----------------------------------------------------------------------------

TEST(TableCellViewReview, PathRowsWithOneSelectedAndARowWithItsButtonsUnderThePointer)
{
    ShownFiles shown(5, QSize(420, 210));
    // This flag belongs to the path and shows in the check box. It has nothing to do with the row
    // selection made two lines below.
    shown.paths.at(0)->setSelected(true);
    shown.paths.at(3)->setSelected(true);
    shown.table->selectRowIndexes({1}, false);
    QImage selected = shown.paint();
    EXPECT_TRUE(selected.save(reviewFolder() + QStringLiteral("/cell-views-selected-row.png")));
    // The selected row's name is drawn white: a probe on its text finds light pixels only
    // where the glyphs are, so check that no red is left on the row.
    const QRect nameArea = (shown.row(1)->name->frame().translated(shown.row(1)->frame().topLeft())).toRect();
    bool red = false;
    // The right and bottom of a QRect are the last pixels inside it, so both loops include them.
    for (int y = nameArea.top(); y <= nameArea.bottom(); ++y) {
        for (int x = nameArea.left(); x <= nameArea.right(); ++x) {
            const QColor c = selected.pixelColor(x, y);
            red = red || (c.red() > 150 && c.green() < 80 && c.blue() < 80);
        }
    }
    EXPECT_FALSE(red) << "the selected row's name is white";

    QTest::mouseMove(shown.table->viewport(), shown.centreOf(3, shown.row(3)->name));
    EXPECT_FALSE(shown.row(3)->deleteButton->isHidden());
    const QImage hovered = shown.paint();
    EXPECT_TRUE(hovered.save(reviewFolder() + QStringLiteral("/cell-views-buttons-under-pointer.png")));
    // Shifted by the row's corner, since the picture is in viewport coordinates and the button's
    // frame is not.
    const QRectF button = shown.row(3)->deleteButton->frame().translated(shown.row(3)->frame().topLeft());
    EXPECT_TRUE(anyInk(hovered, button) && hovered.pixelColor(button.center().toPoint()) != QColor(Qt::white))
        << "the delete button is drawn";
}
