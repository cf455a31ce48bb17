#include "app/preferences/ExclusionListTab.h"

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

namespace ExclusionListTab {

namespace {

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
    column.toolTip = std::move(toolTip);
    auto* model = new VTRLArrayControllerModel(parts.rows, {column}, parts.table);
    parts.table->setModel(model);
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

} // namespace ExclusionListTab
