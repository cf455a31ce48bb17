/*
 * Turns the volume manager's volumes into the rows of a one-column table and reports its
 * selection. m_volumes is the one row model: updateVolumes filters, sorts and stores it, then
 * reloads the table, whose data source and delegate calls read it by row number. An invalid
 * QVariant in it stands for the all-volumes row, and heights, cells and selectedVolumes test for
 * that. Selection changes reach the pane through tellDelegate, called for the table or by
 * updateVolumes.
 */
#include "app/panes/maintenance/VTRLVolumesTableController.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/panes/maintenance/VTRLVolumeSpaceView.h"
#include "app/panes/maintenance/VTRLVolumeTableCellView.h"
#include "app/panes/maintenance/VTRLVolumesHeaderTableCellView.h"
#include "app/panes/maintenance/VTRLVolumesTable.h"
#include "app/panes/maintenance/VTRLVolumesTableControllerDelegate.h"
#include "app/shell/model/VTRLPaneDescription.h"
#include "app/shell/pane/VTRLPaneDescriptionView.h"
#include "app/svg/SVGData.h"

#include "core/volumes/VTRLVolumeManager.h"

#include <QHeaderView>

#include <algorithm>

namespace {

constexpr char kVolumeColumn[] = "volume";

VTRLVolumePtr volumeOf(const QVariant& row)
{
    // Gives null when the object is not a volume; selectedVolumes leaves such rows out.
    return std::dynamic_pointer_cast<VTRLVolume>(VTRLModelObject::fromVariant(row));
}

} // namespace

VTRLVolumesTableController::VTRLVolumesTableController(QObject* parent) : VTRLNibLoadingViewController(parent)
{
    // buildView creates the table, so the cell factories can be registered only after this call;
    // they are in place before updateVolumes reloads the rows.
    initWithContainer(nullptr);
    if (m_volumesTable) {
        m_volumesTable->registerCellViewFactory(QLatin1String(kVolumeCellIdentifier),
                                                [] { return std::make_unique<VTRLVolumeTableCellView>(); });
        m_volumesTable->registerCellViewFactory(QLatin1String(kHeaderCellIdentifier), [] {
            return std::make_unique<VTRLVolumesHeaderTableCellView>();
        });
    }
    updateVolumes();
}

VTRLVolumesTableController::~VTRLVolumesTableController()
{
    // The table was given this object as data source and delegate; clearing both keeps it from
    // calling a destroyed controller if it lives longer. The QPointer is null if the table went
    // first.
    if (m_volumesTable) {
        m_volumesTable->setDelegate(nullptr);
        m_volumesTable->setDataSource(nullptr);
    }
}

QWidget* VTRLVolumesTableController::buildView()
{
    m_paneDescriptionView = new VTRLPaneDescriptionView();
    m_paneDescriptionView->setObjectName(nibName());
    m_paneDescriptionView->resize(600, 400);

    m_scrollView = new VTRLBarHostingScrollView(m_paneDescriptionView);
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    m_scrollView->setGeometry(m_paneDescriptionView->rect());
    m_volumesTable = new VTRLVolumesTable();
    m_volumesTable->setObjectName(QStringLiteral("volumesTable"));
    m_volumesTable->setHeaderHidden(true);
    m_volumesTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_volumesTable->setRowHeight(kVolumeRowHeight);
    m_volumesTable->addTableColumn(new VTRLTableColumn(QLatin1String(kVolumeColumn)));
    m_volumesTable->setDataSource(this);
    m_volumesTable->setDelegate(this);
    if (QHeaderView* header = m_volumesTable->header())
        header->setStretchLastSection(true);
    m_scrollView->setDocumentView(m_volumesTable);
    m_paneDescriptionView->setView(m_scrollView);
    return m_paneDescriptionView;
}

VTRLBarView* VTRLVolumesTableController::scrollViewBar() const
{
    return m_scrollView ? m_scrollView->barView() : nullptr;
}

void VTRLVolumesTableController::setFilter(Filter filter)
{
    // The constructor has already built a list and set m_initialized, so the first filter clears
    // it to get the single-row selection again. Later filters leave it set, and updateVolumes then
    // tries to keep the selection.
    if (!m_filterSet)
        m_initialized = false;
    m_filter = std::move(filter);
    updateVolumes();
    m_filterSet = true;
}

void VTRLVolumesTableController::setShowVolumesHeaderRow(bool show)
{
    m_showVolumesHeaderRow = show;
    updateVolumes();
}

QList<VTRLVolumePtr> VTRLVolumesTableController::selectedVolumes() const
{
    QList<VTRLVolumePtr> selected;
    const int row = m_volumesTable ? m_volumesTable->selectedRow() : -1;
    if (row < 0 || row >= m_volumes.size())
        return selected;
    // With the rows invalid, A, B, row 0 gives A and B, and row 2 gives only B.
    if (!m_volumes.at(row).isValid()) {
        // The all-volumes row: every row after it.
        for (qsizetype i = row + 1; i < m_volumes.size(); ++i)
            if (VTRLVolumePtr volume = volumeOf(m_volumes.at(i)))
                selected << volume;
        return selected;
    }
    if (VTRLVolumePtr volume = volumeOf(m_volumes.at(row)))
        selected << volume;
    return selected;
}

void VTRLVolumesTableController::updateVolumes()
{
    // The selection is read before m_volumes is replaced, since the row number refers to the old
    // list. hadSelection is kept apart because a selected all-volumes row also yields an invalid
    // selectedObject.
    const int selectedRow = m_volumesTable ? m_volumesTable->selectedRow() : -1;
    const bool hadSelection = selectedRow >= 0 && selectedRow < m_volumes.size();
    const QVariant selectedObject = hadSelection ? m_volumes.at(selectedRow) : QVariant();

    QList<VTRLVolumePtr> listed = VTRLVolumeManager::volumeManager()->volumes();
    // Null entries are dropped before the filter is called, so it is not handed a null volume.
    if (m_filter)
        listed.removeIf([this](const VTRLVolumePtr& volume) { return !volume || !m_filter(volume); });
    QVariantList rows;
    for (const VTRLVolumePtr& volume : listed)
        rows << VTRLModelObject::variant(volume);
    const VTRLSortDescriptor byName(QStringLiteral("localizedFilename"), true,
                                    VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive);
    // Volumes with equal names keep the manager's order. The all-volumes row is added after the
    // sort and so stays at row 0.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const QVariant& a, const QVariant& b) { return byName.compareObjects(a, b) < 0; });
    if (m_showVolumesHeaderRow)
        rows.prepend(QVariant());
    m_volumes = rows;
    if (m_volumesTable)
        m_volumesTable->reloadData();

    if (!m_initialized) {
        // The all-volumes row counts too: one volume alone is selected, but with that row above it
        // the size is 2 and nothing is selected.
        if (m_volumes.size() == 1 && m_volumesTable) {
            m_volumesTable->selectRowIndexes({0}, false);
            tellDelegate();
        }
        m_initialized = true;
    } else if (hadSelection) {
        // The object is looked up again because its row may have moved: with A, B, C and B
        // selected, losing A moves B from row 1 to row 0. An empty result gives -1, and the
        // delegate is told instead.
        const qsizetype row = KeyValueCoding::indexesOfObjects(m_volumes, {selectedObject}).value(0, -1);
        if (row >= 0 && m_volumesTable)
            m_volumesTable->selectRowIndexes({int(row)}, false);
        else
            tellDelegate();
    }
}

void VTRLVolumesTableController::tellDelegate()
{
    if (m_delegate)
        m_delegate->volumesTableControllerSelectionDidChange(this);
}

// ---- The list ---------------------------------------------------------------------------------------

int VTRLVolumesTableController::numberOfRowsInTableView(VTRLTableView*)
{
    return int(m_volumes.size());
}

QVariant VTRLVolumesTableController::tableViewObjectValueForTableColumnRow(VTRLTableView*, VTRLTableColumn*,
                                                                           int row)
{
    // value() gives an invalid QVariant for a row out of range instead of asserting.
    return m_volumes.value(row);
}

std::optional<int> VTRLVolumesTableController::tableViewHeightOfRow(VTRLTableView*, int row)
{
    if (row >= 0 && row < m_volumes.size() && !m_volumes.at(row).isValid())
        return kHeaderRowHeight;
    return kVolumeRowHeight;
}

std::unique_ptr<VTRLTableCellView>
VTRLVolumesTableController::tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn*, int row)
{
    if (!table || row < 0 || row >= m_volumes.size())
        return nullptr;
    const QVariant object = m_volumes.at(row);
    if (!object.isValid()) {
        auto view = table->makeViewWithIdentifier(QLatin1String(kHeaderCellIdentifier));
        if (auto* header = dynamic_cast<VTRLVolumesHeaderTableCellView*>(view.get())) {
            // Label and icon are read as the cell is made; setting the label later does not by
            // itself rebuild the row.
            header->label()->textCell()->setStringValue(m_volumesHeaderRowLabel);
            const VTRLPaneDescriptionPtr description =
                m_paneDescriptionView ? m_paneDescriptionView->paneDescription() : nullptr;
            if (description)
                header->iconView()->setSvgData(SVGData::svgNamed(description->iconName()));
        }
        return view;
    }
    auto view = table->makeViewWithIdentifier(QLatin1String(kVolumeCellIdentifier));
    if (auto* cell = dynamic_cast<VTRLVolumeTableCellView*>(view.get()))
        cell->volumeSpaceView()->setVolume(volumeOf(object));
    return view;
}

void VTRLVolumesTableController::tableViewSelectionDidChange(VTRLTableView*)
{
    tellDelegate();
}
