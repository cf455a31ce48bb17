#pragma once

#include "app/services/setup/SetupRules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class VTRLFileManagerError;
class VTRLSetupAssistant;

// The first-run and upgrade assistant. run() decides whether anything is to be asked (a
// first start, an outdated logging service, an outdated preference pane) and shows the
// assistant's pages modally; Finish applies the choices in a fixed order. The rules live
// here without widgets; the window comes from the maker the widget side registers, and
// without one run() shows nothing. Main thread only.
class VTRLSetupController
{
public:
    // Stored names.
    static constexpr char kFirstStartPerformedKey[] = "FirstStartPerformed";
    static constexpr char kUseKwivoKey[] = "UseKwivo";
    // Whether the community question may still be asked (the consent's own key): the
    // community page answers it.
    static constexpr char kAskForKwivoUsageKey[] = "AskForKwivoUsage";
    static constexpr char kTrashWindowBehaviourDidChangeNotification[] = "TrashWindowBehaviourDidChange";
    // The logging service's preference pane: shipped in the resources of the daemon
    // application beside the executable, installed in the PreferencePanes folders.
    static constexpr char kPreferencePaneName[] = "Vantrel Logging Service.prefPane";
    static constexpr char kDaemonApplicationName[] = "VantrelDaemon.app";
    // The application of an older generation that a run stops.
    static constexpr char kOldApplicationIdentifier[] = "com.orbeck.vantrel3";
    // The oldest generation's logging service (system paths), and the databases a first
    // installation carries over into the service's own (VTRLDaemonManager::databaseFileURL()).
    static constexpr char kOldDaemonProcessName[] = "Vantrel Daemon";
    static constexpr char kOldDaemonBundle[] = "/Library/Application Support/Vantrel/Vantrel Daemon.app";
    static constexpr char kOldDaemonJobFile[] = "/Library/LaunchDaemons/com.orbeck.vantreldaemon.plist";
    static constexpr char kOldestDatabase[] = "/Library/Application Support/Vantrel Log/DatabaseV3.sql";
    static constexpr char kPreviousDatabase[] = "/Library/Application Support/Vantrel4/Database.sql";
    // The transaction of the logging-service step: every step proceeds after a failure.
    static constexpr int kInstallTransactionOptions = 2;

    using AssistantFactory = std::function<std::unique_ptr<VTRLSetupAssistant>(VTRLSetupController&)>;
    // The widget side's maker of the assistant's window; an empty one removes it.
    static void setAssistantFactory(AssistantFactory factory);

    // What the pages let the user choose.
    struct Choices
    {
        bool installDaemon = true;
        bool trashMonitoring = true;
        int trashBehaviour = 1; // the chosen pop-up item's tag: 0 nothing, 1 ask, 2 open
        bool installPreferencePane = true;
        bool useKwivo = false;
    };

    // Makes the assistant's window when a maker is registered.
    VTRLSetupController();
    virtual ~VTRLSetupController();
    VTRLSetupController(const VTRLSetupController&) = delete;
    VTRLSetupController& operator=(const VTRLSetupController&) = delete;

    // Shows the assistant modally when it is needed and returns once it has closed, after
    // the window has told what Finish could not do (failures()); answers whether it was
    // shown. The block is the caller's to run afterwards: run() never calls it. Without an
    // assistant window it shows nothing and answers false.
    virtual bool run(const std::function<void()>& block);

    // ---- The decision ---------------------------------------------------------------------
    // Reads the three facts below afresh.
    void decide();
    bool initialSetup() const { return m_initialSetup; }
    bool daemonNeedsUpdate() const { return m_daemonNeedsUpdate; }
    bool daemonPreferencePaneNeedsUpdate() const { return m_daemonPreferencePaneNeedsUpdate; }
    bool shouldRun() const
    {
        return m_initialSetup || m_daemonNeedsUpdate || m_daemonPreferencePaneNeedsUpdate;
    }
    // The pages of this run after decide(); an upgrade asks the daemon and the pane again.
    QList<SetupRules::Page> pages();
    // The pages the assistant's window shows now (set by prepareViews through pages()).
    QList<SetupRules::Page> shownPages() const { return m_pages; }

    // ---- Pane look-ups ---------------------------------------------------------------------
    // The shipped pane (real path; empty when the running program has no executable).
    static QString preferencePaneBundlePath();
    // The existing installed copies, in the order of the PreferencePanes folders.
    static QStringList daemonPreferencePanePaths();
    // The pane test of SetupRules::paneNeedsUpdate over the copies' CFBundleVersion.
    static bool preferencePaneNeedsUpdate();

    // ---- Navigation's ends ---------------------------------------------------------------
    // Finish: applies the choices of the pages shown in this run, in order: the trash
    // behaviour, the community consent (and that the question was answered), the pane
    // (installed, not shown), the logging service. Each step goes on whatever an earlier
    // one did; what a step could not do is kept in failures(), with the reason.
    virtual void setup(const Choices& choices);
    // What the last Finish could not do, in the order of its steps.
    QList<SetupRules::Failure> failures() const { return m_failures; }
    // Cancel: only marks the first start as performed.
    void cancel();

    // ---- Steps -------------------------------------------------------------------------------
    // SIGKILL to every process of the older generation's application.
    static void killRunningVantrelProcesses();
    // Unloads and removes the oldest generation's service when it is all there, then
    // uninstalls the current one.
    void stopOldDaemons();
    // Carries the previous (else the oldest) generation's database over into a missing
    // current one, as root.
    void migrateDaemonDatabase();

    // The assistant of a first run built on the page at this index and not shown; null
    // without an assistant window or for an index out of range.
    QWidget* pictureOfFirstRunPage(int index);

    VTRLSetupAssistant* assistant() const { return m_assistant.get(); }

protected:
    // The logging service's manager, one call each (tests record them).
    virtual bool daemonUpdateRequired() const;
    virtual bool daemonRunning() const;
    virtual void installDaemonService();
    virtual void updateDaemonService();
    virtual void uninstallDaemonService();
    // Whether the running program carries a logging service to install.
    virtual bool daemonShipped() const;

private:
    void setupTrashBehavior(const Choices& choices);
    void setupKwivoUsage(const Choices& choices);
    void installDaemonPreferencePane(const Choices& choices);
    void installDaemon(const Choices& choices);
    // Why the logging-service step left no service running, from the errors its
    // transaction recorded; nullopt when the service runs.
    std::optional<SetupRules::Failure> daemonFailure(bool shipped,
                                                     const QList<VTRLFileManagerError>& errors) const;

    std::unique_ptr<VTRLSetupAssistant> m_assistant;
    QList<SetupRules::Page> m_pages;
    QList<SetupRules::Failure> m_failures;
    bool m_initialSetup = false;
    bool m_daemonNeedsUpdate = false;
    bool m_daemonPreferencePaneNeedsUpdate = false;
};
