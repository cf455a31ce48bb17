/*
 * Builds the pane's window contents and keeps them in step with the logging service, the stored
 * trash behaviour and the lock. buildView() makes the controls in a locked, service-stopped state,
 * and the first willSelect() attaches the live sources: the behaviour notice, the service client's
 * running signal, the lock's signals and the excluded list. From then on a button press goes to
 * the service client, and the image and button title change only when the client reports a new
 * state. The lock works through unlockedChanged, which enables or disables the guarded controls
 * together. The control pointers are null until mainView() has run, so it must come before
 * anything that touches a control.
 */
#include "companions/prefpane/VTRLDaemonPreferencePane.h"

#include "companions/prefpane/VTRLAuthorizationLock.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/system/LoginItems.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <initializer_list>

namespace {

// The width the desktop's preference panes share, so that the window does not jump when
// another pane is shown.
constexpr int kPaneWidth = 668;
// The side of the service's image. A label does not scale its pixmap by default, so a larger
// picture would be cut off.
constexpr int kIconSize = 32;
constexpr int kExcludedListHeight = 220;

} // namespace

// Makes no widget and contacts nothing: the view waits for mainView(), the service connection for
// willSelect().
VTRLDaemonPreferencePane::VTRLDaemonPreferencePane(const QString& bundlePath)
    : m_bundle(platform::Bundle::atPath(bundlePath)), m_daemonManager(VTRLDaemonManager::sharedInstance())
{}

// m_view is a QPointer, so it reads null when the host's window has already deleted the view, and
// the view is not deleted twice.
VTRLDaemonPreferencePane::~VTRLDaemonPreferencePane()
{
    // Before anything else goes: no notice may reach a pane on its way out, and no read
    // of the list is still asking the service.
    m_trashWindowBehaviourObserver.reset();
    // Goes before the wait below, so that no further notice can queue a new read behind the one
    // being waited for.
    m_excludedApplicationsObserver.reset();
    m_excludedApplicationsQueue.waitUntilAllOperationsAreFinished();
    // The base class would cut this connection too, but only after the pane's members are gone. If
    // willSelect() never ran, the connection is empty and this does nothing.
    QObject::disconnect(m_runningConnection);
    // A view the host never took is still the pane's.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QWidget* VTRLDaemonPreferencePane::mainView()
{
    if (!m_view)
        m_view = buildView();
    return m_view;
}

void VTRLDaemonPreferencePane::willSelect()
{
    // A second pass would connect the lock and the service's signal again, and each change would
    // then be handled twice.
    if (m_initialized)
        return;
    // The host may not have asked for the view yet, and everything below uses the controls it
    // creates.
    mainView();
    // Another process (the main application's preferences) may change the behaviour.
    m_trashWindowBehaviourObserver = std::make_unique<platform::DistributedNotificationObserver>(
        QString::fromLatin1(kTrashWindowBehaviourDidChangeNotification),
        [this](const platform::DistributedNotification&) { updateTrashWindowBehaviourPopUpButton(); });
    // The client connects by itself whenever the service comes up; it may announce a
    // change from any thread, which reaches the pane on its own.
    m_daemonManager->connect();
    m_runningConnection = QObject::connect(m_daemonManager, &VTRLDaemonManager::runningChanged, this,
                                           &VTRLDaemonPreferencePane::daemonRunningDidChange);
    // The signal reports changes only, so the present state is read once here. Connecting first
    // means a change in between is not lost.
    daemonRunningDidChange();
    // The lock.
    QObject::connect(m_authorizationView, &VTRLAuthorizationLock::didAuthorize, this,
                     &VTRLDaemonPreferencePane::authorizationViewDidAuthorize);
    QObject::connect(m_authorizationView, &VTRLAuthorizationLock::didDeauthorize, this,
                     &VTRLDaemonPreferencePane::authorizationViewDidDeauthorize);
    // buildView() left the lock disabled because a press before the two connections above would
    // open it without the guarded controls hearing of it.
    m_authorizationView->setEnabled(true);
    emit unlockedChanged(unlocked());
    // Observing starts before the first read, so a change announced while that read runs leads to
    // another read.
    observeExcludedApplications();
    // The read runs on a worker, so the list may still be empty when willSelect() returns.
    updateExcludedApplications();
    updateTrashWindowBehaviourPopUpButton();
    // The list takes dropped files and keeps its rows sorted by name.
    m_excludedApplicationsTableView->setDragDropMode(QAbstractItemView::DropOnly);
    m_excludedApplicationsTableView->setDropIndicatorShown(false);
    // With sorting on, a row's place in the table is not its place in m_rows, which is why each
    // item carries its row's index.
    m_excludedApplicationsTableView->setSortingEnabled(true);
    m_excludedApplicationsTableView->sortByColumn(0, Qt::AscendingOrder);
    // The texts and tool tips are the view's since it was made.
    m_initialized = true;
}

// Has no first-time guard, unlike willSelect(): the notice goes out at every showing.
void VTRLDaemonPreferencePane::didSelect()
{
    platform::DistributedNotificationCenter::post(QString::fromLatin1(kPaneDidStartNotification), {});
}

void VTRLDaemonPreferencePane::willUnselect() {}

void VTRLDaemonPreferencePane::didUnselect() {}

// False as well before the view exists, when there is no lock to ask.
bool VTRLDaemonPreferencePane::unlocked() const
{
    return m_authorizationView && m_authorizationView->isUnlocked();
}

// The lock changes its own state before it emits, so unlocked() already gives the new value here
// and in the handler for closing.
void VTRLDaemonPreferencePane::authorizationViewDidAuthorize()
{
    emit unlockedChanged(unlocked());
}

void VTRLDaemonPreferencePane::authorizationViewDidDeauthorize()
{
    emit unlockedChanged(unlocked());
}

// Runs once directly from buildView() and then at every unlockedChanged. The behaviour pop-up and
// the reveal button are left out on purpose of the list below, since neither changes the service.
void VTRLDaemonPreferencePane::enableGuardedControls()
{
    const bool open = unlocked();
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_toggleDaemonStateButton, m_repairDatabaseButton, m_createNewDatabaseButton,
             m_addExcludedApplicationButton, m_removeExcludedApplicationButton,
             m_resetExcludedApplicationsButton})
        control->setEnabled(open);
}

// The image shows the present state while the button names the action a press would take: a
// running service gets DaemonIcon and STOP_DAEMON.
void VTRLDaemonPreferencePane::daemonRunningDidChange()
{
    const bool running = m_daemonManager->running();
    m_daemonImageView->setPixmap(QPixmap(m_bundle.pathForResource(
        running ? QStringLiteral("DaemonIcon") : QStringLiteral("DeactivatedDaemonIcon"),
        QStringLiteral("png"))));
    m_toggleDaemonStateButton->setText(
        text(running ? QStringLiteral("STOP_DAEMON") : QStringLiteral("START_DAEMON")));
}

void VTRLDaemonPreferencePane::updateTrashWindowBehaviourPopUpButton()
{
    const QVariant stored = VTRLDaemonPreferences::objectForKey(
        QString::fromLatin1(VTRLDaemonPreferences::kTrashWindowBehaviourKey));
    // With nothing stored the tag is 0 and the first item is chosen; a stored 2 chooses
    // OpenVantrel. For a stored 7 findData() gives -1, which leaves the pop-up with no current
    // item.
    const int tag = stored.isValid() ? stored.toInt() : int(DoNothing);
    m_trashWindowBehaviourPopUpButton->setCurrentIndex(m_trashWindowBehaviourPopUpButton->findData(tag));
}

// Asks the client at the moment of the press instead of trusting the button's title. A service
// that is installed but stopped takes the install branch, which starts it.
void VTRLDaemonPreferencePane::toggleDaemonState()
{
    if (m_daemonManager->installed() && m_daemonManager->running())
        m_daemonManager->uninstall();
    else
        m_daemonManager->install();
}

void VTRLDaemonPreferencePane::cleanDatabase()
{
    m_daemonManager->cleanDatabase();
}

void VTRLDaemonPreferencePane::createNewDatabase()
{
    m_daemonManager->createNewDatabase();
}

// Also runs when the user picks the item already shown; the same value is then stored and
// announced again.
void VTRLDaemonPreferencePane::changeTrashWindowBehaviour(int index)
{
    // The tag is stored, not the index, so the items can be reordered without changing the meaning
    // of values already saved.
    const int tag = m_trashWindowBehaviourPopUpButton->itemData(index).toInt();
    VTRLDaemonPreferences::setObject(tag,
                                     QString::fromLatin1(VTRLDaemonPreferences::kTrashWindowBehaviourKey));
    // Posted after the value is stored, because observers such as this pane answer by reading the
    // stored value.
    platform::DistributedNotificationCenter::post(
        QString::fromLatin1(kTrashWindowBehaviourDidChangeNotification), {});
    // Done for every choice, DoNothing included.
    platform::disableLoginItem(QString::fromLatin1(kTrashWatcherLoginItem));
}

QString VTRLDaemonPreferencePane::text(const QString& key) const
{
    return m_bundle.localizedString(key);
}

// The controls are created without a parent and belong to nobody until the layout at the end takes
// them into the view. m_view is still null throughout, so nothing called from here may call
// mainView(): it would start building a second view.
QWidget* VTRLDaemonPreferencePane::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("VTRLDaemonPreferencePane"));
    // Only the width is fixed; the height is left to the layout and the host.
    view->setFixedWidth(kPaneWidth);

    // The service: its state as an image and the switch beside it. Until the service is
    // asked, the pane shows it stopped.
    m_daemonImageView = new QLabel;
    m_daemonImageView->setObjectName(QStringLiteral("daemonImageView"));
    m_daemonImageView->setFixedSize(kIconSize, kIconSize);
    m_daemonImageView->setPixmap(
        QPixmap(m_bundle.pathForResource(QStringLiteral("DeactivatedDaemonIcon"), QStringLiteral("png"))));
    m_toggleDaemonStateButton = new QPushButton(text(QStringLiteral("START_DAEMON")));
    m_toggleDaemonStateButton->setObjectName(QStringLiteral("toggleDaemonStateButton"));
    m_toggleDaemonStateButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_START_STOP_DAEMON")));

    m_repairDatabaseButton = new QPushButton(text(QStringLiteral("BUTTON_TITLE_REPAIR_DATABASE")));
    m_repairDatabaseButton->setObjectName(QStringLiteral("repairDatabaseButton"));
    m_repairDatabaseButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_REPAIR_DATABASE")));
    m_createNewDatabaseButton = new QPushButton(text(QStringLiteral("BUTTON_TITLE_CREATE_NEW_DATABASE")));
    m_createNewDatabaseButton->setObjectName(QStringLiteral("createNewDatabaseButton"));
    m_createNewDatabaseButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_CREATE_NEW_DATABASE")));

    auto* service = new QHBoxLayout;
    service->addWidget(m_daemonImageView);
    service->addWidget(m_toggleDaemonStateButton);
    service->addStretch();
    service->addWidget(m_repairDatabaseButton);
    service->addWidget(m_createNewDatabaseButton);

    // What happens when an application is moved to the Trash: one item per behaviour,
    // carrying its tag.
    m_trashWindowBehaviourPopUpButton = new QComboBox;
    m_trashWindowBehaviourPopUpButton->setObjectName(QStringLiteral("trashWindowBehaviourPopUpButton"));
    m_trashWindowBehaviourPopUpButton->setToolTip(
        text(QStringLiteral("POPUP_BUTTON_TOOLTIP_TRASHED_APPLICATION")));
    // Each tag is stored as a plain int, the same type that findData() is given when the stored
    // behaviour is looked up.
    m_trashWindowBehaviourPopUpButton->addItem(text(QStringLiteral("MENU_ITEM_TITLE_DO_NOTHING")),
                                               int(DoNothing));
    m_trashWindowBehaviourPopUpButton->addItem(text(QStringLiteral("MENU_ITEM_TITLE_ASK_ME_WHAT_TO_DO")),
                                               int(AskMeWhatToDo));
    m_trashWindowBehaviourPopUpButton->addItem(text(QStringLiteral("MENU_ITEM_TITLE_OPEN_VANTREL")),
                                               int(OpenVantrel));
    auto* behaviour = new QHBoxLayout;
    behaviour->addWidget(m_trashWindowBehaviourPopUpButton);
    behaviour->addStretch();

    // The applications the service leaves out, with the buttons that change the list.
    m_excludedApplicationsTableView = new QTreeWidget;
    m_excludedApplicationsTableView->setObjectName(QStringLiteral("excludedApplicationsTableView"));
    m_excludedApplicationsTableView->setHeaderLabels(
        {text(QStringLiteral("TABLE_COLUMN_TITLE_APPLICATION"))});
    m_excludedApplicationsTableView->setRootIsDecorated(false);
    // Several entries can be selected at once; removing and revealing act on the whole selection.
    m_excludedApplicationsTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_excludedApplicationsTableView->setIconSize(QSize(16, 16));
    m_excludedApplicationsTableView->setMinimumHeight(kExcludedListHeight);
    m_excludedApplicationsTableView->header()->setStretchLastSection(true);

    m_addExcludedApplicationButton = new QToolButton;
    m_addExcludedApplicationButton->setObjectName(QStringLiteral("addExcludedApplicationButton"));
    m_addExcludedApplicationButton->setText(QStringLiteral("+"));
    m_addExcludedApplicationButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_ADD_APPLICATION")));
    m_removeExcludedApplicationButton = new QToolButton;
    m_removeExcludedApplicationButton->setObjectName(QStringLiteral("removeExcludedApplicationButton"));
    // The minus sign, not the hyphen of the keyboard.
    m_removeExcludedApplicationButton->setText(QStringLiteral("\u2212"));
    m_removeExcludedApplicationButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_REMOVE_APPLICATION")));
    m_resetExcludedApplicationsButton = new QPushButton(text(QStringLiteral("BUTTON_TITLE_RESET")));
    m_resetExcludedApplicationsButton->setObjectName(QStringLiteral("resetExcludedApplicationsButton"));
    m_resetExcludedApplicationsButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_RESET")));
    m_revealInFinderButton = new QPushButton(text(QStringLiteral("BUTTON_TITLE_REVEAL_IN_FINDER")));
    m_revealInFinderButton->setObjectName(QStringLiteral("revealInFinderButton"));
    m_revealInFinderButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_REVEAL_IN_FINDER")));
    auto* listButtons = new QHBoxLayout;
    // No spacing, so that the add and remove buttons sit together as a pair; the gap before the
    // reset button is added by hand.
    listButtons->setSpacing(0);
    listButtons->addWidget(m_addExcludedApplicationButton);
    listButtons->addWidget(m_removeExcludedApplicationButton);
    listButtons->addSpacing(8);
    listButtons->addWidget(m_resetExcludedApplicationsButton);
    listButtons->addStretch();
    listButtons->addWidget(m_revealInFinderButton);

    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    // The lock, enabled once the pane is set up; the guarded controls follow it.
    m_authorizationView = new VTRLAuthorizationLock;
    m_authorizationView->setObjectName(QStringLiteral("authorizationView"));
    m_authorizationView->setTexts(
        text(QStringLiteral("LOCK_CAPTION_LOCKED")), text(QStringLiteral("LOCK_CAPTION_UNLOCKED")),
        text(QStringLiteral("LOCK_TOOLTIP_LOCKED")), text(QStringLiteral("LOCK_TOOLTIP_UNLOCKED")));
    m_authorizationView->setEnabled(false);
    // Needs the lock to exist, since unlocked() asks it. A new lock is closed, so the guarded
    // controls start disabled even if the host shows the view before willSelect().
    enableGuardedControls();
    QObject::connect(this, &VTRLDaemonPreferencePane::unlockedChanged, this,
                     &VTRLDaemonPreferencePane::enableGuardedControls);

    QObject::connect(m_toggleDaemonStateButton, &QPushButton::clicked, this,
                     &VTRLDaemonPreferencePane::toggleDaemonState);
    QObject::connect(m_repairDatabaseButton, &QPushButton::clicked, this,
                     &VTRLDaemonPreferencePane::cleanDatabase);
    QObject::connect(m_createNewDatabaseButton, &QPushButton::clicked, this,
                     &VTRLDaemonPreferencePane::createNewDatabase);
    // activated comes only from the user's choice, not from setCurrentIndex(). Showing a behaviour
    // set by another process therefore does not store and announce it again, which could set two
    // processes answering each other without end.
    QObject::connect(m_trashWindowBehaviourPopUpButton, &QComboBox::activated, this,
                     &VTRLDaemonPreferencePane::changeTrashWindowBehaviour);

    // Installed on the view, so every widget added below, also through the nested layouts, becomes
    // the view's child and is deleted with it.
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addLayout(service);
    layout->addLayout(behaviour);
    layout->addWidget(separator);
    // The only stretch factor in the column: spare height goes to the list.
    layout->addWidget(m_excludedApplicationsTableView, 1);
    layout->addLayout(listButtons);
    layout->addWidget(m_authorizationView);
    // Comes last because it builds on the list and its buttons, which must exist by then.
    buildExcludedApplicationsEditor();
    return view;
}
