#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

// The first-run assistant's rules without widgets: which pages a run shows, whether the
// shipped preference pane is newer than every installed copy, where the main window goes,
// and the shell text that carries an older database over.
namespace SetupRules {

enum class Page
{
    LoggingService,
    Trash,
    PreferencePane,
    Community,
};

// "loggingService", "trash", "preferencePane", "community".
QString pageName(Page page);

// Why a Finish step did not do what its page asked.
enum class FailureReason
{
    ServiceNotShipped,      // this copy of the application carries no logging service
    AuthorizationMissing,   // there is no way to become administrator here (no pkexec)
    AuthorizationRefused,   // the administrator's rights were refused
    AuthorizationCancelled, // the password dialog was dismissed
    StepFailed,             // an operation failed; the detail says which and why
    ServiceNotRunning,      // nothing failed, and still the service does not run
    PaneNotShipped,         // this copy of the application carries no preference pane
    PaneNotInstalled,       // the preferences host did not install it; the detail says why
    SettingNotStored,       // the logging service's settings file (the detail) was not written
};

struct Failure
{
    Page page;
    FailureReason reason;
    QString detail;

    bool operator==(const Failure& other) const = default;
};

// The localization key of a reason's sentence; "%@" in it stands for the detail.
QString failureKey(FailureReason reason);

// The pages of a run, in order. A first run asks everything, less the pane page when any
// copy of the pane is installed (whatever its version); an upgrade asks only about what is
// outdated. Empty when there is nothing to ask.
QList<Page> pages(bool initialSetup, bool hasInstalledPaneCopies, bool daemonNeedsUpdate,
                  bool paneNeedsUpdate);

// The pane test: false without installed copies, false as soon as one copy is at least as
// new as the shipped pane, else true.
bool paneNeedsUpdate(qint64 shippedVersion, const QList<qint64>& installedVersions);

// The main window's client area for the assistant: 1024 × 768 where the screen's available
// area holds it, else the window's minimum size; centred in the available area.
inline constexpr QSize kMainWindowSize{1024, 768};
QRect mainWindowFrame(const QRect& available, const QSize& minimum);

// The root shell text that replays the source database's SQL dump into a new file at the
// destination. It does nothing when the destination exists (a later run must not append
// the same rows again), refuses a source that is not a sound database, builds the copy in
// a temporary file beside the destination (mode 0600: the record names every user's files)
// and links it into place, so that the destination is either whole or absent. The
// temporary file is removed on every path; any failure makes the shell exit non-zero.
QString migrationCommand(const QString& source, const QString& destination);

} // namespace SetupRules
