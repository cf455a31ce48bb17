// The array controller's table model: rows and selection that follow the controller.
#include "tests/support/QtPrinters.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLSizeValueTransformer.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "core/model/VTRLPath.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Drives an array controller through sorting, adding, removing, filtering and replacing its
// content, and checks what its table model shows after each step. The rows are plain maps made by
// row(), so two rows with the same name and size are equal, and a fresh map can stand for one
// already in the controller. The first test counts the model's signals, and the second ties in a
// tree view to check that selection travels both ways. The signal counts add up over a test, so
// the order of the steps matters.
QVariantMap row(const QString& name, const QVariant& size = {})
{
    QVariantMap map{{"name", name}};
    // Without a size the key is left out of the map altogether, instead of being stored with an
    // invalid value.
    if (size.isValid())
        map.insert("size", size);
    return map;
}

QStringList names(const QVariantList& objects)
{
    QStringList list;
    for (const QVariant& object : objects)
        list << KeyValueCoding::valueForKey(object, "name").toString();
    return list;
}

} // namespace

TEST(ArrayControllerModel, RowsFollowTheControllerThroughEveryChange)
{
    VTRLArrayController controller;
    controller.setContent({row("c", 3), row("a", 1)});
    VTRLArrayControllerModel model(&controller,
                                   {{"name", "name", {}, "Name"},
                                    {"size", "size", &VTRLSizeValueTransformer::transformedValue, "Size"}});
    // Attached before the first change so that it watches each one; in Fatal mode a broken model
    // rule aborts the run at the signal that shows it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Reads column 0 through the model on each call, so the list is what a view would get at that
    // moment.
    const auto shown = [&] {
        QStringList list;
        for (int r = 0; r < model.rowCount(); ++r)
            list << model.index(r, 0).data().toString();
        return list;
    };

    // A descriptor with only a key sorts ascending: a has size 1 and c has size 3.
    controller.setSortDescriptors({{"size"}});
    EXPECT_EQ(shown(), (QStringList{"a", "c"}));
    QPersistentModelIndex c = model.index(1, 0);
    controller.setSortDescriptors({{"size", false}});
    EXPECT_EQ(shown(), (QStringList{"c", "a"}));
    EXPECT_EQ(c.row(), 0) << "persistent indexes keep their objects";
    // One layout change for each of the two sorts; rows that only move are neither removed and
    // inserted nor reset.
    EXPECT_EQ(layout.count(), 2);

    // By descending size the order is d 4, c 3, b 2, a 1, e 0. The old rows c and a separate the
    // new ones into the runs d, b and e, hence three insertions, and c moves from row 0 to row 1.
    controller.addObjects({row("b", 2), row("d", 4), row("e", 0)});
    EXPECT_EQ(shown(), (QStringList{"d", "c", "b", "a", "e"}));
    EXPECT_EQ(inserted.count(), 3) << "one insertion for each run of new rows";
    EXPECT_EQ(c.row(), 1);

    // The maps are new but equal to the stored ones, which is enough to remove them. In d, c, b,
    // a, e the row d is one run and the neighbours b and a are another, so two removals are
    // signalled.
    controller.removeObjects({row("d", 4), row("b", 2), row("a", 1)});
    EXPECT_EQ(shown(), (QStringList{"c", "e"}));
    EXPECT_EQ(removed.count(), 2);

    // e has size 0 and fails the test, while c with 3 passes; the empty predicate below lets both
    // through again.
    controller.setFilterPredicate(
        [](const QVariant& o) { return KeyValueCoding::valueForKey(o, "size").toInt() > 0; });
    EXPECT_EQ(shown(), QStringList{"c"});
    controller.setFilterPredicate({});
    EXPECT_EQ(shown(), (QStringList{"c", "e"}));

    controller.setContent({row("x", 5)});
    EXPECT_EQ(shown(), QStringList{"x"});
    // The count covers the whole test so far: only replacing the content resets the model, while
    // sorting, adding, removing and filtering do not.
    EXPECT_EQ(reset.count(), 1);

    // The display text has been through the column's transformer, ValueRole gives the number
    // before it, and ObjectRole gives the whole row.
    EXPECT_EQ(model.index(0, 1).data().toString(), VTRLSizeValueTransformer::transformedValue(5).toString());
    EXPECT_EQ(model.index(0, 1).data(VTRLArrayControllerModel::ValueRole), QVariant(5));
    EXPECT_EQ(model.index(0, 0).data(VTRLArrayControllerModel::ObjectRole), QVariant(row("x", 5)));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Size");
    EXPECT_EQ(model.columnWithIdentifier("size"), 1);

    // New content of equal paths with other sizes shows the new sizes.
    const auto pathOfSize = [](quint64 size) {
        auto path = std::make_shared<VTRLPath>();
        path->setURL(QUrl::fromLocalFile("/same"));
        path->setFilesize(size);
        return VTRLModelObject::variant(path);
    };
    // A second model on the same controller; its column has no transformer, so data() returns the
    // raw number with its type.
    VTRLArrayControllerModel sizes(&controller, {{"size", "filesize"}});
    controller.setContent({pathOfSize(1)});
    controller.setSelectionIndex(0);
    controller.setContent({pathOfSize(2)});
    EXPECT_EQ(sizes.index(0, 0).data(), QVariant::fromValue(quint64(2)));
    EXPECT_EQ(controller.selectionIndex(), 0) << "an equal path keeps the selection";
}

TEST(ArrayControllerModel, ViewAndControllerSelectionFollowEachOther)
{
    VTRLArrayController controller;
    controller.setContent({row("a", 1), row("b", 2), row("c", 3)});
    // Declared before the model because the tool tip function holds a reference to it.
    int toolTipsMade = 0;
    VTRLArrayControllerModel model(
        &controller, {{"name", "name", {}, "Name", {}, [&](const QVariant& object) {
                           ++toolTipsMade;
                           return "tip " + KeyValueCoding::valueForKey(object, "name").toString();
                       }}});
    QTreeView view;
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    // Must come after setModel(), which gives the view a new selection model; one fetched earlier
    // would not be the one in use.
    model.setSelectionModel(view.selectionModel());
    view.resize(300, 200);
    view.show();

    EXPECT_EQ(toolTipsMade, 0) << "tool tips are made when asked for, not when rows are drawn";
    EXPECT_EQ(model.index(2, 0).data(Qt::ToolTipRole).toString(), "tip c");

    view.selectionModel()->select(model.index(1, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(controller.selectionIndexes(), QList<int>{1}) << "the view's choice reaches the controller";

    controller.setSelectionIndexes({0, 2});
    QList<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows() promises no order, so the rows are sorted before they are compared.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QList<int>{0, 2})) << "the controller's choice reaches the view";

    // Descending size gives c, b, a. The selected rows are 0 and 2 both before and after, so the
    // row numbers alone would not show a mistake; the names below, c before a, do.
    controller.setSortDescriptors({{"size", false}});
    rows.clear();
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QList<int>{0, 2})) << "a and c, now at 2 and 0";
    EXPECT_EQ(names(controller.selectedObjects()), (QStringList{"c", "a"}));

    // Removing a selected object takes it out of both selections and leaves the other selected
    // object alone.
    controller.removeObject(row("c", 3));
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(names(controller.selectedObjects()), QStringList{"a"});
}
