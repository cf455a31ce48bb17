/*
 * Builds the widgets of a one-column list tab and wires them: the array controller holds and sorts
 * the rows, a model presents them to the table, and the model is given the table's selection.
 * build() comes first and leaves the pieces unplaced. layOut() then arranges the container's
 * inside, while fitToLabel() sets the outer geometry from the label's current text.
 */
#include "app/preferences/ExclusionListTab.h"

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/preferences/ExclusionTabLayout.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ExclusionListTab {

namespace {

// Both the sort descriptor and the column use this key, so the order follows the text shown.
constexpr char kLocalizedFilenameKey[] = "localizedFilename";
constexpr int kRowHeight = 24;
constexpr int kSmallButtonWidth = 32;

} // namespace

Parts build(QObject* owner, QObject* delegate, const Names& names,
            std::function<QString(const QVariant& row)> toolTip)
{
    Parts parts{};
    parts.rows = new VTRLArrayController(owner);
    parts.rows->setSortDescriptors(
        {VTRLSortDescriptor(QLatin1String(kLocalizedFilenameKey), true,
                            VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)});

    // Made without a parent, so the caller has to place or delete it; the widgets created below it
    // are destroyed with it, while the controller belongs to owner.
    parts.view = new QWidget();
    parts.view->setObjectName(QLatin1String(names.view));
    parts.label = new QLabel(parts.view);
    parts.label->setObjectName(QStringLiteral("labelTextField"));
    parts.label->setWordWrap(true);
    parts.label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    parts.container = new QWidget(parts.view);
    parts.container->setObjectName(QStringLiteral("container"));

    parts.table = new VTRLTableView(parts.container);
    parts.table->setObjectName(QLatin1String(names.table));
    parts.table->setRowHeight(kRowHeight);
    parts.table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    parts.column = new VTRLTableColumn(QLatin1String(names.column));
    parts.table->addTableColumn(parts.column);
    VTRLArrayControllerModel::Column column{QLatin1String(names.column),
                                            QLatin1String(kLocalizedFilenameKey)};
    // Moved from here on, so toolTip must not be used again in this function.
    column.toolTip = std::move(toolTip);
    auto* model = new VTRLArrayControllerModel(parts.rows, {column}, parts.table);
    parts.table->setModel(model);
    // A Qt item view receives a new selection model in setModel(), so it is fetched only after
    // that call; taken earlier, it would not be the one the table uses.
    model->setSelectionModel(parts.table->selectionModel());
    parts.table->setDelegate(delegate);
    if (QHeaderView* header = parts.table->header())
        header->setStretchLastSection(true);

    parts.addButton = new QPushButton(QStringLiteral("+"), parts.container);
    parts.addButton->setObjectName(QLatin1String(names.addButton));
    parts.removeButton = new QPushButton(QStringLiteral("\u2212"), parts.container);
    parts.removeButton->setObjectName(QLatin1String(names.removeButton));
    for (QPushButton* button : {parts.addButton, parts.removeButton})
        button->setFixedWidth(kSmallButtonWidth);
    return parts;
}

void layOut(const Parts& parts, QBoxLayout* buttons)
{
    // Constructing the layout with the container installs it, and a widget takes only one, so this
    // runs once per Parts. Stretch 1 gives the table the spare height; the buttons stay 8 pixels
    // above the container's bottom.
    auto* layout = new QVBoxLayout(parts.container);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(parts.table, 1);
    layout->addLayout(buttons);
}

void fitToLabel(const Parts& parts)
{
    ExclusionTabLayout::Frames frames = ExclusionTabLayout::nibFrames();
    // The container's width stands in for the label's, as both are 526 in the nib.
    frames = ExclusionTabLayout::fitLabel(frames, parts.label->heightForWidth(int(frames.container.width())));
    parts.view->resize(frames.view.size().toSize());
    // For a text 48 high the label lands at 340 - 284 - 48 = 8 and the container at 340 - 276 =
    // 64, which keeps the nib's gap of 8 between them.
    parts.label->setGeometry(ExclusionTabLayout::flipped(frames.label, frames.view.height()));
    parts.container->setGeometry(ExclusionTabLayout::flipped(frames.container, frames.view.height()));
}

} // namespace ExclusionListTab
