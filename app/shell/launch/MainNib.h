#pragma once

#include "app/shell/launch/VTRLMainAppController.h"

#include <QDBusConnection>
#include <QPointer>
#include <QStringList>

#include <memory>

class ApplicationBusService;
class OBAutoUpdate;
class OBPreferenceWindowController;
class QMenuBar;
class VTRLAppDelegate;
class VTRLMainWindow;

// Stands for the application's main nib: makes the application delegate, the main
// controller, the main window with its two containers, the menus, the update checker and
// the preferences window controller, and wires the outlets and the menu commands. The
// caller then runs the start-up (launch()).
class MainNib
{
public:
    // The main window's client area: preferred, and the least it may be.
    static constexpr int kPreferredWidth = 1024;
    static constexpr int kPreferredHeight = 768;
    static constexpr int kMinimumWidth = 900;
    static constexpr int kMinimumHeight = 600;

    MainNib();
    ~MainNib();
    MainNib(const MainNib&) = delete;
    MainNib& operator=(const MainNib&) = delete;

    VTRLAppDelegate* delegate() const { return m_delegate.get(); }
    // Null once the controller has destroyed itself at the application's end.
    VTRLMainAppController* controller() const { return m_controller; }
    VTRLMainWindow* window() const { return m_window.get(); }
    QMenuBar* menuBar() const;
    OBAutoUpdate* autoUpdate() const { return m_autoUpdate.get(); }
    OBPreferenceWindowController* preferencesWindowController() const { return m_preferences.get(); }

    // The start-up: the delegate observes the application's end (before the controller
    // does), the controller's awakeFromNib, applicationWillFinishLaunching, the files to open
    // (the desktop's "--open" request) handed to applicationOpenFile one by one, the window
    // shown, and applicationDidFinishLaunching queued for the first pass of the event loop.
    void launch(const QStringList& filesToOpen = {});
    // Serves the application on the session bus (activation, open requests, items handed
    // over by a second start or the file manager). False without a bus or when another
    // process holds the application's name; the application then runs on its own.
    bool serveOnSessionBus(QDBusConnection bus);

private:
    void buildWindow();
    void buildMenus();

    std::unique_ptr<VTRLAppDelegate> m_delegate;
    QPointer<VTRLMainAppController> m_controller;
    std::unique_ptr<VTRLMainWindow> m_window;
    std::unique_ptr<OBAutoUpdate> m_autoUpdate;
    std::unique_ptr<OBPreferenceWindowController> m_preferences;
    std::unique_ptr<ApplicationBusService> m_busService;
};
