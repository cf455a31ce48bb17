#pragma once

#include "app/panes/diskspace/VTRLDiskUsageCaptionView.h"
#include "app/panes/diskspace/VTRLDiskUsageNodeDrawingOptions.h"
#include "app/panes/diskspace/VTRLDiskUsagePathView.h"
#include "app/panes/diskspace/VTRLDiskUsageScannerDelegate.h"
#include "app/panes/diskspace/VTRLDiskUsageView.h"
#include "app/panes/diskspace/VTRLDiskUsageViewDelegate.h"
#include "app/shell/window/VTRLViewController.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

class QAction;
class QWidget;
class VTRLDiskUsageScanner;
class VTRLDiskUsageViewControllerDelegate;
class VTRLLoadingIndicator;
struct VTRLDiskUsageNode;

// Runs the disk-usage map: owns the drawing options (shared by pointer with the map, the
// legend and every node), the scanner, the map view and the legend. Each scan of
// setRootDirectories() is one operation on the searches' serial input-output queue; while it
// waits and runs, the map shows a loading indicator and the progress texts (refreshed every
// 0.25 s), and the finished tree is installed on the main thread. Every scan completion,
// installed or thrown away, posts kDidUpdateNotification on the local notification centre
// with no sender.
//
// Each scan carries a generation: a completion installs its tree only while it is still the
// current scan and was not cancelled. cancel() also cancels a scan still queued behind other
// work, so that it never walks, and waits for a running one in a loop that keeps serving the
// main thread's events (other than user input), so a walk held up by a slow file system does
// not freeze the window.
//
// Option changes act at once, or are gathered between beginUpdate() and endUpdate(); a
// change that affects values or layout lays the tree out again and redraws the map at once.
//
// The map's context menu and double click become calls of the delegate; without a
// delegate the map has neither. Main thread only; what a scan hands back holds the
// controller by QPointer.
class VTRLDiskUsageViewController : public QObject,
                                    public VTRLViewController,
                                    public VTRLDiskUsageScannerDelegate,
                                    public VTRLDiskUsageViewDelegate
{
    Q_OBJECT

public:
    static constexpr char kDidUpdateNotification[] = "DiskUsageViewDidUpdate";
    static constexpr std::chrono::milliseconds kProgressStringsUpdateInterval{250};

    // The options with the defaults and the scanner; no views (initWithContainer makes them).
    VTRLDiskUsageViewController();
    // Makes the legend and the map view, and puts the map into the container.
    explicit VTRLDiskUsageViewController(QWidget* container);
    // Cancels the scan (waiting for it when it runs), then frees the views and the tree.
    ~VTRLDiskUsageViewController() override;
    VTRLDiskUsageViewController(const VTRLDiskUsageViewController&) = delete;
    VTRLDiskUsageViewController& operator=(const VTRLDiskUsageViewController&) = delete;

    void initWithContainer(QWidget* container);

    // ---- VTRLViewController: the map view
    QWidget* view() const override;
    void addViewToContainer(QWidget* container) override;
    void removeViewFromContainer() override;

    // ---- Scanning
    // Starts a scan of the folders: the old tree leaves the map and the legend and is freed,
    // the progress timer starts, and (unless the list is empty) the indicator shows and the
    // scan is queued.
    void setRootDirectories(const QList<QUrl>& directories);
    QList<QUrl> rootDirectories() const { return m_rootDirectories; }
    // The tree shown; none while a scan runs or after cancel().
    VTRLDiskUsageNode* rootNode() const { return m_rootNode.get(); }
    // Stops the scan (a queued one never runs; a running one is waited for), empties the map
    // and the legend, frees the tree, stops the timer and closes the map's tooltip.
    void cancel();

    // ---- Options
    void beginUpdate();
    void endUpdate();
    qint32 nodeColorizationMode() const { return m_options.colorizationMode; }
    void setNodeColorizationMode(qint32 mode);
    qint32 nodesSegmentationMode() const { return m_options.segmentationMode; }
    void setNodesSegmentationMode(qint32 mode);
    float lengthScale() const { return m_options.lengthScale; }
    void setLengthScale(float scale);
    float widthScale() const { return m_options.widthScale; }
    void setWidthScale(float scale);
    bool drawNodeBorder() const { return m_options.drawBorder; }
    void setDrawNodeBorder(bool draw);
    float nodeBorderWidth() const { return m_options.borderWidth; }
    void setNodeBorderWidth(float width);
    bool drawTitle() const { return m_options.drawTitle; }
    void setDrawTitle(bool draw);
    bool drawShadedGradients() const { return m_options.drawShadedGradients; }
    void setDrawShadedGradients(bool draw);
    // Stored only.
    bool drawNodeGradient() const { return m_drawNodeGradient; }
    void setDrawNodeGradient(bool draw) { m_drawNodeGradient = draw; }
    float zoomScale() const { return m_zoomScale; }
    void setZoomScale(float scale) { m_zoomScale = scale; }
    // The record itself, shared with the map, the legend and the nodes.
    VTRLDiskUsageNodeDrawingOptions* options() { return &m_options; }
    // How often the tree's values were computed again for an option change (tests).
    int treeUpdateCount() const { return m_treeUpdateCount; }

    // ---- Views
    VTRLDiskUsageView* diskUsageView() const { return m_diskUsageView; }
    VTRLDiskUsageCaptionView* diskUsageCaptionView() const { return m_diskUsageCaptionView; }
    VTRLDiskUsagePathView* pathView() const;
    void setPathView(VTRLDiskUsagePathView* pathView);
    // Null while none is shown.
    VTRLLoadingIndicator* loadingIndicator() const { return m_loadingIndicator.get(); }
    QTimer* progressStringsUpdateTimer() { return &m_progressStringsUpdateTimer; }
    VTRLDiskUsageScanner* scanner() const { return m_scanner.get(); }

    // ---- Delegate, menu and actions
    // Not owned; it must outlive the controller or be reset first.
    VTRLDiskUsageViewControllerDelegate* delegate() const { return m_delegate; }
    // With a delegate the map gets the menu, this controller as target and inspect() as
    // double action; without one, none of them.
    void setDelegate(VTRLDiskUsageViewControllerDelegate* delegate);
    // One item, "show in the file manager", enabled as validateMenuItem() says each time the
    // menu is about to show. Owned by the controller.
    QMenu* diskUsageViewMenu() const { return m_menu; }
    QAction* revealMenuItem() const { return m_revealMenuItem; }
    // False without a highlighted node; for the reveal item, whether the highlighted node's
    // item exists; true for any other item.
    bool validateMenuItem(const QAction* item) const;
    // With a highlighted node: the delegate shows its item in the file manager / opens it.
    void reveal();
    void inspect();

    void showLoadingIndicator();
    void hideLoadingIndicator();
    // The timer's work: the map gets the counts and the names last reported.
    void updateProgressStrings();
    // The map's and the legend's clean-up; the timer stops.
    void clean();

    // ---- VTRLDiskUsageScannerDelegate
    void diskUsageScannerDirectoryScanCountFileScanCount(VTRLDiskUsageScanner* scanner,
                                                         quint64 directoryScanCount,
                                                         quint64 fileScanCount) override;
    void diskUsageScannerDidStartScanOfDirectoryAtURL(VTRLDiskUsageScanner* scanner,
                                                      const QUrl& url) override;
    void diskUsageScannerDidStartScanOfFileAtURL(VTRLDiskUsageScanner* scanner, const QUrl& url) override;
    // ---- VTRLDiskUsageViewDelegate
    void diskUsageViewSelectDirectories(VTRLDiskUsageView* view) override;

private:
    struct ScanJob;

    // The scan's result is back on the main thread.
    void scanDidEnd(const std::shared_ptr<ScanJob>& job);
    // Cancels the scans not yet ended (a queued one never walks) and waits for a walk that
    // runs.
    void stopScan();
    // The tree's values again (colours, totals) and the map drawn again.
    void updateTree();
    // The tree laid out again and the map drawn again.
    void layoutMap();
    void updateCaptionView();

    VTRLDiskUsageNodeDrawingOptions m_options;
    QList<QUrl> m_rootDirectories;
    std::unique_ptr<VTRLDiskUsageNode> m_rootNode;
    QPointer<VTRLDiskUsageView> m_diskUsageView;
    QPointer<VTRLDiskUsageCaptionView> m_diskUsageCaptionView;

    bool m_update = false;
    bool m_rootNodeNeedsUpdate = false;
    bool m_diskUsageViewNeedsLayout = false;
    bool m_captionViewNeedsUpdate = false;
    int m_treeUpdateCount = 0;

    VTRLDiskUsageViewControllerDelegate* m_delegate = nullptr;
    QTimer m_progressStringsUpdateTimer;
    quint64 m_fileScanCount = 0;
    quint64 m_directoryScanCount = 0;
    QUrl m_directory;
    QUrl m_file;
    std::unique_ptr<VTRLDiskUsageScanner> m_scanner;
    bool m_cancel = false;
    std::unique_ptr<VTRLLoadingIndicator> m_loadingIndicator;
    bool m_drawNodeGradient = false;
    float m_zoomScale = 0;

    QPointer<QMenu> m_menu;
    QAction* m_revealMenuItem = nullptr;

    // The current scan's number, and every scan not yet ended (what each shares with the
    // queue).
    quint64 m_generation = 0;
    std::vector<std::shared_ptr<ScanJob>> m_scanJobs;
};
