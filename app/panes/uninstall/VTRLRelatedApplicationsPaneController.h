#pragma once

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/kit/views/VTRLLocationViewDelegate.h"
#include "app/kit/views/VTRLQuickLookPreviewDataSource.h"
#include "app/kit/views/VTRLQuickLookPreviewItem.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"
#include "core/search/VTRLRelatedApplicationsSearchController.h"

#include <QList>
#include <QPointer>
#include <QUrl>

#include <memory>

class VTRLArrayControllerModel;
class VTRLLoadingIndicator;
class VTRLLocationView;
class VTRLPanePlaceholderView;
class VTRLPaneWelcomeView;
class VTRLTableView;

// The Related applications pane: which applications a chosen (dropped, opened) file or
// folder belongs to, each with its rating gauge and a button that inspects it in the
// Applications pane. It asks for the community-service consent first when that is due.
// Given several files at once, it searches each in turn off the main thread, says how many
// are done, and lists every application once, with the highest rating it got. Main thread
// only.
class VTRLRelatedApplicationsPaneController : public VTRLNibLoadingViewController,
                                              public VTRLPaneController,
                                              public VTRLTableViewDelegate,
                                              public VTRLLocationViewDelegate,
                                              public VTRLQuickLookPreviewDataSource
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 41;
    static constexpr QSize kImageSize{256, 256};

    VTRLRelatedApplicationsPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    // Opened on a file URL or a set of them (a sorted list), searched at once.
    VTRLRelatedApplicationsPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description,
                                          const QVariant& item);
    ~VTRLRelatedApplicationsPaneController() override;

    QString nibName() const override { return QStringLiteral("RelatedApplicationsPane"); }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    QObject* asObject() override { return this; }
    // Cancels the search.
    void willBeClosed() override;
    bool respondsToUpdateItem() const override { return true; }
    // Another item while open: the search under way is cancelled, the list emptied, and the
    // new item searched.
    void updateItem(const QVariant& item) override;

    // ---- Views --------------------------------------------------------------------------
    VTRLPaneWelcomeView* startContainer() const { return m_startContainer.get(); }
    QWidget* relatedAppsContainer() const { return m_relatedAppsContainer.get(); }
    VTRLLocationView* fileInfoView() const { return m_fileInfoView; }
    VTRLTableView* relatedAppTableView() const { return m_relatedAppTableView; }
    VTRLArrayController* relatedAppsController() const { return m_relatedAppsController; }
    // Null while none is shown.
    VTRLLoadingIndicator* loadingIndicator() const { return m_loadingIndicator.get(); }
    VTRLPanePlaceholderView* placeholderView() const { return m_placeholderView.get(); }

    void showStartContainer();
    void showRelatedAppsContainer();
    void showNoResultsPlaceholderViewIfNeeded();
    void hideNoResultsPlaceholderView();
    void showLoadingAndProgressIndicator();
    void hideLoadingIndicator();
    void hideProgressIndicator();

    // ---- Actions ------------------------------------------------------------------------
    // Chooses a file or folder and searches it.
    void select();
    // Opens the application in the Applications pane.
    void inspect(const QVariant& application);
    // Shows the application in the file manager.
    void reveal(const QVariant& application);
    void locationViewSelectFile(VTRLLocationView* view) override;

    // ---- Table --------------------------------------------------------------------------
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    std::optional<int> tableViewHeightOfRow(VTRLTableView* table, int row) override;
    bool tableViewShouldSelectRow(VTRLTableView* table, int row) override;
    bool tableViewShouldOpenMenuForRow(VTRLTableView* table, int row) override;
    QMenu* tableViewMenuForRow(VTRLTableView* table, int row) override;

    // ---- Preview of the selected rows (rows are never selected) --------------------------
    int numberOfQuickLookItemsInTableView(VTRLTableViewBase* table) override;
    std::shared_ptr<VTRLQuickLookPreviewItem> tableViewQuickLookPreviewItemAtIndex(VTRLTableViewBase* table,
                                                                                   int index) override;
    QRect tableViewScreenRectForPreviewItem(VTRLTableViewBase* table,
                                            const std::shared_ptr<VTRLQuickLookPreviewItem>& item) override;

    // The files an item names: a file URL, or the members of a set of them.
    static QList<QUrl> urlsOfItem(const QVariant& item);
    // Every application once, by its path, with the highest rating it got.
    static QList<VTRLRelatedApplicationsSearchController::RelatedApplicationPtr>
    mergedApplications(const QList<VTRLRelatedApplicationsSearchController::RelatedApplicationSet>& answers);

protected:
    QWidget* buildView() override;

private:
    struct SearchStep;

    void build(const QVariant& item);
    // Cancels the reverse search; the step under way ends without a word.
    void cancelSearch();
    // Asks for the consent first when that is due, then searches.
    void searchStep(const QList<QUrl>& urls, bool building);
    void runSearch(const QList<QUrl>& urls, bool building);
    // The loading indicator says how many of several files were searched.
    void showSearchProgress(qsizetype done, qsizetype total);
    void searchDidFinish(const std::shared_ptr<SearchStep>& step);
    // The chosen file, or nothing when the panel was cancelled.
    static std::optional<QUrl> chooseFile();
    void makeOnlySubview(QWidget* shown, QWidget* hidden);
    void count(const QString& suffix) const;

    VTRLPaneDescriptionPtr m_paneDescription;
    QPointer<VTRLRelatedApplicationsSearchController> m_search;
    // Owned by the pane; in the view only while shown.
    std::unique_ptr<VTRLPaneWelcomeView> m_startContainer;
    std::unique_ptr<QWidget> m_relatedAppsContainer;
    std::unique_ptr<VTRLLoadingIndicator> m_loadingIndicator;
    std::unique_ptr<VTRLPanePlaceholderView> m_placeholderView;
    // Children of the results view.
    VTRLLocationView* m_fileInfoView = nullptr;
    VTRLTableView* m_relatedAppTableView = nullptr;
    // Children of the pane.
    VTRLArrayController* m_relatedAppsController = nullptr;
    VTRLArrayControllerModel* m_model = nullptr;
    // Counts the search steps begun: the answers of a step that another replaced are dropped.
    quint64 m_stepGeneration = 0;
};
