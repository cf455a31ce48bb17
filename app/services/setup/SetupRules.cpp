/*
 * Turns facts gathered elsewhere into the answers a setup run needs, keeping no state between
 * calls and touching no file itself. The controller reads the installed pane versions, passes them
 * through paneNeedsUpdate(), and feeds that answer to pages(), whose list then steers both the
 * dialog and the Finish steps. The migration script is only composed here as text; the caller has
 * it run with root rights.
 */
#include "app/services/setup/SetupRules.h"

#include "platform/proc/ToolPaths.h"

#include <QStringList>

#include <algorithm>

namespace SetupRules {

QString pageName(Page page)
{
    switch (page) {
    case Page::LoggingService:
        return QStringLiteral("loggingService");
    case Page::Trash:
        return QStringLiteral("trash");
    case Page::PreferencePane:
        return QStringLiteral("preferencePane");
    case Page::Community:
        return QStringLiteral("community");
    }
    // Reached only by a value outside the enumeration, which gives a null string. With no default
    // label, a compiler can warn when a new page lacks its case.
    return QString();
}

QString failureKey(FailureReason reason)
{
    switch (reason) {
    case FailureReason::ServiceNotShipped:
        return QStringLiteral("_SETUP_FAILURE_SERVICE_NOT_SHIPPED_");
    case FailureReason::AuthorizationMissing:
        return QStringLiteral("_SETUP_FAILURE_AUTHORIZATION_MISSING_");
    case FailureReason::AuthorizationRefused:
        return QStringLiteral("_SETUP_FAILURE_AUTHORIZATION_REFUSED_");
    case FailureReason::AuthorizationCancelled:
        return QStringLiteral("_SETUP_FAILURE_AUTHORIZATION_CANCELLED_");
    case FailureReason::StepFailed:
        return QStringLiteral("_SETUP_FAILURE_SERVICE_STEP_FAILED_");
    case FailureReason::ServiceNotRunning:
        return QStringLiteral("_SETUP_FAILURE_SERVICE_NOT_RUNNING_");
    case FailureReason::PaneNotShipped:
        return QStringLiteral("_SETUP_FAILURE_PANE_NOT_SHIPPED_");
    case FailureReason::PaneNotInstalled:
        return QStringLiteral("_SETUP_FAILURE_PANE_NOT_INSTALLED_");
    case FailureReason::SettingNotStored:
        return QStringLiteral("_SETUP_FAILURE_SETTING_NOT_STORED_");
    }
    return QString();
}

QList<Page> pages(bool initialSetup, bool hasInstalledPaneCopies, bool daemonNeedsUpdate,
                  bool paneNeedsUpdate)
{
    // On a first run the two update flags play no part; only the presence of a pane copy shortens
    // the list from four pages to three.
    if (initialSetup) {
        if (hasInstalledPaneCopies)
            return {Page::LoggingService, Page::Trash, Page::Community};
        return {Page::LoggingService, Page::Trash, Page::PreferencePane, Page::Community};
    }
    QList<Page> list;
    if (daemonNeedsUpdate)
        list.append(Page::LoggingService);
    if (paneNeedsUpdate)
        list.append(Page::PreferencePane);
    return list;
}

bool paneNeedsUpdate(qint64 shippedVersion, const QList<qint64>& installedVersions)
{
    // none_of() is true for an empty range, so without this test a pane that was never installed
    // would count as outdated.
    if (installedVersions.isEmpty())
        return false;
    // With 120 shipped, copies {100, 110} give true, while {100, 120} give false because one copy
    // is already current.
    return std::none_of(installedVersions.begin(), installedVersions.end(),
                        [shippedVersion](qint64 installed) { return installed >= shippedVersion; });
}

QRect mainWindowFrame(const QRect& available, const QSize& minimum)
{
    // Both sides must fit: an area of 1920 × 700 gets the minimum size although it is wide enough.
    const bool fits =
        available.width() >= kMainWindowSize.width() && available.height() >= kMainWindowSize.height();
    const QSize size = fits ? kMainWindowSize : minimum;
    // Adding the area's own x and y keeps the window on the right screen and clear of reserved
    // edges. An area of 1920 × 1080 at (0, 0) puts the 1024 × 768 window at (448, 156).
    const QPoint origin(available.x() + available.width() / 2 - size.width() / 2,
                        available.y() + available.height() / 2 - size.height() / 2);
    return QRect(origin, size);
}

QString migrationCommand(const QString& source, const QString& destination)
{
    // With pipefail a failing dump stops the script even when the second sqlite3 ends well. The
    // temporary file lies beside the destination because a hard link cannot cross file systems;
    // the trap then removes only the temporary name, and the data stays under the destination's
    // name.
    const QStringList lines{
        QStringLiteral("set -eu -o pipefail"),
        QStringLiteral("umask 077"),
        QStringLiteral("source=") + platform::shellQuote(source),
        QStringLiteral("destination=") + platform::shellQuote(destination),
        QStringLiteral("if [ -e \"$destination\" ] || [ -L \"$destination\" ]; then exit 0; fi"),
        // The dump of a damaged file still ends well, so the source is checked first.
        QStringLiteral("check=$(sqlite3 -readonly -bail \"$source\" 'PRAGMA quick_check;')"),
        QStringLiteral("[ \"$check\" = ok ]"),
        QStringLiteral("temporary=$(mktemp -- \"$destination.XXXXXX\")"),
        QStringLiteral("trap 'rm -f -- \"$temporary\"' EXIT"),
        QStringLiteral("sqlite3 -readonly -bail \"$source\" .dump | sqlite3 -bail \"$temporary\""),
        // A link never replaces an existing file, unlike a rename.
        QStringLiteral("ln -- \"$temporary\" \"$destination\""),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace SetupRules
