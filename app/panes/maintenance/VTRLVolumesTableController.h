#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableViewDataSource.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/panes/maintenance/VTRLVolumesTable.h"
#include "app/shell/pane/VTRLPaneDescriptionView.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"

#include "core/volumes/VTRLVolume.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class VTRLBarView;
class VTRLVolumesTableControllerDelegate;

// The view the volume maintenance panes are made of: the pane's header, a one-column list
// of the mounted volumes that the pane's filter admits, sorted by name, each with its
// used-space disc, optionally below an all-volumes row, and a bar under the list for the
// pane's buttons. At most one row is selected.
//
// The list is built when the controller is made and again only when the filter or the
// all-volumes row is set: it does not follow later mounts by itself. Main thread only.
class VTRLVolumesTableController : public VTRLNibLoadingViewController,
                                   public VTRLTableViewDataSource,
                                   public VTRLTableViewDelegate
{
    Q_OBJECT

public:
    // Admits a volume to the list; an empty filter admits every volume.
    using Filter = std::function<bool(const VTRLVolumePtr& volume)>;

    static constexpr int kHeaderRowHeight = 38;
    static constexpr int kVolumeRowHeight = 48;
    static constexpr char kVolumeCellIdentifier[] = "volumeTableCellView";
    static constexpr char kHeaderCellIdentifier[] = "volumesHeaderTableCellView";

    explicit VTRLVolumesTableController(QObject* parent = nullptr);
    ~VTRLVolumesTableController() override;

    QString nibName() const override { return QStringLiteral("VolumesTable"); }

    VTRLVolumesTableControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(VTRLVolumesTableControllerDelegate* delegate) { m_delegate = delegate; }

    Filter filter() const { return m_filter; }
    // Keeps the filter and builds the list again. The first filter ever set counts as the
    // first list: when it admits exactly one row, that row is selected.
    void setFilter(Filter filter);

    bool showVolumesHeaderRow() const { return m_showVolumesHeaderRow; }
    // Shows or removes the all-volumes row at once (the list is built again).
    void setShowVolumesHeaderRow(bool show);
    QString volumesHeaderRowLabel() const { return m_volumesHeaderRowLabel; }
    void setVolumesHeaderRowLabel(const QString& label) { m_volumesHeaderRowLabel = label; }

    // The bar under the list, where the pane puts its button bar.
    VTRLBarView* scrollViewBar() const;
    VTRLPaneDescriptionView* paneDescriptionView() const { return m_paneDescriptionView; }
    VTRLVolumesTable* volumesTable() const { return m_volumesTable; }

    // The rows: the volumes, after an invalid QVariant for the all-volumes row when shown.
    QVariantList volumes() const { return m_volumes; }
    // None without a selected row; every listed volume when the all-volumes row is
    // selected; else the selected row's volume.
    QList<VTRLVolumePtr> selectedVolumes() const;

    // Builds the list again from the volume manager's volumes, keeping the selected volume
    // selected when it is still listed and telling the delegate when it is not.
    void updateVolumes();

    // ---- Data source and delegate of the list ---------------------------------------------
    int numberOfRowsInTableView(VTRLTableView* table) override;
    QVariant tableViewObjectValueForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column,
                                                   int row) override;
    std::optional<int> tableViewHeightOfRow(VTRLTableView* table, int row) override;
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    void tableViewSelectionDidChange(VTRLTableView* table) override;

protected:
    QWidget* buildView() override;

private:
    void tellDelegate();

    QPointer<VTRLVolumesTable> m_volumesTable;
    QPointer<VTRLBarHostingScrollView> m_scrollView;
    QPointer<VTRLPaneDescriptionView> m_paneDescriptionView;
    QVariantList m_volumes;
    Filter m_filter;
    VTRLVolumesTableControllerDelegate* m_delegate = nullptr;
    bool m_initialized = false;
    bool m_filterSet = false;
    bool m_showVolumesHeaderRow = false;
    QString m_volumesHeaderRowLabel;
};
