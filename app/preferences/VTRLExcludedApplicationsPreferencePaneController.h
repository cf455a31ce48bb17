#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/preferences/VTRLExclusionTabController.h"
#include "platform/proc/OperationQueue.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace platform {
class DistributedNotificationObserver;
}
class VTRLArrayController;
class VTRLTableColumn;

// The exclusions pane's tab of excluded applications: the applications (by path) and
// processes (by name) whose file activity the logging daemon does not record. The list
// lives in the daemon; the tab asks for it and changes it through the daemon manager, and
// announces each change it makes with the distributed "ExcludedApplicationsDidChange",
// which the logging service's own pane posts and observes as well. Each row keeps the
// daemon's own string, which a removal sends back unchanged; a process name has no file
// and is never revealed. Main thread only.
class VTRLExcludedApplicationsPreferencePaneController : public VTRLExclusionTabController,
                                                         public VTRLTableViewDelegate
{
    Q_OBJECT

public:
    static constexpr char kExcludedApplicationsDidChangeNotification[] = "ExcludedApplicationsDidChange";
    static constexpr char kAnySelectedApplicationExistsKey[] = "anySelectedApplicationExists";
    static constexpr char kIsDaemonRunningKey[] = "isDaemonRunning";
    // The row's keys beyond the folders' ("url", "localizedURL", "icon", "localizedFilename"):
    // the daemon's string.
    static constexpr char kEntryKey[] = "entry";

    explicit VTRLExcludedApplicationsPreferencePaneController(QObject* parent = nullptr);
    ~VTRLExcludedApplicationsPreferencePaneController() override;

    QWidget* view() const override { return m_view; }
    // Follows the daemon's start and stop and the changes posted by anyone, then asks for
    // the list. A second update while shown adds no second observer.
    void update() override;
    // Stops following and empties the list.
    void willbeRemoved() override;
    // Asks the daemon for its list on a pool thread and shows the rows on the main thread;
    // with no daemon connected the list is empty.
    void updateExcludedApplications();

    // "anySelectedApplicationExists": a selected row's file exists; "isDaemonRunning": the
    // manager's running; other keys: invalid.
    QVariant valueForUndefinedKey(const QString& key) const override;

    // What the daemon may be given: an application that is not a mobile one, or a folder
    // that is not a package.
    static bool isExcludableURL(const QUrl& url);
    Qt::DropAction tableViewValidateDrop(VTRLTableView* table, const QList<QUrl>& urls, int row,
                                         DropOperation operation) override;
    bool tableViewAcceptDrop(VTRLTableView* table, const QList<QUrl>& urls, int row,
                             DropOperation operation) override;
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    // The chooser's filter: excludable and not listed.
    bool panelShouldEnableURL(const QUrl& url) const;
    // The names of the running processes that start with the text (case aside), each once,
    // sorted as people read them.
    static QStringList completionsForPartialName(const QString& text);

    // The add button: a menu of the two roads below, at the button.
    void addExcludedApplication();
    // The chooser as a sheet on the view's window; the chosen paths go to the daemon.
    void addApplicationPath();
    // The process-name sheet, empty, its Add button disabled.
    void addProcessName();
    void cancelProcessNameSheet();
    // Ends the sheet; a text that is not empty goes to the daemon exactly as typed.
    void confirmProcessNameSheet();
    // Each selected row's string goes to the daemon's removal; then the list is asked for
    // again and the change announced, also with nothing selected.
    void removeExcludedApplication();
    // The daemon's default list back.
    void resetExcludedApplications();
    // Shows each selected application that exists in the file manager.
    void revealInFileManager();

    // The daemon's strings of the rows shown.
    QStringList listedEntries() const;

    // The outlets.
    VTRLArrayController* excludedApplicationsController() const { return m_excludedApplicationsController; }
    VTRLTableView* excludedApplicationsTableView() const { return m_excludedApplicationsTableView; }
    VTRLTableColumn* applicationTableColumn() const { return m_applicationTableColumn; }
    QWidget* container() const { return m_container; }
    QLabel* labelTextField() const { return m_labelTextField; }
    QPushButton* addExcludedApplicationButton() const { return m_addExcludedApplicationButton; }
    QPushButton* removeExcludedApplicationButton() const { return m_removeExcludedApplicationButton; }
    QPushButton* resetExcludedApplicationsButton() const { return m_resetExcludedApplicationsButton; }
    QPushButton* revealExcludedApplicationsButton() const { return m_revealExcludedApplicationsButton; }
    QMenu* addMenu() const { return m_addMenu; }
    QDialog* processNameSheet() const { return m_processNameSheet; }
    QLineEdit* processNameTextField() const { return m_processNameTextField; }
    QPushButton* addProcessNameButton() const { return m_addProcessNameButton; }
    QPushButton* cancelProcessNameSheetButton() const { return m_cancelProcessNameSheetButton; }
    QLabel* processNameSheetLabel() const { return m_processNameSheetLabel; }

signals:
    // The rows of a query were shown (tests wait for it).
    void excludedApplicationsUpdated();

private:
    void buildView();
    void buildProcessNameSheet();
    void runningChanged();
    void selectionDidChange();
    void setRows(const QVariantList& rows);
    // Asks for the list again and announces the change.
    void didChangeExcludedApplications();

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_container;
    QPointer<QLabel> m_labelTextField;
    QPointer<VTRLTableView> m_excludedApplicationsTableView;
    VTRLTableColumn* m_applicationTableColumn = nullptr;
    QPointer<QPushButton> m_addExcludedApplicationButton;
    QPointer<QPushButton> m_removeExcludedApplicationButton;
    QPointer<QPushButton> m_resetExcludedApplicationsButton;
    QPointer<QPushButton> m_revealExcludedApplicationsButton;
    QPointer<QMenu> m_addMenu;
    QPointer<QDialog> m_processNameSheet;
    QPointer<QLineEdit> m_processNameTextField;
    QPointer<QPushButton> m_addProcessNameButton;
    QPointer<QPushButton> m_cancelProcessNameSheetButton;
    QPointer<QLabel> m_processNameSheetLabel;
    VTRLArrayController* m_excludedApplicationsController = nullptr;
    QMetaObject::Connection m_runningConnection;
    std::unique_ptr<platform::DistributedNotificationObserver> m_changeObserver;
    // The daemon's list is asked for here, one query at a time, in the order asked (a queue of
    // ours, whose hand-over of each query the thread checker sees).
    platform::OperationQueue m_queries;
};
