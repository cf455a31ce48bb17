/*
 * Builds the logging service's pane in code, fills it with localized texts, and keeps its controls
 * in step with the daemon manager, the service's preference store and the preference-pane folders.
 * buildView() must come before awakeFromNib(), which writes to the views without checking them and
 * then starts listening for changes. The user's actions go out to the manager, the store or the
 * workspace; the switch, the pop-up and the install button are set by separate methods that read
 * the current state again, so those can run at any time and in any order.
 */
#include "app/preferences/VTRLDaemonPreferencePaneController.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/preferences/VTRLDaemonStartButtonCell.h"
#include "app/preferences/VTRLPreferencePaneBackground.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"
#include "core/files/VTRLFileManager.h"
#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/plist/Bundle.h"
#include "platform/system/DomainFolders.h"
#include "platform/widgets/Workspace.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>

namespace {

QString text(const char* key)
{
    return KitStrings::localizedString(QString::fromLatin1(key));
}

// How tall the label's text needs it at its width, less its height now.
qreal growthOf(const VTRLTextField* label)
{
    // The result is negative when the text needs less than the label has: a label 34 high whose
    // text needs 17 gives -17. It is relative to the present height, so it only fits frames in
    // which the label still has that height. The 10000 leaves the height practically unbounded, so
    // that only the width limits the text.
    if (!label)
        return 0;
    const qreal needed = label->cell()->cellSizeForBounds(QRectF(0, 0, label->width(), 10000)).height();
    return needed - label->height();
}

VTRLTextField* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new VTRLTextField(QString(), parent);
    label->setObjectName(QString::fromLatin1(name));
    // Wrapping lets a long text need more height at a fixed width, which is what growthOf()
    // measures.
    label->cell()->setLineBreakMode(KitStyle::LineBreakMode::WordWrap);
    return label;
}

QGroupBox* makeBox(QWidget* parent, const char* name)
{
    auto* box = new QGroupBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton* makeButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

void place(QWidget* widget, const QRectF& frame)
{
    // The frame is relative to the widget's parent, so a view inside a box is placed in that box's
    // coordinates. toRect() rounds to whole pixels.
    if (widget)
        widget->setGeometry(frame.toRect());
}

} // namespace

VTRLDaemonPreferencePaneController::VTRLDaemonPreferencePaneController(QObject* parent)
    : OBPreferencePane(parent)
{}

// Defined here and not in the header, which only forward-declares the observer type: the
// unique_ptr members need the complete type to destroy it.
VTRLDaemonPreferencePaneController::~VTRLDaemonPreferencePaneController() = default;

QWidget* VTRLDaemonPreferencePaneController::buildView()
{
    // Each widget gets a parent, the view or one of its boxes, and is deleted with it. The members
    // are QPointers: they own nothing and turn null when their widget goes. The view itself is
    // returned without a parent.
    auto* view = new VTRLPreferencePaneBackground();
    m_descriptionLabel = makeLabel(view, "descriptionLabel");
    m_daemonBox = makeBox(view, "daemonBox");
    m_daemonLabel = makeLabel(m_daemonBox, "daemonLabel");
    m_toggleDaemonStateButton = new VTRLButton(std::make_unique<VTRLDaemonStartButtonCell>(), m_daemonBox);
    m_toggleDaemonStateButton->setObjectName(QStringLiteral("toggleDaemonStateButton"));
    m_toggleDaemonStateLabel = makeLabel(m_daemonBox, "toggleDaemonStateLabel");
    m_deletionSupportBox = makeBox(view, "deletionSupportBox");
    m_trashWindowBehaviourLabel = makeLabel(m_deletionSupportBox, "trashWindowBehaviourLabel");
    m_trashWindowBehaviourPopUpButton = new QComboBox(m_deletionSupportBox);
    m_trashWindowBehaviourPopUpButton->setObjectName(QStringLiteral("trashWindowBehaviourPopUpButton"));
    m_preferencePaneBox = makeBox(view, "preferencePaneBox");
    m_installPrefPaneLabel = makeLabel(m_preferencePaneBox, "installPrefPaneLabel");
    m_installPrefPaneButton = makeButton(m_preferencePaneBox, "installPrefPaneButton");
    m_maintenanceBox = makeBox(view, "maintenanceBox");
    m_createNewDatabaseLabel = makeLabel(m_maintenanceBox, "createNewDatabaseLabel");
    m_createNewDatabaseButton = makeButton(m_maintenanceBox, "createNewDatabaseButton");
    m_repairDatabaseLabel = makeLabel(m_maintenanceBox, "repairDatabaseLabel");
    m_repairDatabaseButton = makeButton(m_maintenanceBox, "repairDatabaseButton");

    // The pop-up's items, by tag.
    const auto addItem = [this](QPointer<QAction>& item, const char* name, int tag) {
        // The action belongs to the pop-up but is not what the pop-up lists: it carries the check
        // mark and text of an entry, while addItem() adds the visible entry with the same tag. The
        // entry's text stays empty until setTexts() copies it from the action.
        item = new QAction(m_trashWindowBehaviourPopUpButton);
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        item->setData(tag);
        m_trashWindowBehaviourPopUpButton->addItem(QString(), tag);
    };
    // The order matters: setTexts() pairs entries with menuItems() by index, so entries must be
    // added in the order in which menuItems() returns them.
    addItem(m_doNothinMenuItem, "doNothinMenuItem", kDoNothing);
    addItem(m_askMeWhatToDoMenuItem, "askMeWhatToDoMenuItem", kAskMeWhatToDo);
    addItem(m_openVantrelMenuItem, "openVantrelMenuItem", kOpenVantrel);

    // The nib's frames until the labels are fitted.
    const DaemonPaneLayout::Frames nib = DaemonPaneLayout::nibFrames();
    // The view is passed along because it has not been returned to the caller yet. These frames
    // also give the labels the widths and heights that fitLabels() later measures against.
    placeViews(view, DaemonPaneLayout::flipped(nib, nib.pane.height()));

    connect(m_toggleDaemonStateButton, &QAbstractButton::clicked, this,
            &VTRLDaemonPreferencePaneController::toggleDaemonState);
    connect(m_repairDatabaseButton, &QPushButton::clicked, this,
            &VTRLDaemonPreferencePaneController::cleanDatabase);
    connect(m_createNewDatabaseButton, &QPushButton::clicked, this,
            &VTRLDaemonPreferencePaneController::createNewDatabase);
    // activated is emitted for a choice by the user and not for setCurrentIndex(), so showing the
    // stored behaviour does not write it back and post another notification.
    connect(m_trashWindowBehaviourPopUpButton, &QComboBox::activated, this,
            &VTRLDaemonPreferencePaneController::changeTrashWindowBehaviour);
    connect(m_installPrefPaneButton, &QPushButton::clicked, this,
            &VTRLDaemonPreferencePaneController::installPrefPane);
    return view;
}

void VTRLDaemonPreferencePaneController::awakeFromNib()
{
    // The texts come first, since fitLabels() measures what the labels hold.
    setTexts();
    fitLabels();

    // The switch follows the daemon from now on (the manager may announce from any thread;
    // the pane hears it on its own).
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    // Connected before the first reading below, so that a change between the two is not lost. With
    // the default connection type, an announcement from another thread is queued to the pane's
    // thread.
    connect(manager, &VTRLDaemonManager::runningChanged, this,
            &VTRLDaemonPreferencePaneController::runningChanged);
    // Nothing has been announced yet, so this call gives the switch its first state and its label
    // the first text.
    runningChanged();
    // Hints from the service's own pane: read again what they concern.
    m_trashWindowBehaviourObserver = std::make_unique<platform::DistributedNotificationObserver>(
        QString::fromLatin1(kTrashWindowBehaviourDidChangeNotification),
        [this](const platform::DistributedNotification&) { updateTrashWindowBehaviourPopUpButton(); });
    m_paneDidStartObserver = std::make_unique<platform::DistributedNotificationObserver>(
        QString::fromLatin1(kDaemonPreferencePaneDidStartNotification),
        [this](const platform::DistributedNotification&) { updateInstallPreferencePaneButton(); });
}

void VTRLDaemonPreferencePaneController::setTexts()
{
    m_descriptionLabel->setStringValue(text("_DEAMON_PREFERENCE_PANE_DESCRIPTION_LABEL_"));
    m_toggleDaemonStateButton->setToolTip(text("_DAEMON_PREFERENCE_PANE_PANE_START_STOP_BUTTON_TOOLTIP_"));
    m_repairDatabaseLabel->setStringValue(text("_DAEMON_PREFERENCE_PANE_PANE_REPAIR_DATABASE_LABEL_"));
    m_repairDatabaseButton->setText(text("_DAEMON_PREFERENCE_PANE_PANE_REPAIR_DATABASE_BUTTON_LABEL_"));
    m_repairDatabaseButton->setToolTip(text("_DAEMON_PREFERENCE_PANE_PANE_REPAIR_DATABASE_BUTTON_TOOLTIP_"));
    m_createNewDatabaseLabel->setStringValue(text("_DAEMON_PREFERENCE_PANE_PANE_CREATE_NEW_DATABASE_LABEL_"));
    m_createNewDatabaseButton->setText(
        text("_DAEMON_PREFERENCE_PANE_PANE_CREATE_NEW_DATABASE_BUTTON_LABEL_"));
    m_createNewDatabaseButton->setToolTip(
        text("_DAEMON_PREFERENCE_PANE_PANE_CREATE_NEW_DATABASE_BUTTON_TOOLTIP_"));
    m_trashWindowBehaviourLabel->setStringValue(
        text("_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_LABEL_"));
    m_trashWindowBehaviourPopUpButton->setToolTip(
        text("_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_POPUP_BUTTON_TOOLIP_"));
    // One key for each entry of menuItems(), in the same order. A new behaviour needs its key
    // here, its action in menuItems() and its addItem() call in buildView(), all at the same
    // position; with fewer keys than items the loop would read past the array.
    const char* const itemKeys[] = {"_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_NOTHING_LABEL_",
                                    "_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_ASK_LABEL_",
                                    "_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_OPEN_LABEL_"};
    const QList<QAction*> items = menuItems();
    for (int i = 0; i < items.size(); ++i) {
        items[i]->setText(text(itemKeys[i]));
        m_trashWindowBehaviourPopUpButton->setItemText(i, items[i]->text());
    }
    m_installPrefPaneLabel->setStringValue(
        text("_DAEMON_PREFERENCE_PANE_INSTALL_PREFERENCE_PANE_BUTTON_LABEL_"));
    m_installPrefPaneButton->setText(text("_INSTALL_"));
    m_installPrefPaneButton->setToolTip(
        text("_DAEMON_PREFERENCE_PANE_INSTALL_PREFERENCE_PANE_BUTTON_TOOLTIP_"));
    m_maintenanceBox->setTitle(text("_DAEMON_PREFERENCE_PANE_MAINTENANCE_BOX_LABEL_"));
    m_daemonBox->setTitle(text("_DAEMON_PREFERENCE_PANE_DAEMON_BOX_LABEL_"));
    m_preferencePaneBox->setTitle(text("_DAEMON_PREFERENCE_PANE_PREFERENCE_PANE_BOX_LABEL_"));
    m_deletionSupportBox->setTitle(text("_DAEMON_PREFERENCE_PANE_DELETION_BOX_LABEL_"));
    m_daemonLabel->setStringValue(text("_DAEMON_PREFERENCE_PANE_PREFERENCE_LOGGING_SERVICE_LABEL_"));
}

void VTRLDaemonPreferencePaneController::fitLabels()
{
    // Each label measured at the nib's frame: no step changes another step's label.
    const DaemonPaneLayout::Growth d = {
        growthOf(m_descriptionLabel),          growthOf(m_daemonLabel),
        growthOf(m_trashWindowBehaviourLabel), growthOf(m_installPrefPaneLabel),
        growthOf(m_repairDatabaseLabel),       growthOf(m_createNewDatabaseLabel)};
    // The growths are added to the nib's frames, not to the current ones, so this has to run while
    // the labels still have the nib's heights. Once the labels have been enlarged, the measured
    // growth would no longer be relative to these frames.
    const DaemonPaneLayout::Frames nib = DaemonPaneLayout::nibFrames();
    const DaemonPaneLayout::Frames shown =
        DaemonPaneLayout::flipped(DaemonPaneLayout::fitLabels(nib, d), nib.pane.height());
    placeViews(contentView(), shown);
}

void VTRLDaemonPreferencePaneController::placeViews(QWidget* view, const DaemonPaneLayout::Frames& shown)
{
    if (view)
        view->resize(shown.pane.size().toSize());
    place(m_descriptionLabel, shown.descriptionLabel);
    place(m_daemonBox, shown.daemonBox);
    place(m_daemonLabel, shown.daemonLabel);
    place(m_toggleDaemonStateButton, shown.toggleDaemonStateButton);
    place(m_toggleDaemonStateLabel, shown.toggleDaemonStateLabel);
    place(m_deletionSupportBox, shown.deletionSupportBox);
    place(m_trashWindowBehaviourLabel, shown.trashWindowBehaviourLabel);
    place(m_trashWindowBehaviourPopUpButton, shown.trashWindowBehaviourPopUpButton);
    place(m_preferencePaneBox, shown.preferencePaneBox);
    place(m_installPrefPaneLabel, shown.installPrefPaneLabel);
    place(m_installPrefPaneButton, shown.installPrefPaneButton);
    place(m_maintenanceBox, shown.maintenanceBox);
    place(m_createNewDatabaseLabel, shown.createNewDatabaseLabel);
    place(m_createNewDatabaseButton, shown.createNewDatabaseButton);
    place(m_repairDatabaseLabel, shown.repairDatabaseLabel);
    place(m_repairDatabaseButton, shown.repairDatabaseButton);
}

QList<QAction*> VTRLDaemonPreferencePaneController::menuItems() const
{
    // In the order of the tags, 0 to 2, which is also the order of the pop-up's entries.
    return {m_doNothinMenuItem, m_askMeWhatToDoMenuItem, m_openVantrelMenuItem};
}

QVariant VTRLDaemonPreferencePaneController::valueForUndefinedKey(const QString& key) const
{
    // This is the manager's running() alone, a looser test than the one for the switch in
    // runningChanged(). While a daemon is running but not connected, the key gives true and the
    // switch shows off.
    if (key == QLatin1String(kIsDaemonRunningKey))
        return VTRLDaemonManager::sharedInstance()->running();
    return QVariant();
}

void VTRLDaemonPreferencePaneController::runningChanged()
{
    // Observers of the key are told first and on every call, even if the value is the same as
    // before; they fetch it through valueForUndefinedKey().
    didChangeValueForKey(QString::fromLatin1(kIsDaemonRunningKey));
    // The manager tells of a daemon's stop as soon as the daemon announces it, while its
    // process may still be ending: a service counts as on only while the manager is
    // connected to it as well.
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    const bool on = manager->installed() && manager->running() && manager->isConnected();
    if (m_toggleDaemonStateButton) {
        m_toggleDaemonStateButton->setState(on ? VTRLButtonCell::kOnState : VTRLButtonCell::kOffState);
        m_toggleDaemonStateButton->update();
    }
    if (m_toggleDaemonStateLabel)
        m_toggleDaemonStateLabel->setStringValue(on ? text("_DAEMON_PREFERENCE_PANE_PANE_STOP_LABEL_")
                                                    : text("_DAEMON_PREFERENCE_PANE_PANE_START_LABEL_"));
}

void VTRLDaemonPreferencePaneController::update()
{
    updateTrashWindowBehaviourPopUpButton();
    updateInstallPreferencePaneButton();
}

void VTRLDaemonPreferencePaneController::updateTrashWindowBehaviourPopUpButton()
{
    // The actions are children of the pop-up, so this check covers them too: they are deleted with
    // it.
    if (!m_trashWindowBehaviourPopUpButton)
        return;
    const QVariant stored = VTRLDaemonPreferences::objectForKey(
        QString::fromLatin1(VTRLDaemonPreferences::kTrashWindowBehaviourKey));
    // With nothing stored the behaviour is 0, the first entry. A stored 1 checks the second action
    // and selects index 1. A stored 7 matches no tag: all actions are unchecked, findData()
    // returns -1 and the pop-up shows no selection.
    const qint64 behaviour = stored.isValid() ? VTRLDaemonManager::leadingInteger(stored) : kDoNothing;
    for (QAction* item : menuItems())
        item->setChecked(item->data().toLongLong() == behaviour);
    m_trashWindowBehaviourPopUpButton->setCurrentIndex(
        m_trashWindowBehaviourPopUpButton->findData(static_cast<int>(behaviour)));
}

void VTRLDaemonPreferencePaneController::updateInstallPreferencePaneButton()
{
    if (!m_installPrefPaneButton)
        return;
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    const QString identifier = QString::fromLatin1(kPaneBundleIdentifier);
    bool installed = false;
    for (const QString& folder :
         platform::searchPaths(platform::Folder::PreferencePanes, platform::AllDomains)) {
        for (const QUrl& item : files->contentsOfDirectoryAtURL(QUrl::fromLocalFile(folder), false)) {
            const platform::Bundle bundle = platform::Bundle::atURL(item);
            // The bundle is recognized by its identifier and not by its file name, so a renamed
            // copy still counts as installed. One match in any domain is enough, and both loops
            // end there.
            if (bundle.isValid() && bundle.bundleIdentifier() == identifier) {
                installed = true;
                break;
            }
        }
        if (installed)
            break;
    }
    m_installPrefPaneButton->setEnabled(!installed);
}

void VTRLDaemonPreferencePaneController::toggleDaemonState()
{
    // Both block this thread for their duration, serving its events meanwhile; the switch
    // follows the manager's announcement.
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    // The choice is made from the manager's state at the click, not from what the switch shows. A
    // service that is installed but not running goes to install(), like one that is not installed.
    if (manager->installed() && manager->running())
        manager->uninstall();
    else
        manager->install();
}

void VTRLDaemonPreferencePaneController::createNewDatabase()
{
    VTRLDaemonManager::sharedInstance()->createNewDatabase();
    const std::shared_ptr<VTRLMessageDialog> dialog = VTRLMessageDialog::dialog();
    dialog->setTitle(text("_DAEMON_PREFERENCE_PANE_NEW_DATABASE_CREATED_SHEET_TITLE_"));
    dialog->setMessage(text("_DAEMON_PREFERENCE_PANE_NEW_DATABASE_CREATED_SHEET_MESSAGE_"));
    dialog->setButtons(VTRLMessageDialog::kConfirmButton);
    dialog->setConfirmButtonTitle(text("_CLOSE_"));
    // The sheet belongs to the window that contains the pane; without a view it is given no
    // window.
    QWidget* view = contentView();
    dialog->beginModalForWindow(view ? view->window() : nullptr);
}

void VTRLDaemonPreferencePaneController::cleanDatabase()
{
    // The main controller shows the cleaning's sheet when the daemon reports it.
    VTRLDaemonManager::sharedInstance()->cleanDatabase();
}

void VTRLDaemonPreferencePaneController::changeTrashWindowBehaviour()
{
    if (!m_trashWindowBehaviourPopUpButton)
        return;
    // The entry's data is the behaviour's tag. It is invalid when nothing is selected, as after an
    // unknown stored value, and then the store is left alone.
    const QVariant tag = m_trashWindowBehaviourPopUpButton->currentData();
    if (!tag.isValid())
        return;
    // Stored before posting: the notification carries no value, so a listener reads the store and
    // must find the new behaviour there.
    VTRLDaemonPreferences::setObject(tag.toInt(),
                                     QString::fromLatin1(VTRLDaemonPreferences::kTrashWindowBehaviourKey));
    platform::DistributedNotificationCenter::post(
        QString::fromLatin1(kTrashWindowBehaviourDidChangeNotification), QVariantMap());
}

QString VTRLDaemonPreferencePaneController::shippedPaneBundlePath()
{
    QString executable = platform::Bundle::main().executablePath();
    // For an executable at /Apps/Main.app/Contents/MacOS/Main the folder is
    // /Apps/Main.app/Contents/MacOS, and the path goes on with the daemon application's name,
    // /Contents/Resources/ and the pane's bundle name. If the main bundle names no executable,
    // Qt's application folder stands in. The path is only put together; whether it exists is not
    // tested.
    const QString folder =
        executable.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(executable).path();
    return folder + QLatin1Char('/') + QString::fromLatin1(VTRLDaemonManager::kApplicationName) +
           QStringLiteral("/Contents/Resources/") + QString::fromLatin1(kPaneBundleName);
}

void VTRLDaemonPreferencePaneController::installPrefPane()
{
    // This only hands the bundle to the system to open. The button stays enabled until
    // updateInstallPreferencePaneButton() finds the pane in a folder, on the next update() or when
    // the service's pane announces that it has started.
    platform::Workspace::openFile(shippedPaneBundlePath());
}
