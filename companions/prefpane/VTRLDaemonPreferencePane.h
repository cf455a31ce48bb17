#pragma once

#include "companions/prefpane/PreferencePaneInterface.h"
#include "platform/plist/Bundle.h"

#include <QObject>
#include <QPointer>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QWidget;

// The logging service's preference pane: starts and stops the service, repairs or renews
// its database, chooses what happens when an application is moved to the Trash and lists
// the applications the service leaves out. Its texts and images come from its own bundle.
class VTRLDaemonPreferencePane : public QObject, public VTRLPreferencePaneInterface
{
    Q_OBJECT

public:
    // What happens when an application is moved to the Trash, as the pop-up's item tags.
    enum TrashWindowBehaviour
    {
        DoNothing = 0,
        AskMeWhatToDo = 1,
        OpenVantrel = 2,
    };

    // The pane of the bundle at the path (the pane bundle's folder).
    explicit VTRLDaemonPreferencePane(const QString& bundlePath);
    ~VTRLDaemonPreferencePane() override;

    const platform::Bundle& bundle() const { return m_bundle; }

    QWidget* mainView() override;
    void willSelect() override;
    void didSelect() override;
    void willUnselect() override;
    void didUnselect() override;

private:
    // Makes the view with its controls, laid out and titled from the bundle's string table.
    QWidget* buildView();
    QString text(const QString& key) const;

    platform::Bundle m_bundle;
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
};
