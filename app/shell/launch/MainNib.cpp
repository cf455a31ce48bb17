/*
 * Makes the application's main objects, connects them, runs the start-up and takes everything down
 * again. The constructor builds the window before the menus, because the menu bar belongs to the
 * window, and hands the controller its outlets before launch() wakes it. Menu commands and bus
 * requests end as calls on the controller, the delegate, the updater or the windows. The order
 * counts at the end too: the bus service goes first, then the controller, then the window.
 */
#include "app/shell/launch/MainNib.h"

#include "app/preferences/OBPreferenceWindowController.h"
#include "app/services/update/OBAutoUpdate.h"
#include "app/services/update/widgets/VTRLAutoUpdate.h"
#include "app/shell/launch/ApplicationBusService.h"
#include "app/shell/launch/VTRLAppDelegate.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "app/shell/window/VTRLContentContainer.h"
#include "app/shell/window/VTRLMainSplitView.h"
#include "app/shell/window/VTRLMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>

namespace {

// Closing the main window ends the application: a desktop here has no place that shows a
// running program without windows.
class QuitOnClose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The quit is queued, so the handling of the close event finishes before the event loop is
        // told to end. The event itself is passed on to the window.
        if (event->type() == QEvent::Close && event->isAccepted())
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

// Popups and tool tips are top-level widgets too and are left out, so minimising or raising does
// not touch an open menu. Hidden windows are left out because showMinimized() would make them
// visible.
QList<QWidget*> visibleWindows()
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible() && widget->windowType() != Qt::Popup &&
            widget->windowType() != Qt::ToolTip)
            windows << widget;
    return windows;
}

QWidget* frontWindow(QWidget* fallback)
{
    // Qt has no active window while another application has the focus; the fallback then stands
    // in.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return fallback;
}

} // namespace

MainNib::MainNib()
    : m_delegate(std::make_unique<VTRLAppDelegate>()), m_controller(new VTRLMainAppController()),
      m_autoUpdate(std::make_unique<VTRLAutoUpdate>()),
      m_preferences(std::make_unique<OBPreferenceWindowController>())
{
    buildWindow();
    buildMenus();
    // The controller gets bare pointers and the nib stays the owner. The members are released only
    // after the destructor's body has dealt with the controller, so the updater and the
    // preferences outlast it.
    m_controller->setAutoUpdate(m_autoUpdate.get());
    // The update checker's client, unless one is set: the application's delegate.
    OBAutoUpdate::setApplicationDelegate(m_delegate.get());
    m_controller->setPreferencesWindowController(m_preferences.get());
}

// The controller that did not become the shared instance is the nib's to destroy; the
// shared one destroys itself at the application's end.
MainNib::~MainNib()
{
    // Nobody is served once the application goes.
    m_busService.reset();
    // A controller that has already destroyed itself leaves the QPointer null; neither branch runs
    // then, and it is not deleted twice.
    if (m_controller && VTRLMainAppController::mainAppController() != m_controller)
        delete m_controller.data();
    else if (m_controller)
        VTRLMainAppController::destroySharedInstance();
    // Reset by hand, the window goes before the preferences and the updater. Left to the order of
    // the members it would go after them.
    m_window.reset();
}

QMenuBar* MainNib::menuBar() const
{
    return m_window ? m_window->menuBar() : nullptr;
}

void MainNib::buildWindow()
{
    m_window = std::make_unique<VTRLMainWindow>();
    m_window->setObjectName(QStringLiteral("MainWindow"));
    m_window->setWindowTitle(QStringLiteral("Vantrel"));
    auto* split = new VTRLMainSplitView(m_window.get());
    auto* bar = new QWidget(split);
    bar->setObjectName(QStringLiteral("paneSelectionContainer"));
    auto* content = new VTRLContentContainer(split);
    content->setObjectName(QStringLiteral("contentContainer"));
    split->setPaneSelectionViewContainer(bar);
    split->setContentContainer(content);
    m_window->setCentralWidget(split);
    m_window->setToolbarView(bar);
    // The filter is the window's child and so lives exactly as long as it is needed.
    m_window->installEventFilter(new QuitOnClose(m_window.get()));

    m_window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    QSize size(kPreferredWidth, kPreferredHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // One side that is too short switches both sides to the minimum. An available area of 1280
        // × 720 is wide enough but too low, so the window becomes 900 × 600, centred at 190, 60
        // from the area's corner.
        if (available.width() < kPreferredWidth || available.height() < kPreferredHeight)
            size = QSize(kMinimumWidth, kMinimumHeight);
        m_window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
    } else {
        // Without a screen there is nothing to centre in, so only the size is set.
        m_window->resize(size);
    }

    m_controller->setMainWindow(m_window.get());
    m_controller->setContentView(split);
    m_controller->setPaneSelectionContainer(bar);
    m_controller->setContentContainer(content);
}

void MainNib::buildMenus()
{
    VTRLMainAppController* controller = m_controller;
    QMenuBar* bar = m_window->menuBar();
    VTRLMainAppController::MainMenu menu;
    // Titles are the controller's (awakeFromNib localises them); the items are made here.
    auto item = [controller](QMenu* into, const QKeySequence& shortcut, auto&& command) {
        QAction* action = into->addAction(QString());
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        // The controller is the connection's context: when it is destroyed the command is
        // disconnected, and the bare pointers held by the lambdas are not used any more.
        QObject::connect(action, &QAction::triggered, controller, std::forward<decltype(command)>(command));
        return action;
    };
    QWidget* window = m_window.get();

    QMenu* application = bar->addMenu(QStringLiteral("Vantrel"));
    menu.applicationMenu = application;
    menu.aboutVantrelMenuItem = item(application, {}, [controller] { controller->showAbout(); });
    application->addSeparator();
    menu.preferencesMenuItem =
        item(application, QKeySequence::Preferences, [controller] { controller->showPreferences(); });
    OBAutoUpdate* update = m_autoUpdate.get();
    menu.updateMenuItem = item(application, {}, [update] { update->checkForUpdateWithDialog(true); });
    application->addSeparator();
    QMenu* services = application->addMenu(QString());
    services->setEnabled(false);
    // A submenu is represented by its menuAction(), which lets the controller treat it like the
    // other items.
    menu.servicesMenuItem = services->menuAction();
    application->addSeparator();
    menu.hideVantrelMenuItem = item(application, {}, [] {
        for (QWidget* w : visibleWindows())
            w->showMinimized();
    });
    menu.hideOthersMenuItem = item(application, {}, [] {});
    menu.showAllMenuItem = item(application, {}, [] {});
    application->addSeparator();
    menu.quitVantrelMenuItem = item(application, QKeySequence::Quit, [] { QCoreApplication::quit(); });

    QMenu* file = bar->addMenu(QString());
    menu.fileMenu = file;
    menu.openMenuItem = item(file, QKeySequence::Open, [controller] { controller->open(); });
    // The active window is closed, which may be another one than the main window. Only closing the
    // main window passes through QuitOnClose.
    menu.closeMenuItem = item(file, QKeySequence::Close, [window] {
        if (QWidget* front = frontWindow(window))
            front->close();
    });

    QMenu* edit = bar->addMenu(QString());
    menu.editMenu = edit;
    // Each row pairs a member of MainMenu with its standard key. The loop fills the outlet through
    // the member pointer, and the command receives the action itself, so one handler can tell the
    // items apart.
    const std::pair<QPointer<QAction> VTRLMainAppController::MainMenu::*, QKeySequence> editItems[] = {
        {&VTRLMainAppController::MainMenu::cutMenuItem, QKeySequence::Cut},
        {&VTRLMainAppController::MainMenu::copyMenuItem, QKeySequence::Copy},
        {&VTRLMainAppController::MainMenu::pasteMenuItem, QKeySequence::Paste},
        {&VTRLMainAppController::MainMenu::deleteMenuItem, QKeySequence::Delete},
        {&VTRLMainAppController::MainMenu::selectAllMenuItem, QKeySequence::SelectAll},
    };
    for (const auto& [outlet, shortcut] : editItems) {
        QAction* action = edit->addAction(QString());
        action->setShortcut(shortcut);
        // The focus widget takes the keys itself; the menu's shortcut only stands for them.
        action->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(action, &QAction::triggered, controller,
                         [controller, action] { controller->sendEditCommand(action); });
        menu.*outlet = action;
    }

    QMenu* view = bar->addMenu(QString());
    menu.viewMenu = view;
    menu.enterFullScreenMenuItem = item(view, QKeySequence::FullScreen, [window] {
        // The exclusive or flips only the full-screen bit. A maximised window keeps its maximised
        // bit meanwhile and is maximised again when full screen ends.
        window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
    });

    QMenu* windows = bar->addMenu(QString());
    menu.windowMenu = windows;
    menu.minimizeMenuItem = item(windows, QKeySequence(Qt::CTRL | Qt::Key_M), [window] {
        if (QWidget* front = frontWindow(window))
            front->showMinimized();
    });
    menu.zoomMenuItem = item(windows, {}, [window] {
        if (QWidget* front = frontWindow(window))
            front->setWindowState(front->windowState() ^ Qt::WindowMaximized);
    });
    windows->addSeparator();
    menu.bringAllToFrontMenuItem = item(windows, {}, [] {
        for (QWidget* w : visibleWindows())
            w->raise();
    });

    QMenu* help = bar->addMenu(QString());
    menu.helpMenu = help;
    menu.vantrelHelpMenuItem =
        item(help, QKeySequence::HelpContents, [controller] { controller->showHelp(); });
    menu.contactMenuItem = item(help, {}, [controller] { controller->contactSupport(); });
    menu.subscripeToNewsletterMenuItem =
        item(help, {}, [controller] { controller->subscribeToNewsletter(); });

    // Validation runs each time a menu is about to open, so the items' states are brought up to
    // date just before they are seen.
    for (QMenu* each : {application, services, file, edit, view, windows, help})
        QObject::connect(each, &QMenu::aboutToShow, controller,
                         [controller, each] { controller->validateMenu(each); });
    // Handed over last, because the struct is passed as it stands and must have its outlets filled
    // by now.
    m_controller->setMainMenu(menu);
}

void MainNib::launch(const QStringList& filesToOpen)
{
    VTRLAppDelegate* delegate = m_delegate.get();
    // Qt calls slots in the order of their connection, which is why this line has to stay ahead of
    // awakeFromNib().
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, delegate,
                     [delegate] { delegate->applicationWillTerminate(); });
    if (m_controller)
        m_controller->awakeFromNib();
    delegate->applicationWillFinishLaunching();
    // The files are opened after applicationWillFinishLaunching() and before the window appears.
    // Relative paths are resolved against the working directory of this start.
    for (const QString& path : filesToOpen)
        delegate->applicationOpenFile(QFileInfo(path).absoluteFilePath());
    m_window->show();
    // With the delegate as context, the queued call is dropped if the delegate is gone before the
    // event loop gets to it.
    QMetaObject::invokeMethod(
        delegate, [delegate] { delegate->applicationDidFinishLaunching(); }, Qt::QueuedConnection);
}

bool MainNib::serveOnSessionBus(QDBusConnection bus)
{
    VTRLAppDelegate* delegate = m_delegate.get();
    // The window and the controller are watched by QPointers, since the handlers may be called
    // when either is gone. The delegate can be held bare: the destructor drops the service long
    // before the delegate is released.
    QPointer<VTRLMainWindow> window = m_window.get();
    QPointer<VTRLMainAppController> controller = m_controller;
    auto service = std::make_unique<ApplicationBusService>(ApplicationBusService::Handlers{
        [delegate, window] {
            // A minimised window counts as not visible for the reopen request.
            const bool visible = window && window->isVisible() && !window->isMinimized();
            delegate->applicationShouldHandleReopen(visible);
        },
        [delegate](const QString& path) { delegate->applicationOpenFile(path); },
        [controller](const QStringList& paths) {
            if (controller)
                controller->inspect(paths);
        }});
    // The service is kept only once it is registered. After a failure the local pointer destroys
    // it, and it has nothing to release on the bus.
    if (!service->registerOn(bus))
        return false;
    m_busService = std::move(service);
    return true;
}
