#pragma once

#include "companions/prefpane/PreferencePaneInterface.h"
#include "core/daemon/ExcludedApplicationRows.h"
#include "platform/plist/Bundle.h"
#include "platform/proc/OperationQueue.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>

class QComboBox;
class QCompleter;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QWidget;
class VTRLAuthorizationLock;
class VTRLDaemonManager;

namespace platform {
class DistributedNotificationObserver;
} // namespace platform

// The logging service's preference pane: starts and stops the service, repairs or renews
// its database, chooses what happens when an application is moved to the Trash and lists
// the applications the service leaves out. Its texts and images come from its own bundle.
//
// The pane is alone in its host's process, so the process's one daemon client is its own.
// A lock guards the controls that change the service (start and stop, the database, the
// excluded list); the choice of what happens to a trashed application is the user's own
// setting and stays open. Main thread only.
class VTRLDaemonPreferencePane : public QObject, public VTRLPreferencePaneInterface
{
    Q_OBJECT
    Q_PROPERTY(bool unlocked READ unlocked NOTIFY unlockedChanged)

public:
    // What happens when an application is moved to the Trash, as the pop-up's item tags.
    enum TrashWindowBehaviour
    {
        DoNothing = 0,
        AskMeWhatToDo = 1,
        OpenVantrel = 2,
    };

    // Posted to every process when the pane is shown.
    static constexpr char kPaneDidStartNotification[] = "daemonPreferencePaneDidStart";
    // Posted by whoever changed what happens to a trashed application.
    static constexpr char kTrashWindowBehaviourDidChangeNotification[] = "TrashWindowBehaviourDidChange";
    // The trash watcher of earlier versions, started at login; choosing a behaviour
    // retires it.
    static constexpr char kTrashWatcherLoginItem[] = "com.orbecksoftware.VantrelTrashWatcher";

    // The pane of the bundle at the path (the pane bundle's folder).
    explicit VTRLDaemonPreferencePane(const QString& bundlePath);
    ~VTRLDaemonPreferencePane() override;

    const platform::Bundle& bundle() const { return m_bundle; }

    QWidget* mainView() override;
    // The first time: observes the behaviour's changes and the service's state, sets up
    // the lock, the pop-up and the list.
    void willSelect() override;
    // Tells every process that the pane is shown.
    void didSelect() override;
    void willUnselect() override;
    void didUnselect() override;

    // The lock is open: the guarded controls are enabled.
    bool unlocked() const;

    // The start and stop button: uninstalls a service that is installed and running,
    // installs (starts) it otherwise. Waits until done; the pane follows the service's
    // state as it changes.
    void toggleDaemonState();
    // Asks the service to clean or renew its database; nothing while it is not running.
    void cleanDatabase();
    void createNewDatabase();
    // Stores the behaviour of the pop-up's item at the index, tells every process and
    // retires the trash watcher's login item.
    void changeTrashWindowBehaviour(int index);
    // Selects the pop-up's item of the stored behaviour (do nothing when none is stored;
    // no item for a value no item has).
    void updateTrashWindowBehaviourPopUpButton();

    // ---- The excluded list (VTRLDaemonPreferencePane_Exclusions.cpp) --------------------
    // Every change tells every process (ExcludedApplicationRows'
    // kExcludedApplicationsDidChangeNotification), whether the service took it or not,
    // and the pane reads the list again when any process announces one.

    // Whether a selected entry's file exists, under this key; an invalid value for any
    // other key. The reveal button follows it.
    static constexpr char kAnySelectedApplicationExistsKey[] = "anySelectedApplicationExists";
    QVariant valueForUndefinedKey(const QString& key) const;

    // Reads the service's list on a worker and shows it; excludedApplicationsDidUpdate()
    // once it is shown. An unreachable service shows an empty list.
    void updateExcludedApplications();
    // The add button: pops up the menu of what may be added (application or process
    // name) below the button, and answers it (it deletes itself once closed).
    QMenu* addExcludedApplication();
    // Chooses applications and folders in an open panel on the pane's window and adds
    // every one chosen.
    void addApplicationPath();
    // Shows the sheet that asks for a process name, empty, its Add button disabled.
    void addProcessName();
    // The sheet's text changed: Add is enabled exactly when there is text, and the names
    // of the running processes that complete it are offered.
    void controlTextDidChange();
    // Closes the sheet and adds its text as it is (spaces too) unless empty.
    void confirmProcessNameSheet();
    void cancelProcessNameSheet();
    QDialog* processNameSheet() const { return m_processNameSheet; }
    // Removes the selected entries (their strings as the service stores them).
    void removeExcludedApplication();
    // Restores the service's own list.
    void resetExcludedApplications();
    // Shows the selected entries whose files exist in the file manager.
    void revealInFinder();
    // Files dragged onto the list: 1 (copy) when one of them may be excluded, else 0
    // (also while the lock is closed).
    int validateDrop(const QMimeData* data) const;
    // Adds those that may be excluded; false when none was.
    bool acceptDrop(const QMimeData* data);

signals:
    void unlockedChanged(bool unlocked);
    // The list read by updateExcludedApplications() is shown.
    void excludedApplicationsDidUpdate();

protected:
    // The list's drags and drops.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the view with its controls, laid out and titled from the bundle's string table.
    QWidget* buildView();
    QString text(const QString& key) const;
    // The service's state as image and button title.
    void daemonRunningDidChange();
    // The lock opened or closed.
    void authorizationViewDidAuthorize();
    void authorizationViewDidDeauthorize();
    void enableGuardedControls();
    // The excluded list's rows, sheet, drops and notice (made with the view; observed
    // from the first willSelect()).
    void buildExcludedApplicationsEditor();
    void observeExcludedApplications();
    void setExcludedApplications(const QList<ExcludedApplicationRows::Row>& rows);
    QList<ExcludedApplicationRows::Row> selectedRows() const;
    void selectionDidChange();
    QStringList excludablePaths(const QMimeData* data) const;
    // Reads the list again and tells every process that it changed.
    void excludedApplicationsDidChange();

    platform::Bundle m_bundle;
    VTRLDaemonManager* m_daemonManager = nullptr;
    bool m_initialized = false;
    std::unique_ptr<platform::DistributedNotificationObserver> m_trashWindowBehaviourObserver;
    QMetaObject::Connection m_runningConnection;
    QPointer<QWidget> m_view;
    // The controls, owned by the view.
    QLabel* m_daemonImageView = nullptr;
    QPushButton* m_toggleDaemonStateButton = nullptr;
    QPushButton* m_repairDatabaseButton = nullptr;
    QPushButton* m_createNewDatabaseButton = nullptr;
    QComboBox* m_trashWindowBehaviourPopUpButton = nullptr;
    QTreeWidget* m_excludedApplicationsTableView = nullptr;
    // The table's viewport, whose drops the pane filters: kept so the filter knows it by
    // address alone, also while the table is being destroyed (its viewport() then no
    // longer answers).
    QWidget* m_excludedApplicationsViewport = nullptr;
    QToolButton* m_addExcludedApplicationButton = nullptr;
    QToolButton* m_removeExcludedApplicationButton = nullptr;
    QPushButton* m_resetExcludedApplicationsButton = nullptr;
    QPushButton* m_revealInFinderButton = nullptr;
    VTRLAuthorizationLock* m_authorizationView = nullptr;
    // The rows shown; each item of the table holds its row's index.
    QList<ExcludedApplicationRows::Row> m_rows;
    // Reads the list, one read at a time, so that the last one asked is shown last (a queue of
    // ours, whose hand-over of each read the thread checker sees).
    platform::OperationQueue m_excludedApplicationsQueue;
    std::unique_ptr<platform::DistributedNotificationObserver> m_excludedApplicationsObserver;
    // The process-name sheet and its controls, owned by the view.
    QDialog* m_processNameSheet = nullptr;
    QLabel* m_processNameLabelTextField = nullptr;
    QLineEdit* m_processNameTextField = nullptr;
    QPushButton* m_addProcessNameButton = nullptr;
    QPushButton* m_cancelProcessNameInputSheetButton = nullptr;
    QCompleter* m_processNameCompleter = nullptr;
};
