#pragma once

#include "app/dialogs/VTRLDialogHost.h"
#include "app/preferences/OBPreferenceWindowController.h"
#include "app/services/ads/OBAdsDelegateProtocol.h"
#include "app/services/update/OBAutoUpdate.h"
#include "app/shell/launch/VTRLMountController.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/shell/window/VTRLMainWindow.h"
#include "app/shell/window/VTRLMainWindowDelegate.h"
#include "platform/bus/NotificationCenter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;
class VTRLDaemonDatabaseCleaningSheetController;
class VTRLPathOperationController;
class VTRLSetupController;

// The main controller of the application: awakeFromNib wires every long-lived object of
// the application together once the builder of the main window has made the window, the
// menus and the outlets; the controller then owns the top-level pane switching and is the
// entry point of every item that reaches the application from outside (the command line,
// the Open panel, drops, open-file requests, applications trashed by hand). One shared
// instance, set by awakeFromNib. Main thread only.
class VTRLMainAppController : public QObject,
                              public VTRLMainWindowDelegate,
                              public OBAdsDelegateProtocol,
                              public VTRLDialogHost,
                              public VTRLPaneHost
{
    Q_OBJECT

public:
    // The menu items and menus that the main controller titles and validates; made by the
    // builder, owned by the menu bar.
    struct MainMenu
    {
        QPointer<QAction> aboutVantrelMenuItem;
        QPointer<QAction> preferencesMenuItem;
        QPointer<QAction> updateMenuItem;
        QPointer<QAction> servicesMenuItem;
        QPointer<QAction> hideVantrelMenuItem;
        QPointer<QAction> hideOthersMenuItem;
        QPointer<QAction> showAllMenuItem;
        QPointer<QAction> quitVantrelMenuItem;
        QPointer<QMenu> fileMenu;
        QPointer<QAction> openMenuItem;
        QPointer<QAction> closeMenuItem;
        QPointer<QMenu> editMenu;
        QPointer<QAction> cutMenuItem;
        QPointer<QAction> copyMenuItem;
        QPointer<QAction> pasteMenuItem;
        QPointer<QAction> deleteMenuItem;
        QPointer<QAction> selectAllMenuItem;
        QPointer<QMenu> viewMenu;
        QPointer<QAction> enterFullScreenMenuItem;
        QPointer<QMenu> windowMenu;
        QPointer<QAction> minimizeMenuItem;
        QPointer<QAction> zoomMenuItem;
        QPointer<QAction> bringAllToFrontMenuItem;
        QPointer<QMenu> helpMenu;
        QPointer<QAction> vantrelHelpMenuItem;
        QPointer<QAction> contactMenuItem;
        QPointer<QAction> subscripeToNewsletterMenuItem;
        // The application's own menu (about, preferences, quit), titled by the bundle's name.
        QPointer<QMenu> applicationMenu;
    };

    // The user defaults that hold the two web addresses the application opens; nothing is
    // built in.
    static constexpr char kSupportContactURLKey[] = "SupportContactURL";
    static constexpr char kSocialNetworkPageURLKey[] = "SocialNetworkPageURL";
    // How long after start the campaign check waits, in milliseconds (tests shorten it).
    static constexpr int kCheckForAdsDelay = 5000;
    static void setCheckForAdsDelay(int milliseconds); // 0 or less restores the default
    static int checkForAdsDelay();

    explicit VTRLMainAppController(QObject* parent = nullptr);
    ~VTRLMainAppController() override;

    // The shared instance: null before it is set (awakeFromNib) and after
    // destroySharedInstance().
    static VTRLMainAppController* mainAppController();
    // Makes the controller the shared instance, which then owns it (awakeFromNib does this;
    // tests that make a controller directly do too). A former shared instance is destroyed.
    static void setSharedInstance(VTRLMainAppController* controller);
    // Destroys the shared instance; mainAppController() answers null afterwards.
    static void destroySharedInstance();

    // Outlets, wired by the builder that stands for the main nib; not owned.
    VTRLMainWindow* mainWindow() const { return m_mainWindow; }
    void setMainWindow(VTRLMainWindow* window) { m_mainWindow = window; }
    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view) { m_contentView = view; }
    QWidget* paneSelectionContainer() const { return m_paneSelectionContainer; }
    void setPaneSelectionContainer(QWidget* container) { m_paneSelectionContainer = container; }
    QWidget* contentContainer() const { return m_contentContainer; }
    void setContentContainer(QWidget* container) { m_contentContainer = container; }
    const MainMenu& mainMenu() const { return m_menu; }
    void setMainMenu(const MainMenu& menu) { m_menu = menu; }
    OBAutoUpdate* autoUpdate() const { return m_autoUpdate; }
    void setAutoUpdate(OBAutoUpdate* autoUpdate) { m_autoUpdate = autoUpdate; }
    OBPreferenceWindowController* preferencesWindowController() const
    {
        return m_preferencesWindowController;
    }
    void setPreferencesWindowController(OBPreferenceWindowController* controller)
    {
        m_preferencesWindowController = controller;
    }

    // The item router, made by awakeFromNib; owned. Null before.
    VTRLMountController* mountController() const override { return m_mountController; }
    // The item router of a controller made without awakeFromNib (tests); it becomes the
    // router's parent.
    void setMountController(VTRLMountController* controller)
    {
        if (controller)
            controller->setParent(this);
        m_mountController = controller;
    }
    // The sheet shown while the logging daemon cleans its database; null when none shows.
    VTRLDaemonDatabaseCleaningSheetController* databaseCleaningSheetController() const
    {
        return m_databaseCleaningSheetController.get();
    }

    // The top-level pane switcher; owned (the controller becomes its parent).
    VTRLPaneSelectionController* paneSelectionController() const override
    {
        return m_paneSelectionController;
    }
    void setPaneSelectionController(VTRLPaneSelectionController* controller);
    // The bar's backdrop inside paneSelectionContainer, on which the bar is built.
    QWidget* paneSelectionBackdrop() const { return m_backdrop; }
    // The batch delete every deleting pane goes through; owned. Made by awakeFromNib; null
    // before. Tests install a recording one (at any time; one made later replaces none).
    VTRLPathOperationController* pathOperationController() const override
    {
        return m_pathOperationController.get();
    }
    void setPathOperationController(std::unique_ptr<VTRLPathOperationController> controller);
    // The first-run assistant; owned. Tests install a recording one before awakeFromNib.
    VTRLSetupController* setupController() const { return m_setupController.get(); }
    void setSetupController(std::unique_ptr<VTRLSetupController> controller);

    // The start-up wiring, once the builder has made the window and wired the outlets.
    void awakeFromNib();
    // The application ends: the shared instance destroys itself.
    void applicationWillTerminate();

    // ---- Items from outside; each ends in the item router ------------------------------
    // The `--files` command line of this process.
    void mountIfArgumentsAreSupplied();
    void mountIfArgumentsAreSupplied(const QStringList& arguments, const QString& workingFolder);
    // File paths handed over by another program; routed without a test.
    void inspect(const QStringList& paths);
    // The File menu's Open command: an Open panel as a sheet on the main window.
    void open();
    // The Open panel's filter: an application for iOS cannot be opened here.
    bool panelShouldEnableURL(const QUrl& url) const;
    // Applications moved to the Trash by hand (the daemon client's notice).
    void applicationsWereMoveToTrash(const platform::Notification& notification);
    // Routes the URLs when the router takes them; answers whether it did (open-file
    // requests and drops).
    bool openURLsIfRoutable(const QList<QUrl>& urls);

    // VTRLMainWindowDelegate: drops from outside the application.
    Qt::DropAction windowAcceptDragOperation(VTRLMainWindow* window, const QDropEvent* info) override;
    bool windowPerformDragOperation(VTRLMainWindow* window, const QDropEvent* info) override;

    // The shared instance is the dialogs' host: a dialog opened for no window sits over the
    // main window.
    QWidget* dialogParentWindow() const override { return m_mainWindow; }
    // Places a window-modal dialog of the main window as a sheet: its top edge at the lower
    // edge of the pane-selection bar, centred horizontally on the main window.
    void positionSheet(QWidget* sheet) const override;

    // ---- After launching ---------------------------------------------------------------
    // No services registry on this desktop: nothing to do.
    void registerService();
    // An automatic update check, without result dialogs.
    void checkForUpdate();
    // The first-run assistant; afterwards, queued, the statistics consent question.
    void installIfRequired();
    void checkForAds();

    // ---- Logging daemon ----------------------------------------------------------------
    void registerDaemonNotifications();
    void unregisterDaemonNotifications();
    void daemonWillCleanDatabase(const platform::Notification& notification);
    void daemonDidCleanDatabase(const platform::Notification& notification);

    // The running executable, first in the logging service's launch history.
    void updateVantrelLaunchHistory();

    // ---- Menu commands -----------------------------------------------------------------
    // Whether the menu item can be chosen now; every menu asks it before it shows.
    bool validateMenuItem(QAction* item) const;
    void subscribeToNewsletter();
    void showHelp();
    void contactSupport();
    void showPreferences();
    // Opens the preferences window on the pane of that identifier; nothing without a
    // preferences window. How the panes reach the preferences, which they do not link.
    void showPreferencePane(const QString& identifier) override;
    void showAbout();
    // Sends the edit command of the item (cut, copy, paste, delete, select all) to the focus
    // widget when it has the matching slot.
    void sendEditCommand(QAction* item);
    // Enables each item of the menu by validateMenuItem (each menu does so before it shows).
    void validateMenu(QMenu* menu) const;

    // OBAdsDelegateProtocol
    QString applicationIdentifierForAds(OBAds* ads) const override;
    QString applicationVersionForAds(OBAds* ads) const override;
    QString applicationLanguageIdentifierForAds(OBAds* ads) const override;

    // ---- Test seams ----------------------------------------------------------------------
    // Items from outside go to these instead of the item router (tests record them).
    using CanMountHook = std::function<bool(const QList<QUrl>&)>;
    using MountHook = std::function<void(const QList<QUrl>&)>;
    void setMountHooks(CanMountHook canMount, MountHook mount);
    // Called with the number of each step of awakeFromNib as it begins (tests check the order).
    static void setStepObserver(std::function<void(int step)> observer);

private:
    bool canMountURLs(const QList<QUrl>& urls) const;
    void mountURLs(const QList<QUrl>& urls);
    // The menu bar's titles, or the items of its menus.
    enum class MenuPart
    {
        Titles,
        Items,
    };
    void localizeMainMenu(MenuPart part);
    void loadExcludedDirectories();
    void registerPreferencePanes();
    static QList<QUrl> droppedURLs(const QDropEvent* info);
    static void step(int number);

    QPointer<VTRLMainWindow> m_mainWindow;
    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_paneSelectionContainer;
    QPointer<QWidget> m_contentContainer;
    MainMenu m_menu;
    QPointer<QWidget> m_backdrop;
    QPointer<VTRLPaneSelectionController> m_paneSelectionController;
    QPointer<OBAutoUpdate> m_autoUpdate;
    std::unique_ptr<VTRLSetupController> m_setupController;
    QPointer<OBPreferenceWindowController> m_preferencesWindowController;
    std::vector<platform::NotificationObservation> m_daemonObservations;
    QMetaObject::Connection m_aboutToQuit;
    QPointer<VTRLMountController> m_mountController;
    std::unique_ptr<VTRLDaemonDatabaseCleaningSheetController> m_databaseCleaningSheetController;
    std::unique_ptr<VTRLPathOperationController> m_pathOperationController;
    CanMountHook m_canMountHook;
    MountHook m_mountHook;
    bool m_awoken = false;
};
