#pragma once

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"

#include <QPointer>
#include <QUrl>

#include <atomic>
#include <memory>

namespace platform {
class Operation;
}
class VTRLPaneDescriptionView;

// The archive converter: lists the archives of removed items (vxa files and old disk
// images) found in the archive folder and by the metadata query anywhere in its default
// scope, and restores a chosen one into a folder the user picks. An archive handed to the
// pane from outside (dropped, opened on the application) is restored at once.
//
// The searches and the conversions run on the search manager's serial input-output queue,
// one after the other; every change to the list and the views happens on the main thread,
// and every step back there holds the pane by QPointer. Main thread only.
class VTRLArchiveConverterPaneController : public VTRLNibLoadingViewController,
                                           public VTRLPaneController,
                                           public VTRLTableViewDelegate
{
    Q_OBJECT

public:
    // The configuration file that may name the archive folder (a path, "~" allowed).
    static constexpr char kArchiveManagerConfigurationName[] = "ArchiveManager";
    static constexpr char kConvertCountKey[] = "archiveConverterConvertCount";
    static constexpr char kArchiveQuery[] = "kMDItemFSName == '*.vxa'c";
    static constexpr char kArchiveExtension[] = "vxa";
    static constexpr int kRowHeight = 40;

    VTRLArchiveConverterPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    // Opened on an archive (a file URL, or a list of them: the first), which is converted
    // before the list is searched.
    VTRLArchiveConverterPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description,
                                       const QVariant& item);
    ~VTRLArchiveConverterPaneController() override;

    QString nibName() const override { return QStringLiteral("ArchiveConverterPane"); }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    QObject* asObject() override { return this; }

    // Converts the archive at once.
    bool respondsToUpdateItem() const override { return true; }
    void updateItem(const QVariant& item) override;
    // Ends a search that has not finished; nothing of it reaches the pane afterwards.
    void willBeClosed() override;

    // The archive folder: the path of the "ArchiveManager" configuration file (a leading
    // "~" expanded), else the Documents folder followed by the localized folder name.
    static QUrl archiveDirectory();

    // Lists the archive unless an archive of that URL is listed; removes the no-results
    // placeholder.
    void addArchive(const QUrl& url);
    // Searches the archive folder and the metadata query on the input-output queue;
    // operationRunning from the start until the search's last main-thread step.
    void searchArchives();
    // Shows the no-results placeholder over the list when the list is empty.
    void showNoResultsPlaceholderViewIfNeeded();
    void hideNoResultsPlaceholderView();

    // Asks for a folder and restores the archive there under a progress dialog; the
    // restored folder is revealed, a failure is told in a notice.
    void convert(const QUrl& archiveURL);
    // The Extract button: counts, then converts the first selected archive.
    void extract();
    // The Reload button: empties the list and searches again.
    void reload();

    bool operationRunning() const { return m_operationRunning; }
    // "operationRunning" as a boolean; an invalid QVariant for other keys.
    QVariant valueForUndefinedKey(const QString& key) const override;

    // What a conversion did: the folder it restored into and whether the restore worked.
    struct Conversion
    {
        QUrl target;
        bool restored = false;
    };
    // The conversion itself (any thread): restores the archive into a new folder inside
    // `folder` named after the archive without its extension (" 2", " 3"… appended while
    // the name is taken). A vxa archive is restored when it loaded at least one entry and
    // the folder holds items afterwards; anything else is taken for an old disk image,
    // restored when it attached and its items were copied out. A folder left empty by a
    // failed restore is removed; what a restore wrote stays.
    static Conversion convertArchive(const QUrl& archiveURL, const QUrl& folder);
    // The first free place: `folder`/`name`, then `name 2`, `name 3`….
    static QUrl freeTargetURL(const QUrl& folder, const QString& name);

    // Each archive's row: its icon and name.
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;

    // The outlets.
    VTRLArrayController* archivesController() const { return m_archivesController; }
    VTRLTableView* archivesTable() const { return m_archivesTable; }
    VTRLBarHostingScrollView* scrollView() const { return m_scrollView; }
    VTRLButtonBar* buttonBar() const { return m_buttonBar; }
    VTRLButtonBarButton* reloadButton() const { return m_reloadButton; }
    VTRLButtonBarButton* extractButton() const { return m_extractButton; }
    VTRLPanePlaceholderView* placeholderView() const { return m_placeholderView.get(); }

protected:
    QWidget* buildView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOperationRunning(bool running);
    // Shows the failure notice for the archive.
    static void showConversionFailure(const QUrl& archiveURL);

    VTRLPaneDescriptionPtr m_paneDescription;
    QPointer<VTRLPaneDescriptionView> m_descriptionView;
    QPointer<VTRLArrayController> m_archivesController;
    QPointer<VTRLBarHostingScrollView> m_scrollView;
    QPointer<VTRLTableView> m_archivesTable;
    QPointer<VTRLButtonBar> m_buttonBar;
    QPointer<VTRLButtonBarButton> m_reloadButton;
    QPointer<VTRLButtonBarButton> m_extractButton;
    // Kept while it is away from the view.
    std::unique_ptr<VTRLPanePlaceholderView> m_placeholderView;
    bool m_operationRunning = false;
    // The running search's cancel flag and operation.
    std::shared_ptr<std::atomic<bool>> m_searchCancelled;
    std::weak_ptr<platform::Operation> m_searchOperation;
};
