/*
 * Sets up the main window's surroundings at start, then serves as the hub for files from outside,
 * menu commands and notices of the logging daemon. awakeFromNib does the set-up in numbered steps
 * and leaves what the first picture does not need to callbacks that run after it. Files from the
 * command line, drops, the Open panel and the daemon's trash notice end in mountURLs, which hands
 * them to the test hook or the item router. One controller is the shared instance, owned through a
 * global pointer; applicationWillTerminate runs the postponed work and then deletes it.
 */
#include "app/shell/launch/VTRLMainAppController.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitImages.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/preferences/OBPreferencePane.h"
#include "app/preferences/OBPreferenceWindowController.h"
#include "app/preferences/VTRLApplicationSearchPathsPreferencePaneController.h"
#include "app/services/ads/OBAds.h"
#include "app/services/newsletter/OBNewsletterSubscription.h"
#include "app/services/setup/VTRLSetupController.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/services/update/OBAutoUpdate.h"
#include "app/shell/bar/VTRLPaneSelectionViewController.h"
#include "app/shell/dialogs/VTRLDaemonDatabaseCleaningSheetController.h"
#include "app/shell/launch/VTRLMountController.h"
#include "app/shell/model/LaunchHistory.h"
#include "app/shell/model/StartupRules.h"
#include "app/shell/model/VTRLMigrationController.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/shell/window/VTRLMainWindow.h"
#include "app/shell/window/WindowAdditions.h"
#include "core/Classes/Additions/URLAdditions.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"
#include "core/daemon/VTRLFSRefSerialization.h"
#include "core/files/VTRLFileManager.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "core/volumes/VTRLVolumeManager.h"
#include "platform/fs/WorkingItems.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"
#include "platform/proc/MainQueue.h"
#include "platform/system/Languages.h"
#include "platform/system/MimeApplications.h"
#include "platform/widgets/VTRLOpenPanel.h"
#include "platform/widgets/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Owns the controller it points to: setSharedInstance and destroySharedInstance delete the one
// they replace.
VTRLMainAppController* g_sharedInstance = nullptr;
// Zero stands for no override, in which case checkForAdsDelay answers kCheckForAdsDelay.
int g_checkForAdsDelay = 0;

std::function<void(int)>& stepObserver()
{
    // Built at the first call, so it can be used from static initialisation too. It is handed out
    // by reference because setStepObserver assigns to it.
    static std::function<void(int)> observer;
    return observer;
}

// The menu titles of the main menu, by outlet.
struct MenuTitle
{
    // Exactly one of item and menu is set in each entry. localizeMainMenu takes a null item to
    // mean that menu is valid and applies it without a further test, so an entry with neither
    // would dereference a null member pointer.
    QPointer<QAction> VTRLMainAppController::MainMenu::*item = nullptr;
    QPointer<QMenu> VTRLMainAppController::MainMenu::*menu = nullptr;
    const char* key;
};

// The order has no effect on the result, since each entry names its own outlet. A new menu entry
// needs its outlet in MainMenu and a line here, or its text is never localized.
const MenuTitle kMenuTitles[] = {
    {&VTRLMainAppController::MainMenu::aboutVantrelMenuItem, nullptr, "_MAIN_MENU_ABOUT_VANTREL_"},
    {&VTRLMainAppController::MainMenu::preferencesMenuItem, nullptr, "_MAIN_MENU_PREFERENCES_"},
    {&VTRLMainAppController::MainMenu::updateMenuItem, nullptr, "_MAIN_MENU_UPDATE_"},
    {&VTRLMainAppController::MainMenu::servicesMenuItem, nullptr, "_MAIN_MENU_SERVICES_"},
    {&VTRLMainAppController::MainMenu::hideVantrelMenuItem, nullptr, "_MAIN_MENU_HIDE_VANTREL_"},
    {&VTRLMainAppController::MainMenu::hideOthersMenuItem, nullptr, "_MAIN_MENU_HIDE_OTHERS_"},
    {&VTRLMainAppController::MainMenu::showAllMenuItem, nullptr, "_MAIN_MENU_SHOW_ALL_"},
    {&VTRLMainAppController::MainMenu::quitVantrelMenuItem, nullptr, "_MAIN_MENU_QUIT_VANTREL_"},
    {nullptr, &VTRLMainAppController::MainMenu::fileMenu, "_MAIN_MENU_FILE_"},
    {&VTRLMainAppController::MainMenu::openMenuItem, nullptr, "_MAIN_MENU_OPEN_"},
    {&VTRLMainAppController::MainMenu::closeMenuItem, nullptr, "_MAIN_MENU_CLOSE_"},
    {nullptr, &VTRLMainAppController::MainMenu::editMenu, "_MAIN_MENU_EDIT_"},
    {&VTRLMainAppController::MainMenu::cutMenuItem, nullptr, "_MAIN_MENU_CUT_"},
    {&VTRLMainAppController::MainMenu::copyMenuItem, nullptr, "_MAIN_MENU_COPY_"},
    {&VTRLMainAppController::MainMenu::pasteMenuItem, nullptr, "_MAIN_MENU_PASTE_"},
    {&VTRLMainAppController::MainMenu::deleteMenuItem, nullptr, "_MAIN_MENU_DELETE_"},
    {&VTRLMainAppController::MainMenu::selectAllMenuItem, nullptr, "_MAIN_MENU_SELECT_ALL_"},
    {nullptr, &VTRLMainAppController::MainMenu::windowMenu, "_MAIN_MENU_WINDOW_"},
    {&VTRLMainAppController::MainMenu::minimizeMenuItem, nullptr, "_MAIN_MENU_MINIMIZE_"},
    {&VTRLMainAppController::MainMenu::zoomMenuItem, nullptr, "_MAIN_MENU_ZOOM_"},
    {&VTRLMainAppController::MainMenu::bringAllToFrontMenuItem, nullptr, "_MAIN_MENU_BRING_ALL_TO_FRONT_"},
    {nullptr, &VTRLMainAppController::MainMenu::helpMenu, "_MAIN_MENU_HELP_"},
    {&VTRLMainAppController::MainMenu::vantrelHelpMenuItem, nullptr, "_MAIN_MENU_VANTREL_HELP_"},
    {&VTRLMainAppController::MainMenu::subscripeToNewsletterMenuItem, nullptr,
     "_MAIN_MENU_SUBSCRIPE_TO_NEWSLETTTER_"},
    {nullptr, &VTRLMainAppController::MainMenu::viewMenu, "_MAIN_MENU_VIEW_"},
    {&VTRLMainAppController::MainMenu::enterFullScreenMenuItem, nullptr, "_MAIN_MENU_ENTER_FULL_SCREEN_"},
    {&VTRLMainAppController::MainMenu::contactMenuItem, nullptr, "_MAIN_MENU_COINTACT_SUPPORT_"},
};

// The preference panes, in the order of the window's toolbar.
struct PreferencePane
{
    // The nib, image and class names are kept apart because they cannot be derived from one
    // another: the daemon pane's nib is DaemonPreferencePane while its image is
    // DaemonPreferencesPane.
    const char* nibName;
    const char* titleKey;
    const char* imageName;
    const char* className;
};

// The general pane has to stay first: registerPreferencePanes takes the first pane it gets as the
// one whose width the update pane copies.
const PreferencePane kPreferencePanes[] = {
    {"GeneralPreferencePane", "_GENERAL_PREFERENCE_PANE_TITLE_", "GeneralPreferencePane",
     "VTRLGeneralPreferencePaneController"},
    {"DaemonPreferencePane", "_DAEMON_PREFERENCE_PANE_PANE_TITLE_", "DaemonPreferencesPane",
     "VTRLDaemonPreferencePaneController"},
    {"ApplicationSearchPathsPreferencePane", "_APPLICATIONS_SEARCH_PATHS_PREFERENCE_PANE_TITLE_",
     "ApplicationSearchPathsPreferencePane", "VTRLApplicationSearchPathsPreferencePaneController"},
    {"ExclusionPreferencePane", "_EXCLUSION_PREFERENCE_PANE_TITLE_", "ExclusionPreferencePane",
     "VTRLExclusionPreferencePaneController"},
};
// The update pane is not in the table, since the preference window makes it itself; its icon is
// set afterwards.
constexpr char kAutoUpdatePaneImage[] = "AutoUpdatePaneVantrel";
constexpr QSize kPreferencePaneIconSize(32, 32);

// The edit commands and the slot of the focus widget each one calls.
const char* editSlot(const VTRLMainAppController::MainMenu& menu, const QAction* item)
{
    // Null has to be refused before the comparisons: an outlet that is not set is null as well and
    // would match.
    if (!item)
        return nullptr;
    if (item == menu.cutMenuItem)
        return "cut()";
    if (item == menu.copyMenuItem)
        return "copy()";
    if (item == menu.pasteMenuItem)
        return "paste()";
    if (item == menu.deleteMenuItem)
        return "del()";
    if (item == menu.selectAllMenuItem)
        return "selectAll()";
    // Null tells the callers that the item is not an edit command.
    return nullptr;
}

using KitStrings::text;

// A web address from the user defaults; empty when unset or not an address.
QUrl addressFromDefaults(const char* key)
{
    // Surrounding blanks are cut off first, since strict parsing would not forgive them. A value
    // of blanks alone becomes an empty string, which is not a valid URL.
    const QUrl url(platform::UserDefaults::standard().stringValue(QString::fromLatin1(key)).trimmed(),
                   QUrl::StrictMode);
    // The scheme is tested as well because a relative reference is valid to QUrl:
    // "support/contact" parses but has no scheme, so the answer is an empty URL.
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

} // namespace

void VTRLMainAppController::setCheckForAdsDelay(int milliseconds)
{
    // A value of zero or less takes the override away: after -5 the stored value is 0 and the
    // default applies, after 250 the check waits 250 milliseconds. It has to be set before
    // awakeFromNib reaches step 19, which reads it once.
    g_checkForAdsDelay = milliseconds > 0 ? milliseconds : 0;
}

int VTRLMainAppController::checkForAdsDelay()
{
    return g_checkForAdsDelay > 0 ? g_checkForAdsDelay : kCheckForAdsDelay;
}

void VTRLMainAppController::setStepObserver(std::function<void(int)> observer)
{
    // An empty function ends the observing, since step tests for one before it calls.
    stepObserver() = std::move(observer);
}

void VTRLMainAppController::step(int number)
{
    // Calling an empty std::function would throw, so without an observer the step passes silently.
    if (const auto& observer = stepObserver())
        observer(number);
}

// Construction does no work, which leaves room to set outlets, hooks and replacement controllers
// before awakeFromNib looks at them.
VTRLMainAppController::VTRLMainAppController(QObject* parent) : QObject(parent) {}

// Stops observing, releases what the controller owns and the shared daemon client.
VTRLMainAppController::~VTRLMainAppController()
{
    // Covers a controller deleted directly. When it goes through setSharedInstance or
    // destroySharedInstance the pointer has already moved on and this test fails.
    if (g_sharedInstance == this)
        g_sharedInstance = nullptr;
    // From here on the quit signal and the daemon's notices must not reach a half-destroyed
    // controller, so both are cut before the members go.
    QObject::disconnect(m_aboutToQuit);
    unregisterDaemonNotifications();
    // Deleted here and not left to the QObject parent, whose children go only after this body,
    // when the daemon client has already been destroyed.
    delete m_paneSelectionController.data();
    m_setupController.reset();
    // A controller that never awoke did not set up the daemon client, which may then be in use
    // elsewhere, so it leaves it alone.
    if (m_awoken)
        VTRLDaemonManager::destroy();
}

VTRLMainAppController* VTRLMainAppController::mainAppController()
{
    // Null until step 14 of awakeFromNib, unless setSharedInstance came earlier, and null again
    // once the application quits. Callers have to test it.
    return g_sharedInstance;
}

void VTRLMainAppController::setSharedInstance(VTRLMainAppController* controller)
{
    // Without this test, installing the current controller again would delete it below while the
    // pointer and the hosts still name it.
    if (controller == g_sharedInstance)
        return;
    // The former controller goes last, when the pointer and both hosts name the new one, so code
    // that runs during its destruction finds the new one.
    VTRLMainAppController* former = g_sharedInstance;
    g_sharedInstance = controller;
    VTRLDialogHost::install(controller);
    VTRLPaneHost::install(controller);
    delete former;
}

void VTRLMainAppController::destroySharedInstance()
{
    // The pointer and the hosts are cleared before the deletion, so that nothing reached from the
    // destructor can find the dying controller through them.
    VTRLMainAppController* former = g_sharedInstance;
    g_sharedInstance = nullptr;
    VTRLDialogHost::install(nullptr);
    VTRLPaneHost::install(nullptr);
    delete former;
}

void VTRLMainAppController::setPaneSelectionController(VTRLPaneSelectionController* controller)
{
    // Setting the same switcher twice must not delete it.
    if (controller == m_paneSelectionController)
        return;
    // m_paneSelectionController is a QPointer: if the former switcher has already been destroyed
    // it reads null, and deleting null does nothing.
    delete m_paneSelectionController.data();
    m_paneSelectionController = controller;
    // Taking over as parent makes this controller the owner, whatever parent the switcher came
    // with.
    if (controller)
        controller->setParent(this);
}

void VTRLMainAppController::setSetupController(std::unique_ptr<VTRLSetupController> controller)
{
    // One set before awakeFromNib is kept, because step 7 makes its own only when there is none.
    m_setupController = std::move(controller);
}

void VTRLMainAppController::setPathOperationController(
    std::unique_ptr<VTRLPathOperationController> controller)
{
    // As with the setup controller, step 17 leaves one that is already there.
    m_pathOperationController = std::move(controller);
}

void VTRLMainAppController::setMountHooks(CanMountHook canMount, MountHook mount)
{
    // Each hook replaces the router for its own call only: canMountURLs asks the first, mountURLs
    // the second. An empty function gives that call back to the router.
    m_canMountHook = std::move(canMount);
    m_mountHook = std::move(mount);
}

// ---- Start-up ----------------------------------------------------------------------------

void VTRLMainAppController::awakeFromNib()
{
    // Set before any other work, because the destructor reads it to decide whether the shared
    // daemon client is this controller's to destroy.
    m_awoken = true;
    // Every step reports its number as it begins, so that tests can check the order.
    step(1);
    // Step 1 has no work of its own and is only reported.
    step(2);
    // The controller answers the main window's drops and closing.
    if (m_mainWindow)
        m_mainWindow->setDelegate(this);
    step(3);
    // The previous version's configuration is carried over once, before anything reads the
    // configuration files.
    VTRLMigrationController::migrateIfRequired();
    step(4);
    // The shared search manager (with the path protection revisor) and volume manager exist
    // before any pane starts a search or asks for volumes.
    VTRLPathSearchControllerManager::manager();
    VTRLVolumeManager::volumeManager();
    step(5);
    // The applications search looks on the volumes the preferences name.
    VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>()->setSearchVolumes(
        VTRLApplicationSearchPathsPreferencePaneController::searchVolumes());
    step(6);
    // The logging daemon's notices are observed from the start; the connection is made now
    // only if the daemon already runs.
    registerDaemonNotifications();
    if (VTRLDaemonManager* daemon = VTRLDaemonManager::sharedInstance(); daemon->running())
        daemon->connect();
    step(7);
    // The first-run assistant, unless a test installed its own.
    if (!m_setupController)
        m_setupController = std::make_unique<VTRLSetupController>();
    step(8);
    // The main menu's titles now; its items' once the window shows, since no menu can open
    // before.
    localizeMainMenu(MenuPart::Titles);
    // The callback may outlive the controller, so it holds a QPointer and does nothing once the
    // controller is gone. The later callbacks of this kind are guarded in the same way.
    WindowAdditions::afterFirstPicture(m_mainWindow, [self = QPointer<VTRLMainAppController>(this)] {
        if (self)
            self->localizeMainMenu(MenuPart::Items);
    });
    // Step 9 has nothing to do either, but is still reported, so an observer sees the numbers 1 to
    // 19 without a gap.
    step(9);
    step(10);
    // The bar's backdrop, a plain light fill, and the bar on it.
    VTRLPaneSelectionViewController* bar = nullptr;
    // Without a container there is no bar, and step 11 then makes no switcher.
    if (m_paneSelectionContainer) {
        auto* backdrop = new QWidget(m_paneSelectionContainer);
        backdrop->setObjectName(QStringLiteral("paneSelectionBackdrop"));
        backdrop->setAutoFillBackground(true);
        QPalette palette = backdrop->palette();
        palette.setColor(QPalette::Window, QColor(246, 246, 246));
        backdrop->setPalette(palette);
        // With no margins and no spacing the backdrop covers the container completely.
        auto* layout = new QVBoxLayout(m_paneSelectionContainer);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(backdrop);
        backdrop->show();
        m_backdrop = backdrop;
        bar = new VTRLPaneSelectionViewController();
        bar->initWithContainer(backdrop);
    }
    step(11);
    // The top-level pane switcher; it shows the first pane on a later pass, once the window
    // is up.
    if (bar)
        setPaneSelectionController(new VTRLPaneSelectionController(bar, this));
    // The router has to exist before step 16: with neither a hook nor a router, mountURLs would
    // drop the files of the command line without a word.
    step(12);
    // The item router, which sends files from outside to the pane that takes them.
    if (!m_mountController)
        m_mountController = new VTRLMountController(this);
    step(13);
    // The folders the user excluded, from their configuration file, go to the path
    // protection before any search starts.
    loadExcludedDirectories();
    step(14);
    // The controller becomes the shared instance (unless a test set one), the host that
    // dialogs and sheets sit over, and the placer of the Open panel's sheets.
    if (!g_sharedInstance) {
        // Only an empty place is taken. If a test has installed another controller, that one stays
        // the shared instance and the host of dialogs and panes.
        g_sharedInstance = this;
        VTRLDialogHost::install(this);
        VTRLPaneHost::install(this);
    }
    // The function captures nothing and looks up the shared instance at each sheet, so it may stay
    // installed after this controller has gone; it then does nothing.
    VTRLOpenPanel::setSheetPositioner([](QWidget* sheet) {
        if (VTRLMainAppController* controller = mainAppController())
            controller->positionSheet(sheet);
    });
    step(15);
    // The controller ends with the application: it records the launch and lets go of the
    // shared instance while the application object still exists.
    QObject::disconnect(m_aboutToQuit);
    // Since the old connection was cut just above, calling awakeFromNib again does not leave two
    // of them.
    if (QCoreApplication* application = QCoreApplication::instance())
        m_aboutToQuit = connect(application, &QCoreApplication::aboutToQuit, this,
                                &VTRLMainAppController::applicationWillTerminate);
    step(16);
    // The launch history is written once the window shows (nothing on the screen waits for
    // it); then the files of the command line are routed.
    WindowAdditions::afterFirstPicture(m_mainWindow, [self = QPointer<VTRLMainAppController>(this)] {
        if (self)
            self->updateVantrelLaunchHistory();
    });
    // Unlike the history, this is not postponed: the files are routed within this call, so the
    // router of step 12 and the excluded folders of step 13 have to be in place.
    mountIfArgumentsAreSupplied();
    step(17);
    // The batch delete every pane hands its removals to, unless a test installed a recording
    // one.
    if (!m_pathOperationController)
        m_pathOperationController = std::make_unique<VTRLPathOperationController>();
    step(18);
    // The preference panes are made once the window shows: their window is not open yet.
    WindowAdditions::afterFirstPicture(m_mainWindow, [self = QPointer<VTRLMainAppController>(this)] {
        if (self)
            self->registerPreferencePanes();
    });
    step(19);
    // The campaign check runs a while after start, so that it never slows the first
    // window.
    QTimer::singleShot(checkForAdsDelay(), this, &VTRLMainAppController::checkForAds);
}

void VTRLMainAppController::applicationWillTerminate()
{
    // A start that ends before its window was ever painted still records its launch.
    WindowAdditions::runFirstPictureWorkNow(m_mainWindow);
    // This deletes the controller itself, so it has to be the last statement. The postponed work
    // runs before it because its callbacks are guarded by a QPointer and would do nothing
    // afterwards, losing the launch record. A controller that is not the shared one is left to its
    // owner.
    if (g_sharedInstance == this)
        destroySharedInstance();
}

void VTRLMainAppController::localizeMainMenu(MenuPart part)
{
    // The whole table is walked on both passes, and each pass skips the entries of the other kind.
    for (const MenuTitle& title : kMenuTitles) {
        // A null item marks a menu entry. Outlets that are not set are passed over on either
        // branch.
        if (title.item) {
            if (QAction* action = m_menu.*title.item; action && part == MenuPart::Items)
                action->setText(text(title.key));
        } else if (QMenu* menu = m_menu.*title.menu; menu && part == MenuPart::Titles) {
            menu->setTitle(text(title.key));
        }
    }
}

void VTRLMainAppController::loadExcludedDirectories()
{
    const QVariant stored = VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(
        QString::fromLatin1(StartupRules::kExcludedDirectoriesFileName));
    // The stored value is a plain property list; StartupRules turns it into URLs.
    const QList<QUrl> urls = StartupRules::excludedDirectoryURLs(stored);
    VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor();
    if (!revisor || !revisor->directoryExclusionManager())
        return;
    // Going through a set drops folders that are listed more than once.
    revisor->directoryExclusionManager()->setExcludedDirectoryURLs(QSet<QUrl>(urls.begin(), urls.end()));
}

void VTRLMainAppController::registerPreferencePanes()
{
    OBPreferenceWindowController* preferences = m_preferencesWindowController;
    if (!preferences)
        return;
    // Becomes the first pane that could be made. If the general pane fails to load, the next one
    // gives the width instead.
    OBPreferencePane* general = nullptr;
    for (const PreferencePane& pane : kPreferencePanes) {
        OBPreferencePane* added = preferences->addPreferencePaneFromNibFileNamed(
            QString::fromLatin1(pane.nibName), text(pane.titleKey),
            KitImages::imageNamed(QString::fromLatin1(pane.imageName), kPreferencePaneIconSize),
            QString::fromLatin1(pane.className));
        if (!general)
            general = added;
    }
    // May be null, in which case there is no icon to set and no width to adjust.
    OBPreferencePane* update = preferences->addAutoUpdatePrefPane();
    if (!update)
        return;
    update->setIcon(
        KitImages::imageNamed(QString::fromLatin1(kAutoUpdatePaneImage), kPreferencePaneIconSize));
    // The update pane is as wide as the general pane.
    QWidget* content = update->contentView();
    QWidget* generalContent = general ? general->contentView() : nullptr;
    // Only the width changes; position and height stay. With a general pane 600 wide, an update
    // pane of 480 by 300 becomes 600 by 300.
    if (content && generalContent)
        content->setGeometry(QRect(content->pos(), QSize(generalContent->rect().width(), content->height())));
}

// ---- Items from outside ------------------------------------------------------------------

bool VTRLMainAppController::canMountURLs(const QList<QUrl>& urls) const
{
    // The hook's answer is final; the router is not asked as well.
    if (m_canMountHook)
        return m_canMountHook(urls);
    return m_mountController && m_mountController->canMountURLs(urls);
}

void VTRLMainAppController::mountURLs(const QList<QUrl>& urls)
{
    // Takes the URLs without asking canMountURLs. Callers that need to know whether the items will
    // be taken go through openURLsIfRoutable.
    if (m_mountHook)
        m_mountHook(urls);
    else if (m_mountController)
        m_mountController->mountURLs(urls);
}

void VTRLMainAppController::mountIfArgumentsAreSupplied()
{
    // The overload below takes both values as parameters, so the routing can be run on arguments
    // other than the process's own.
    mountIfArgumentsAreSupplied(QCoreApplication::arguments(), QDir::currentPath());
}

void VTRLMainAppController::mountIfArgumentsAreSupplied(const QStringList& arguments,
                                                        const QString& workingFolder)
{
    // An empty list is the usual case of a start without files, and nothing is routed then.
    const QList<QUrl> urls = StartupRules::filesArgumentURLs(arguments, workingFolder);
    if (!urls.isEmpty())
        mountURLs(urls);
}

void VTRLMainAppController::inspect(const QStringList& paths)
{
    // The paths go to mountURLs without the question whether the router takes them, as for the
    // command line and the Open panel.
    const QList<QUrl> urls = URLAdditions::fileURLSet(paths);
    if (!urls.isEmpty())
        mountURLs(urls);
}

void VTRLMainAppController::open()
{
    std::shared_ptr<VTRLOpenPanel> panel = VTRLOpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(true);
    panel->setCanCreateDirectories(false);
    // The panel can call back after the controller has gone, so both functions below test this
    // pointer.
    QPointer<VTRLMainAppController> self(this);
    // Once the controller is gone no URL is held back.
    panel->setShouldEnableURL([self](const QUrl& url) { return !self || self->panelShouldEnableURL(url); });
    // A cancelled panel or an empty choice routes nothing.
    panel->beginSheetModalForWindow(m_mainWindow, [self](int result, const QList<QUrl>& urls) {
        if (self && result == VTRLOpenPanel::NSModalResponseOK && !urls.isEmpty())
            self->mountURLs(URLAdditions::sortedURLSet(urls));
    });
}

bool VTRLMainAppController::panelShouldEnableURL(const QUrl& url) const
{
    bool iOSApplication = false;
    const bool application = VTRLFileManager::sharedInstance()->isApplicationAtURL(url, &iOSApplication);
    // Only an application that is also an iOS application is disabled. Other applications,
    // documents and folders stay selectable, because the first test fails or the second flag is
    // false.
    return !(application && iOSApplication);
}

void VTRLMainAppController::applicationsWereMoveToTrash(const platform::Notification& notification)
{
    // A notice without the key gives an invalid variant, which converts to an empty list, so
    // nothing is routed.
    const QList<QUrl> urls = URLAdditions::sortedURLSet(
        notification.userInfo.value(QString::fromLatin1(VTRLDaemonManager::kTrashedApplicationURLsKey))
            .value<QList<QUrl>>());
    if (!urls.isEmpty())
        mountURLs(urls);
}

bool VTRLMainAppController::openURLsIfRoutable(const QList<QUrl>& urls)
{
    const QList<QUrl> set = URLAdditions::sortedURLSet(urls);
    // The question is put for the set as a whole: either the entire set is routed or nothing is,
    // and false tells the caller that the items were not taken.
    if (set.isEmpty() || !canMountURLs(set))
        return false;
    mountURLs(set);
    return true;
}

QList<QUrl> VTRLMainAppController::droppedURLs(const QDropEvent* info)
{
    // Both the drag test and the drop itself build their list here, so what is announced while
    // dragging is judged by the same rules as what is dropped.
    QList<QUrl> urls;
    if (!info || !info->mimeData())
        return urls;
    // Web addresses are passed over: two files and a web link dropped together give two URLs. Each
    // URL is rebuilt from its local path, so that only the path counts and not a query or
    // fragment.
    for (const QUrl& url : info->mimeData()->urls())
        if (url.isLocalFile())
            urls << QUrl::fromLocalFile(url.toLocalFile());
    return URLAdditions::sortedURLSet(urls);
}

Qt::DropAction VTRLMainAppController::windowAcceptDragOperation(VTRLMainWindow*, const QDropEvent* info)
{
    const QList<QUrl> urls = droppedURLs(info);
    // This answers only whether a drop would be taken; nothing is opened while the drag is still
    // moving.
    return !urls.isEmpty() && canMountURLs(urls) ? Qt::CopyAction : Qt::IgnoreAction;
}

bool VTRLMainAppController::windowPerformDragOperation(VTRLMainWindow*, const QDropEvent* info)
{
    // The question is asked again on the drop, so the answer given during the drag is not relied
    // on.
    return openURLsIfRoutable(droppedURLs(info));
}

void VTRLMainAppController::positionSheet(QWidget* sheet) const
{
    if (!sheet || !m_mainWindow)
        return;
    const QWidget* bar = m_paneSelectionContainer ? m_paneSelectionContainer.data() : nullptr;
    // The sheet's top edge lies on the bar's lower edge, converted to screen coordinates; without
    // a bar it lies on the window's top.
    const int top = bar ? bar->mapToGlobal(QPoint(0, bar->height())).y() : m_mainWindow->geometry().top();
    const QRect window = m_mainWindow->geometry();
    const QSize size = sheet->frameGeometry().size();
    // Centred on the window: with the window at 100 and 1024 wide, a sheet of 600 goes to 100 +
    // 212 = 312. A wider sheet sticks out on both sides: 1100 gives 100 - 38 = 62.
    const int left = window.left() + (window.width() - size.width()) / 2;
    sheet->move(left, top);
}

// ---- After launching ---------------------------------------------------------------------

void VTRLMainAppController::registerService() {}

void VTRLMainAppController::checkForUpdate()
{
    // Without an updater there is no check, so callers need not test for one.
    if (m_autoUpdate)
        m_autoUpdate->checkForUpdateWithDialog(false);
}

void VTRLMainAppController::installIfRequired()
{
    // Once the assistant has closed, the consent question is queued on the main queue.
    const std::function<void()> block = [] {
        // The statistics are looked up when the queued block runs, not when it is made, and may be
        // gone by then.
        platform::MainQueue::async([] {
            if (OrbeckStats* stats = OrbeckStats::sharedStats())
                stats->startUserQuestForStats();
        });
    };
    if (m_setupController)
        m_setupController->run(block);
    block();
}

void VTRLMainAppController::checkForAds()
{
    // The controller is passed as the delegate, and the three methods below are its answers about
    // the application.
    if (OBAds* ads = OBAds::sharedOBAds())
        ads->checkAndShowAdsWithDelegate(this);
    // Tests wait here for the start to be over (nothing happens unless one asked for it).
    platform::WorkingItems::stopPoint("campaign-checked");
}

QString VTRLMainAppController::applicationIdentifierForAds(OBAds*) const
{
    return QStringLiteral("Vantrel");
}

QString VTRLMainAppController::applicationVersionForAds(OBAds*) const
{
    // A missing key gives an invalid variant and so an empty string.
    return platform::Bundle::main()
        .objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"))
        .toString();
}

QString VTRLMainAppController::applicationLanguageIdentifierForAds(OBAds*) const
{
    const QStringList languages = platform::preferredLanguages();
    // The first language is the most preferred one. The list can be empty, and calling first() on
    // an empty list is not allowed.
    return languages.isEmpty() ? QString() : languages.first();
}

// ---- Logging daemon ----------------------------------------------------------------------

void VTRLMainAppController::registerDaemonNotifications()
{
    // Dropping the old observations first keeps a second call from handling each notice twice.
    unregisterDaemonNotifications();
    using Handler = void (VTRLMainAppController::*)(const platform::Notification&);
    // Two notices share daemonDidCleanDatabase, which therefore has to cope with being called when
    // no sheet is up.
    const std::pair<const char*, Handler> notices[] = {
        {VTRLDaemonManager::kWillCleanDatabaseNotification, &VTRLMainAppController::daemonWillCleanDatabase},
        {VTRLDaemonManager::kDidCleanDatabaseNotification, &VTRLMainAppController::daemonDidCleanDatabase},
        // A daemon that stops while it cleans never says it is done.
        {VTRLDaemonManager::kDaemonDidStopNotification, &VTRLMainAppController::daemonDidCleanDatabase},
        {VTRLDaemonManager::kApplicationsWereMovedToTrashNotification,
         &VTRLMainAppController::applicationsWereMoveToTrash},
    };
    QPointer<VTRLMainAppController> self(this);
    for (const auto& [name, handler] : notices) {
        // The handler is captured by value, since the table of notices ends with this function
        // while the observations live on.
        m_daemonObservations.emplace_back(QString::fromLatin1(name), nullptr,
                                          [self, handler](const platform::Notification& notification) {
                                              // The daemon client posts on the main thread; anything else
                                              // hops there.
                                              if (QThread::currentThread() == qApp->thread()) {
                                                  // On the main thread the handler runs at once,
                                                  // before the poster continues.
                                                  if (self)
                                                      (self.data()->*handler)(notification);
                                                  return;
                                              }
                                              // The notification is copied into the block, because
                                              // the poster's own may be gone when the block runs.
                                              // The pointer is tested there again, as the
                                              // controller can go in the meantime.
                                              platform::MainQueue::async([self, handler, notification] {
                                                  if (self)
                                                      (self.data()->*handler)(notification);
                                              });
                                          });
    }
}

void VTRLMainAppController::unregisterDaemonNotifications()
{
    // Observing lasts as long as the entries of this list, so emptying it ends it.
    m_daemonObservations.clear();
}

void VTRLMainAppController::daemonWillCleanDatabase(const platform::Notification&)
{
    // One sheet however often the daemon says so.
    if (m_databaseCleaningSheetController)
        return;
    // The pointer doubles as the mark that a sheet is up, and daemonDidCleanDatabase clears it.
    m_databaseCleaningSheetController = std::make_unique<VTRLDaemonDatabaseCleaningSheetController>(
        QStringLiteral("VTRLDaemonDatabaseCleaningSheet"));
    m_databaseCleaningSheetController->beginSheetModalForWindow(m_mainWindow);
}

void VTRLMainAppController::daemonDidCleanDatabase(const platform::Notification&)
{
    // A daemon that stops without having cleaned, or stops after it said it was done, finds no
    // sheet here.
    if (!m_databaseCleaningSheetController)
        return;
    // The sheet is closed while its controller still exists; the reset then allows a new sheet at
    // the next cleaning.
    m_databaseCleaningSheetController->closeSheet();
    m_databaseCleaningSheetController.reset();
}

void VTRLMainAppController::updateVantrelLaunchHistory()
{
    // The executable itself (links resolved), never the name it was started by.
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // The link's target is empty when it cannot be read; the launch then goes unrecorded.
    if (executable.isEmpty())
        return;
    const QByteArray entry = VTRLFSRefSerialization::dataFromFSRef(executable);
    // An entry that cannot be made leaves the stored history as it was.
    if (entry.isEmpty())
        return;
    // The whole list is read, extended by LaunchHistory and written back. A missing key reads as
    // an empty list, as on a first launch.
    const QVariantList history =
        VTRLDaemonPreferences::objectForKey(QString::fromLatin1(VTRLDaemonPreferences::kLaunchHistoryKey))
            .toList();
    VTRLDaemonPreferences::setObject(LaunchHistory::historyAfterLaunch(history, entry),
                                     QString::fromLatin1(VTRLDaemonPreferences::kLaunchHistoryKey));
}

// ---- Menu commands -----------------------------------------------------------------------

bool VTRLMainAppController::validateMenuItem(QAction* item) const
{
    // Comes first because outlets that are not set are null too and would match a null item below.
    if (!item)
        return false;
    // Signing up once is enough, so the command goes grey afterwards.
    if (item == m_menu.subscripeToNewsletterMenuItem)
        return !OBNewsletterSubscription::hasAlreadySubscribedToNewsletter();
    // An unset or malformed setting comes back as an empty URL, so the command depends on the
    // setting holding an address that can be opened.
    if (item == m_menu.contactMenuItem)
        return platform::Workspace::isOpenableURL(addressFromDefaults(kSupportContactURLKey));
    // These three are always disabled.
    if (item == m_menu.servicesMenuItem || item == m_menu.hideOthersMenuItem ||
        item == m_menu.showAllMenuItem)
        return false;
    // An edit command is enabled only while the focus widget has the slot: a QLineEdit declares
    // cut(), a plain QLabel does not, so Cut is grey there.
    if (const char* slot = editSlot(m_menu, item)) {
        const QWidget* focus = QApplication::focusWidget();
        return focus && focus->metaObject()->indexOfMethod(slot) >= 0;
    }
    // Items without a rule of their own, unknown ones included, are enabled.
    return true;
}

void VTRLMainAppController::validateMenu(QMenu* menu) const
{
    if (!menu)
        return;
    // The answers depend on the focus and the settings of the moment, so they hold only for the
    // menu about to open and have to be worked out again next time.
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            action->setEnabled(validateMenuItem(action));
}

void VTRLMainAppController::sendEditCommand(QAction* item)
{
    const char* slot = editSlot(m_menu, item);
    QWidget* focus = QApplication::focusWidget();
    // Tested again even though validateMenuItem has the same rule, because the focus may have
    // moved since the menu was validated.
    if (!slot || !focus || focus->metaObject()->indexOfMethod(slot) < 0)
        return;
    QByteArray name(slot);
    // indexOfMethod wants the full signature but invokeMethod the bare name, so "cut()" becomes
    // "cut".
    name.chop(2); // "()"
    QMetaObject::invokeMethod(focus, name.constData());
}

void VTRLMainAppController::subscribeToNewsletter()
{
    OBNewsletterSubscription subscription;
    // An unset or malformed setting arrives as an empty URL.
    subscription.setFacebookURL(addressFromDefaults(kSocialNetworkPageURLKey));
    subscription.openAsSheet(m_mainWindow);
}

void VTRLMainAppController::showHelp()
{
    const platform::Bundle bundle = platform::Bundle::main();
    // StartupRules chooses the document by the user's languages and asks this function whether the
    // bundle has a given file.
    const QString path = StartupRules::helpDocumentPath(
        platform::preferredLanguages(), [&bundle](const QString& name, const QString& extension) {
            return bundle.pathForResource(name, extension);
        });
    // A bundle without a help document gives nothing to open or to point to.
    if (path.isEmpty())
        return;
    // Without an application for the document the desktop's opener fails where nobody
    // looks: the person who asked for help is told, with the document's place.
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    // The file is only tried when some application is registered for its type. If there is none,
    // or opening fails, the dialog below follows.
    if (!platform::applicationsForMimeType(type).isEmpty() && platform::Workspace::openFile(path))
        return;
    const auto dialog = VTRLMessageDialog::dialog();
    dialog->setButtons(VTRLMessageDialog::kConfirmButton);
    dialog->setTitle(KitStrings::text("_HELP_CANNOT_BE_SHOWN_TITLE_"));
    dialog->setMessage(KitStrings::localizedFormat(QStringLiteral("_HELP_CANNOT_BE_SHOWN_MESSAGE_"),
                                                   {QDir::toNativeSeparators(path)}));
    dialog->setConfirmButtonTitle(KitStrings::text("_CLOSE_"));
    // No window is named, so the message is not tied to the main window.
    dialog->beginModalForWindow(nullptr);
}

void VTRLMainAppController::contactSupport()
{
    // A setting names the address: only a web page or a mail address is opened.
    platform::Workspace::openURL(addressFromDefaults(kSupportContactURLKey));
}

void VTRLMainAppController::showPreferences()
{
    // The panes are made after the main window's first picture, which may not have come
    // yet.
    WindowAdditions::runFirstPictureWorkNow(m_mainWindow);
    // Without a preferences window the command does nothing, although the postponed work has been
    // run.
    if (m_preferencesWindowController)
        m_preferencesWindowController->open();
}

void VTRLMainAppController::showPreferencePane(const QString& identifier)
{
    if (!m_preferencesWindowController)
        return;
    m_preferencesWindowController->open();
    m_preferencesWindowController->selectOBPrefPaneWithIdentifier(identifier);
}

void VTRLMainAppController::showAbout()
{
    auto* about = new QDialog(m_mainWindow);
    // The dialog is shown without waiting, so it has to live on the heap and outlast this
    // function. This attribute deletes it when it is closed, and the main window as parent deletes
    // it at the latest.
    about->setAttribute(Qt::WA_DeleteOnClose);
    const platform::Bundle bundle = platform::Bundle::main();
    const QString name = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    about->setWindowTitle(text("_MAIN_MENU_ABOUT_VANTREL_"));
    auto* layout = new QVBoxLayout(about);
    auto* icon = new QLabel(about);
    icon->setPixmap(QPixmap::fromImage(
        KitImages::imageNamed(QString::fromLatin1(KitImages::kApplicationIconName), QSize(128, 128))));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = new QLabel(name, about);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* version = new QLabel(
        bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString(), about);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    auto* ok = new QPushButton(QStringLiteral("OK"), about);
    // accept ends the dialog, which with the attribute above also deletes it.
    QObject::connect(ok, &QPushButton::clicked, about, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    // show returns at once and leaves the main window usable; choosing the command again makes a
    // second dialog.
    about->show();
}
