#pragma once

#include "app/panes/diskspace/VTRLDiskUsagePathView.h"
#include "app/panes/diskspace/VTRLDiskUsageViewControllerDelegate.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"

#include "platform/bus/NotificationCenter.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <utility>

class QWidget;
class VTRLDirectorySelectionView;
class VTRLDiskUsageViewController;
class VTRLSplitView;

// The disk usage pane: the map of the folders the pane was opened on (a folder URL or a set
// of them), or of those the user chooses in the directory selection, with its legend in a
// column to the right and the path bar below. Each scan is counted in the usage statistics
// ("<identifier>SearchCount"). The map's requests come here: show an item in the file
// manager, open an item in the pane that suits it (the mount controller routes it), choose
// other folders.
//
// After each scan the legend column takes the width the legend needs and keeps it when the
// pane is resized; the map column takes the rest less the one-pixel divider, which cannot
// be dragged. Main thread only; the selection's handler holds the pane by QPointer.
class VTRLDiskUsagePaneController : public VTRLNibLoadingViewController,
                                    public VTRLPaneController,
                                    public VTRLDiskUsageViewControllerDelegate
{
    Q_OBJECT

public:
    static constexpr char kSelectionAutosaveName[] = "DiskUsage";
    static constexpr int kPathBarHeight = 22;

    VTRLDiskUsagePaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    VTRLDiskUsagePaneController(QWidget* container, const VTRLPaneDescriptionPtr& description,
                                const QVariant& item);
    ~VTRLDiskUsagePaneController() override;

    // ---- VTRLPaneController
    QString nibName() const override { return QStringLiteral("DiskUsagePane"); }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    QObject* asObject() override { return this; }
    bool respondsToUpdateItem() const override { return true; }
    // Closes a selection that shows, stops the scan and scans the item's folders.
    void updateItem(const QVariant& item) override;
    // Stops observing the scans' ends and cancels the scan.
    void willBeClosed() override;

    // The user's Desktop, Documents, Downloads, Movies, Music and Pictures folders that exist
    // as folders: the folders the other folder searches offer too.
    static QList<QUrl> defaultSearchDirectories();
    // The folders of an item: a URL or a list of URLs.
    static QList<QUrl> directoriesOfItem(const QVariant& item);
    // The map's and the legend's column widths in a split of that width: the legend the
    // caption width (whole pixels, rounded up, at most the split less the divider), the map
    // the rest less the divider.
    static std::pair<int, int> columnWidths(int splitWidth, double captionViewWidth);

    // ---- Outlets
    QWidget* viewContainer() const { return m_viewContainer; }
    QWidget* captionViewContainer() const { return m_captionViewContainer; }
    QWidget* pathContainer() const { return m_pathContainer; }
    VTRLSplitView* splitView() const { return m_splitView; }
    VTRLDiskUsageViewController* diskUsageViewController() const { return m_diskUsageViewController.get(); }
    VTRLDiskUsagePathView* pathView() const { return m_pathView; }
    double captionViewWidth() const { return m_captionViewWidth; }
    // Null while none is shown.
    VTRLDirectorySelectionView* directorySelectionView() const { return m_directorySelectionView; }

    // ---- The view controller's requests
    void diskUsageViewControllerRevealURLInFinder(VTRLDiskUsageViewController* controller,
                                                  const QUrl& url) override;
    void diskUsageViewControllerMountURL(VTRLDiskUsageViewController* controller, const QUrl& url) override;
    void diskUsageViewControllerSelectDirectories(VTRLDiskUsageViewController* controller) override;

    // A scan ended: the legend column takes the legend's width.
    void diskUsageViewDidUpdate();

protected:
    QWidget* buildView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scanDirectories(const QList<QUrl>& directories);
    void showDirectorySelection();
    void countSearch();
    void layoutPaneView();

    VTRLPaneDescriptionPtr m_paneDescription;
    QWidget* m_viewContainer = nullptr;
    QWidget* m_captionViewContainer = nullptr;
    QWidget* m_pathContainer = nullptr;
    VTRLSplitView* m_splitView = nullptr;
    std::unique_ptr<VTRLDiskUsageViewController> m_diskUsageViewController;
    QPointer<VTRLDiskUsagePathView> m_pathView;
    double m_captionViewWidth = 0;
    QPointer<VTRLDirectorySelectionView> m_directorySelectionView;
    platform::NotificationObservation m_didUpdateObservation;
};
