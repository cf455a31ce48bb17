#pragma once

#include "companions/prefpane/PreferencePaneInterface.h"
#include "platform/plist/Bundle.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <memory>

class QComboBox;
class QLabel;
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

signals:
    void unlockedChanged(bool unlocked);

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
    // The excluded list (filled by the list's editor; empty until then).
    void updateExcludedApplications();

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
    QToolButton* m_addExcludedApplicationButton = nullptr;
    QToolButton* m_removeExcludedApplicationButton = nullptr;
    QPushButton* m_resetExcludedApplicationsButton = nullptr;
    QPushButton* m_revealInFinderButton = nullptr;
    VTRLAuthorizationLock* m_authorizationView = nullptr;
};
