#pragma once

#include "platform/plist/Bundle.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class FolderSubscription;
class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QProgressBar;
class QPushButton;

// The installer's one window: a message and one button that installs (or updates) the
// logging service, then opens the service's preference pane, and that notices when the
// service gets installed by another program while the window shows its welcome.
//
// Welcome (button "install") → installing (indicator running, button disabled) → done (the
// success or failure message, button "quit"). From the welcome state, an installation by
// another program switches straight to the message that says so, with the quit button.
//
// Its texts come from the running program's own string table (platform::Bundle::main()),
// whose bundle lies in the daemon application's Contents/MacOS. Main thread only; the
// installation itself runs on a pool thread.
class VTRLInstallerWindowController : public QObject
{
    Q_OBJECT

public:
    // Live: awakeFromNib() makes the shared daemon manager and follows the service's folders.
    // Picture: the window alone, for screenshots: neither the bus nor the installation is
    // touched.
    enum class Mode
    {
        Live,
        Picture,
    };
    // The pane the daemon application carries in its resources.
    static constexpr char kPreferencePaneName[] = "Vantrel Logging Service.prefPane";
    // How many path components lead from the installer's bundle up to the daemon application.
    static constexpr int kDaemonApplicationDepth = 3;
    // The alert's answer for its default button ("install").
    static constexpr int kAlertDefaultReturn = 1;

    explicit VTRLInstallerWindowController(Mode mode = Mode::Live, QObject* parent = nullptr);
    ~VTRLInstallerWindowController() override;

    // The window, made with the controller; the controller owns it.
    QMainWindow* mainWindow() const { return m_mainWindow.get(); }
    bool installationInProgress() const { return m_installationInProgress; }
    // The preference pane to open after an installation: the running installer's bundle
    // less three path components (the daemon application), then its resources' pane.
    static QString preferencePanePath();

    // The welcome: texts, the folder subscriptions and the shared daemon manager (made here,
    // on the main thread, so that its notice observers can wake an installation's wait for
    // the daemon's start while it runs on a pool thread). Call once.
    void awakeFromNib();
    // Ends both folder subscriptions (the application's end calls it).
    void applicationWillTerminate();
    // The button's first action: asks first when an older service is installed, then
    // installs.
    void installAction();
    // The installation: the daemon manager's install() and installed() on a pool thread,
    // then the outcome in the window.
    void install();
    // The alert's end: the default button installs, any other leaves the welcome.
    void alertDidEnd(int returnCode);
    // Ends the application.
    void quit();
    // A change in one of the service's folders: from the welcome state, a service installed
    // meanwhile (by another program) ends the installer's task.
    void directoryDidChange();

signals:
    // A folder change was looked at by directoryDidChange().
    void directoryChangeHandled();

private:
    enum class State
    {
        Welcome,
        Installing,
        Done,
    };

    void buildWindow();
    QString text(const char* key) const;
    void installationDidEnd(bool installed);
    void becomeQuitButton();

    Mode m_mode;
    platform::Bundle m_bundle;
    State m_state = State::Welcome;
    bool m_installationInProgress = false;

    std::unique_ptr<QMainWindow> m_mainWindow;
    // Owned by the window.
    QLabel* m_informationTextField = nullptr;
    QPushButton* m_button = nullptr;
    QProgressBar* m_progressIndicator = nullptr;
    QLabel* m_messageTitleTextField = nullptr;
    QMenu* m_servicesMenu = nullptr;
    QAction* m_servicesMenuItem = nullptr;
    QAction* m_hideVantrelLoggingServiceInstallerMenuItem = nullptr;
    QAction* m_hideOthersMenuItem = nullptr;
    QAction* m_showAllMenuItem = nullptr;
    QAction* m_quitVantrelLoggingServiceInstallerMenuItem = nullptr;

    // Children of the controller; null until awakeFromNib() and after the end.
    QPointer<FolderSubscription> m_launchDaemonsDirectoryChangeSubscription;
    QPointer<FolderSubscription> m_vantrelApplicationSupportDirectorySubscription;
};
