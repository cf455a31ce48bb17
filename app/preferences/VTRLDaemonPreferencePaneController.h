#pragma once

#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/preferences/DaemonPaneLayout.h"
#include "app/preferences/OBPreferencePane.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QList>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace platform {
class DistributedNotificationObserver;
} // namespace platform

// The logging service's pane of the preferences window: switches the service on and off,
// asks the daemon to repair its database or to start a new one, sets what happens when an
// application goes to the Trash ("TrashWindowBehaviour" of the service's preference store,
// which the service's own pane sets too: each side tells the other with
// "TrashWindowBehaviourDidChange") and installs the service's own pane. Its observers are
// registered when its view is built and live as long as the pane.
class VTRLDaemonPreferencePaneController : public OBPreferencePane
{
    Q_OBJECT

public:
    static constexpr char kIsDaemonRunningKey[] = "isDaemonRunning";
    static constexpr char kTrashWindowBehaviourDidChangeNotification[] = "TrashWindowBehaviourDidChange";
    static constexpr char kDaemonPreferencePaneDidStartNotification[] = "daemonPreferencePaneDidStart";
    static constexpr char kPaneBundleIdentifier[] = "com.orbecksoftware.VantrelDaemon.PreferencePane";
    static constexpr char kPaneBundleName[] = "Vantrel Logging Service.prefPane";
    // The trash behaviours: the tags of the pop-up's items.
    static constexpr int kDoNothing = 0;
    static constexpr int kAskMeWhatToDo = 1;
    static constexpr int kOpenVantrel = 2;

    explicit VTRLDaemonPreferencePaneController(QObject* parent = nullptr);
    ~VTRLDaemonPreferencePaneController() override;

    // "isDaemonRunning": whether the daemon manager finds the daemon running; nothing for
    // any other key.
    QVariant valueForUndefinedKey(const QString& key) const override;

    // The trash behaviour as stored, then the install button.
    void update() override;
    // Every item whose tag is the stored behaviour (0 when none is stored) is on, the
    // others off; the pop-up selects that item, or none.
    void updateTrashWindowBehaviourPopUpButton();
    // Enabled exactly when no preference-panes folder holds the service's own pane.
    void updateInstallPreferencePaneButton();

    // The actions.
    void toggleDaemonState();
    void createNewDatabase();
    void cleanDatabase();
    void changeTrashWindowBehaviour();
    void installPrefPane();

    // The shipped pane that installPrefPane() opens: in the daemon application beside the
    // main application's executable.
    static QString shippedPaneBundlePath();

    // The outlets.
    VTRLTextField* toggleDaemonStateLabel() const { return m_toggleDaemonStateLabel; }
    VTRLTextField* daemonLabel() const { return m_daemonLabel; }
    VTRLButton* toggleDaemonStateButton() const { return m_toggleDaemonStateButton; }
    VTRLTextField* repairDatabaseLabel() const { return m_repairDatabaseLabel; }
    QPushButton* repairDatabaseButton() const { return m_repairDatabaseButton; }
    VTRLTextField* createNewDatabaseLabel() const { return m_createNewDatabaseLabel; }
    QPushButton* createNewDatabaseButton() const { return m_createNewDatabaseButton; }
    VTRLTextField* trashWindowBehaviourLabel() const { return m_trashWindowBehaviourLabel; }
    QComboBox* trashWindowBehaviourPopUpButton() const { return m_trashWindowBehaviourPopUpButton; }
    QAction* doNothinMenuItem() const { return m_doNothinMenuItem; }
    QAction* askMeWhatToDoMenuItem() const { return m_askMeWhatToDoMenuItem; }
    QAction* openVantrelMenuItem() const { return m_openVantrelMenuItem; }
    VTRLTextField* installPrefPaneLabel() const { return m_installPrefPaneLabel; }
    QPushButton* installPrefPaneButton() const { return m_installPrefPaneButton; }
    QGroupBox* deletionSupportBox() const { return m_deletionSupportBox; }
    QGroupBox* preferencePaneBox() const { return m_preferencePaneBox; }
    QGroupBox* maintenanceBox() const { return m_maintenanceBox; }
    QGroupBox* daemonBox() const { return m_daemonBox; }
    VTRLTextField* descriptionLabel() const { return m_descriptionLabel; }

protected:
    QWidget* buildView() override;
    void awakeFromNib() override;

private:
    // The daemon manager's "running" may have changed.
    void runningChanged();
    void setTexts();
    void fitLabels();
    // The views at their y-down frames, the pane's view at its size.
    void placeViews(QWidget* view, const DaemonPaneLayout::Frames& shown);
    QList<QAction*> menuItems() const;

    QPointer<VTRLTextField> m_toggleDaemonStateLabel;
    QPointer<VTRLTextField> m_daemonLabel;
    QPointer<VTRLButton> m_toggleDaemonStateButton;
    QPointer<VTRLTextField> m_repairDatabaseLabel;
    QPointer<QPushButton> m_repairDatabaseButton;
    QPointer<VTRLTextField> m_createNewDatabaseLabel;
    QPointer<QPushButton> m_createNewDatabaseButton;
    QPointer<VTRLTextField> m_trashWindowBehaviourLabel;
    QPointer<QComboBox> m_trashWindowBehaviourPopUpButton;
    QPointer<QAction> m_doNothinMenuItem;
    QPointer<QAction> m_askMeWhatToDoMenuItem;
    QPointer<QAction> m_openVantrelMenuItem;
    QPointer<VTRLTextField> m_installPrefPaneLabel;
    QPointer<QPushButton> m_installPrefPaneButton;
    QPointer<QGroupBox> m_deletionSupportBox;
    QPointer<QGroupBox> m_preferencePaneBox;
    QPointer<QGroupBox> m_maintenanceBox;
    QPointer<QGroupBox> m_daemonBox;
    QPointer<VTRLTextField> m_descriptionLabel;

    std::unique_ptr<platform::DistributedNotificationObserver> m_trashWindowBehaviourObserver;
    std::unique_ptr<platform::DistributedNotificationObserver> m_paneDidStartObserver;
};
