/*
 * Shows the files of one group in three columns and acts on the buttons in their rows. The
 * constructor joins table, model and files controller and registers a view factory for each
 * column; the table then asks for views, and each view's action calls back with the object its row
 * shows at that moment. What concerns the group as a whole, namely the preview items, the
 * scrolling and the guard on the last copy, is asked of the groups controller each time and not
 * stored here.
 */
#include "app/panes/diskspace/VTRLDuplicatesTableController.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/KitDates.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLQuickLookPreviewItem.h"
#include "app/panes/diskspace/VTRLDuplicateFileButtonsCellView.h"
#include "app/panes/diskspace/VTRLDuplicateTableCellView.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupsTableController.h"

#include "core/model/VTRLDuplicate.h"
#include "core/search/engine/VTRLDuplicatesGroup.h"

#include "platform/widgets/Workspace.h"

#include <QHeaderView>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

constexpr char kFileColumn[] = "file";
constexpr char kDateColumn[] = "date";
constexpr char kButtonsColumn[] = "buttons";
// The view, its factory and the request for it use this same name; a factory registered under
// another would not be found by the request.
constexpr char kDateCellIdentifier[] = "DuplicateModificationDateTableCellView";
constexpr int kButtonsColumnWidth = 60;
constexpr int kInitialDateColumnWidth = 160;

std::shared_ptr<VTRLDuplicate> duplicateOf(const QVariant& object)
{
    // Null for an object of another kind, so each caller tests the result before using it.
    return std::dynamic_pointer_cast<VTRLDuplicate>(VTRLModelObject::fromVariant(object));
}

QVariant dateOfDuplicate(const QVariant& object)
{
    const auto file = duplicateOf(object);
    // No file or no valid date gives an invalid variant, and the field then has no text to show.
    if (!file || !file->modificationDate().isValid())
        return {};
    return KitDates::string(file->modificationDate(), KitDates::Style::Medium, KitDates::Style::Short);
}

// The date column: the file's modification date, medium date and short time.
class ModificationDateCellView : public VTRLTableCellView
{
public:
    ModificationDateCellView()
    {
        setIdentifier(QLatin1String(kDateCellIdentifier));
        m_date = addTextField(QStringLiteral("date"));
        m_date->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), 12));
        m_date->textCell()->setTextColor(KitStyle::secondaryGreyColor());
        // "self" hands the function the row's whole object and not one of its values, which is
        // what duplicateOf expects.
        m_date->bindValue(QStringLiteral("self"), &dateOfDuplicate);
    }

    VTRLCellViewElement* dateField() const { return m_date; }

    void layoutElements(const QRectF& bounds) override
    {
        const qreal height = QFontMetricsF(m_date->textCell()->font()).height();
        // One line of text, centred in the row: in a row 30 high a font height of 14 puts the top
        // at 15 - 7 = 8.
        m_date->setFrame(QRectF(bounds.x(), bounds.center().y() - height / 2, bounds.width(), height));
    }

private:
    VTRLCellViewElement* m_date = nullptr;
};

} // namespace

VTRLDuplicatesTableController::VTRLDuplicatesTableController(VTRLTableView* table,
                                                             VTRLArrayController* duplicates,
                                                             VTRLDuplicatesGroupsTableController* groups,
                                                             QObject* parent)
    : QObject(parent), m_table(table), m_duplicates(duplicates), m_groups(groups)
{
    m_table->setHeaderHidden(true);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setRowHeight(kRowHeight);
    auto* fileColumn = new VTRLTableColumn(QLatin1String(kFileColumn));
    fileColumn->setResizingMask(VTRLTableColumn::AutoresizingMask);
    auto* dateColumn = new VTRLTableColumn(QLatin1String(kDateColumn));
    dateColumn->setResizingMask(VTRLTableColumn::NoResizing);
    auto* buttonsColumn = new VTRLTableColumn(QLatin1String(kButtonsColumn));
    buttonsColumn->setResizingMask(VTRLTableColumn::NoResizing);
    // The order matters: the header below addresses the columns by number, 0 for the file, 1 for
    // the date and 2 for the buttons.
    m_table->addTableColumn(fileColumn);
    m_table->addTableColumn(dateColumn);
    m_table->addTableColumn(buttonsColumn);
    dateColumn->setWidth(kInitialDateColumnWidth);
    buttonsColumn->setWidth(kButtonsColumnWidth);
    auto* model =
        new VTRLArrayControllerModel(m_duplicates,
                                     {{QLatin1String(kFileColumn), QStringLiteral("url")},
                                      {QLatin1String(kDateColumn), QStringLiteral("modificationDate")},
                                      {QLatin1String(kButtonsColumn), QStringLiteral("url")}},
                                     m_table);
    m_table->setModel(model);
    // Setting a model gives a Qt view a new selection model, so this one is fetched after setModel
    // and not before.
    model->setSelectionModel(m_table->selectionModel());
    if (QHeaderView* header = m_table->header()) {
        // Otherwise the last section, the buttons, would take up spare width that is meant for the
        // file column.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        header->setSectionResizeMode(1, QHeaderView::Fixed);
        header->setSectionResizeMode(2, QHeaderView::Fixed);
        header->resizeSection(1, kInitialDateColumnWidth);
        header->resizeSection(2, kButtonsColumnWidth);
    }
    m_table->registerCellViewFactory(QLatin1String(VTRLDuplicateTableCellView::kIdentifier),
                                     [] { return std::make_unique<VTRLDuplicateTableCellView>(); });
    m_table->registerCellViewFactory(QLatin1String(kDateCellIdentifier),
                                     [] { return std::make_unique<ModificationDateCellView>(); });
    m_table->registerCellViewFactory(QLatin1String(VTRLDuplicateFileButtonsCellView::kIdentifier),
                                     [] { return std::make_unique<VTRLDuplicateFileButtonsCellView>(); });
    m_table->setDelegate(this);
    m_table->setQuickLookPreviewDataSource(this);
}

VTRLDuplicatesTableController::~VTRLDuplicatesTableController() = default;

void VTRLDuplicatesTableController::updateModificationDateColumnSize()
{
    // The flag is tested here and again when the timer fires, since several calls within the delay
    // each start a timer and the first to measure settles it. An empty list leaves the flag unset,
    // so a later call can try again.
    if (m_dateColumnSized)
        return;
    QTimer::singleShot(kMeasureDelay, this, [this] {
        if (m_dateColumnSized || m_duplicates->arrangedObjects().isEmpty())
            return;
        // A cell made for measuring and not put into the table, so its object and bindings are
        // applied by hand below.
        ModificationDateCellView cell;
        cell.setFrame(QRectF(0, 0, kInitialDateColumnWidth, kRowHeight));
        cell.setObjectValue(m_duplicates->arrangedObjects().first());
        VTRLCellViewElement* field = cell.dateField();
        field->applyBindings(cell.objectValue());
        // The bounds are far wider than a date, so that the text is measured whole and not cut to
        // the initial width. Rounding up keeps the last fraction: 131.2 becomes 132.
        const int width = int(std::ceil(
            field->textCell()->cellSizeForBounds(QRectF(0, 0, 100000, field->frame().height())).width()));
        if (VTRLTableColumn* column = m_table->tableColumnWithIdentifier(QLatin1String(kDateColumn))) {
            // Equal limits pin the column to the measured width.
            column->setMinWidth(width);
            column->setMaxWidth(width);
            column->setWidth(width);
        }
        m_table->header()->resizeSection(1, width);
        m_dateColumnSized = true;
    });
}

// ---- The table ----------------------------------------------------------------------------------

std::unique_ptr<VTRLTableCellView>
VTRLDuplicatesTableController::tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column,
                                                              int row)
{
    Q_UNUSED(row)
    if (!table || !column)
        return nullptr;
    // The views keep these actions and the table outlives this controller, so the actions hold a
    // guarded pointer and do nothing once it has become null.
    const QPointer<VTRLDuplicatesTableController> files(this);
    const QString identifier = column->identifier();
    if (identifier == QLatin1String(kDateColumn))
        return table->makeViewWithIdentifier(QLatin1String(kDateCellIdentifier));
    if (identifier == QLatin1String(kButtonsColumn)) {
        auto view =
            table->makeViewWithIdentifier(QLatin1String(VTRLDuplicateFileButtonsCellView::kIdentifier));
        if (auto* buttons = dynamic_cast<VTRLDuplicateFileButtonsCellView*>(view.get())) {
            // The file is read from the view at the click and not captured here, so a view that
            // has been given another object acts on the one it shows.
            buttons->revealButton()->setAction([files](VTRLCellViewElement& element) {
                if (files && element.cellView())
                    files->reveal(element.cellView()->objectValue());
            });
            buttons->quickLookButton()->setAction([files](VTRLCellViewElement& element) {
                if (files && element.cellView())
                    files->quickLook(element.cellView()->objectValue());
            });
        }
        return view;
    }
    // A column that is neither the date nor the buttons gets the file view.
    auto view = table->makeViewWithIdentifier(QLatin1String(VTRLDuplicateTableCellView::kIdentifier));
    if (auto* file = dynamic_cast<VTRLDuplicateTableCellView*>(view.get()))
        file->checkBox()->setAction([files](VTRLCellViewElement& element) {
            if (files && element.cellView())
                files->select(element.cellView()->objectValue());
        });
    return view;
}

bool VTRLDuplicatesTableController::tableViewShouldSelectRow(VTRLTableView*, int)
{
    return false;
}

bool VTRLDuplicatesTableController::tableViewShouldOpenMenuForRow(VTRLTableView*, int)
{
    return false;
}

void VTRLDuplicatesTableController::scrollSelectionToVisibleInTableView(VTRLTableView*)
{
    m_groups->scrollSelectionToVisible();
}

// ---- Preview ------------------------------------------------------------------------------------

int VTRLDuplicatesTableController::numberOfQuickLookItemsInTableView(VTRLTableViewBase*)
{
    const auto group = m_groups->selectedGroup();
    return group ? int(group->duplicates().size()) : 0;
}

std::shared_ptr<VTRLQuickLookPreviewItem>
VTRLDuplicatesTableController::tableViewQuickLookPreviewItemAtIndex(VTRLTableViewBase*, int index)
{
    const auto group = m_groups->selectedGroup();
    // The selected group can change or shrink while the panel is open, so an index from earlier is
    // checked against its present files.
    if (!group || index < 0 || index >= group->duplicates().size())
        return nullptr;
    const std::shared_ptr<VTRLDuplicate> file = group->duplicates().at(index);
    // The duplicate travels with the item, and tableViewScreenRectForPreviewItem uses it to find
    // the row again.
    return std::make_shared<VTRLQuickLookPreviewItem>(file->url(), VTRLModelObject::variant(file));
}

QRect VTRLDuplicatesTableController::tableViewScreenRectForPreviewItem(
    VTRLTableViewBase* table, const std::shared_ptr<VTRLQuickLookPreviewItem>& item)
{
    if (!table || !item)
        return {};
    // An object that is not listed yields no index, and value(0, -1) turns that into -1, hence an
    // empty rectangle.
    const qsizetype row =
        KeyValueCoding::indexesOfObjects(m_duplicates->arrangedObjects(), {item->representedObject()})
            .value(0, -1);
    if (row < 0)
        return {};
    const QRect rect = table->rectOfRow(int(row));
    // The row's rectangle is in viewport coordinates. Moving its corner to the screen is enough,
    // as the size stays the same.
    return QRect(table->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

// ---- The rows' buttons --------------------------------------------------------------------------

void VTRLDuplicatesTableController::reveal(const QVariant& file)
{
    if (const auto duplicate = duplicateOf(file))
        platform::Workspace::selectFile(duplicate->url().toLocalFile());
}

void VTRLDuplicatesTableController::quickLook(const QVariant& file)
{
    // An open panel is closed whichever row's button was clicked, so changing to another file by
    // button takes two clicks.
    if (m_table->isQuickLookPreviewPanelOpen()) {
        m_table->closeQuickLookPreviewPanel();
        return;
    }
    const qsizetype index =
        KeyValueCoding::indexesOfObjects(m_duplicates->arrangedObjects(), {file}).value(0, -1);
    if (index >= 0)
        m_table->showQuickLookPreviewItemWithIndex(int(index));
}

void VTRLDuplicatesTableController::select(const QVariant& file)
{
    const auto group = m_groups->selectedGroup();
    const auto duplicate = duplicateOf(file);
    if (!group || !duplicate)
        return;
    // The clicked file is already counted here. In a group of three, a second tick gives 2 of 3
    // and stands; a third gives 3 of 3 and goes on to be undone.
    if (group->selectedDuplicates().size() != group->duplicates().size())
        return;
    // Undone before the signal, so that a listener already finds this file unchecked.
    duplicate->setSelected(false);
    emit lastCopyKeptUnchecked();
}
