/*
 * Decides whether a setup run is due, drives the assistant through it and carries out the choices
 * made there. run() takes its decision through decide(), and the page list that pages() stores in
 * m_pages then governs everything: each step of setup() acts only when its page is in that list,
 * so pages() must have been called before setup(). The service step brackets its work in a file
 * manager transaction and boils the outcome down to at most one failure. Failures collect in
 * m_failures, which run() hands to the assistant after the modal dialog has returned.
 */
#include "app/services/setup/VTRLSetupController.h"

#include "app/services/setup/VTRLSetupAssistant.h"

#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"
#include "core/files/VTRLFileManager.h"
#include "core/support/VTRLProcess.h"
#include "core/support/VTRLSystemAuxiliaries.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"
#include "platform/proc/Authorization.h"
#include "platform/system/DomainFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

#include <signal.h>

namespace {

// The static is built on first use, so a maker can be registered during static initialisation
// whatever order the source files are initialised in.
VTRLSetupController::AssistantFactory& assistantFactory()
{
    static VTRLSetupController::AssistantFactory factory;
    return factory;
}

QUrl systemURL(const char* path)
{
    return QUrl::fromLocalFile(platform::systemPath(QString::fromUtf8(path)));
}

// Whether this process has a way to ask for administrator rights at all: it is root, or
// its elevation program (pkexec, or the one VANTREL_ELEVATE names) is there to be run.
bool canAskForAdministratorRights()
{
    const std::shared_ptr<const platform::Authorization> authorization = platform::Authorization::create();
    if (!authorization)
        return false;
    if (authorization->method() == platform::Authorization::Method::Direct)
        return true;
    // The first word of the command line is the elevation program itself; value(0) gives an empty
    // string instead of asserting when the list is empty. findExecutable() takes a bare name
    // through PATH and also accepts an absolute path.
    const QString program = authorization->commandLine(QString(), {}).value(0);
    return !program.isEmpty() && !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

// Only controllers built afterwards are affected, because the constructor is where the maker is
// called.
void VTRLSetupController::setAssistantFactory(AssistantFactory factory)
{
    assistantFactory() = std::move(factory);
}

VTRLSetupController::VTRLSetupController()
{
    // Without a registered maker m_assistant stays null and run() answers false. The maker gets a
    // controller for which decide() has not yet run, so it should not rely on the page list or the
    // update flags.
    if (assistantFactory())
        m_assistant = assistantFactory()(*this);
}

VTRLSetupController::~VTRLSetupController() = default;

bool VTRLSetupController::run(const std::function<void()>& block)
{
    (void)block;
    if (!m_assistant)
        return false;
    decide();
    if (!shouldRun())
        return false;
    // Stored before the dialog opens, so a run that is broken off is not taken for a first start
    // next time. It must come after decide(), which reads the same key; m_initialSetup keeps the
    // earlier answer for the rest of this run.
    platform::UserDefaults::standard().setValue(QString::fromLatin1(kFirstStartPerformedKey), true);
    m_assistant->setupMainWindowFrame();
    killRunningVantrelProcesses();
    m_failures.clear();
    m_assistant->prepareViews();
    m_assistant->beginModal();
    // After a cancelled dialog the list is still empty, since only the steps of setup() add to it,
    // and nothing is reported.
    if (!m_failures.isEmpty())
        m_assistant->reportFailures(m_failures);
    return true;
}

// ---- The decision -----------------------------------------------------------------------------

void VTRLSetupController::decide()
{
    m_daemonPreferencePaneNeedsUpdate = preferencePaneNeedsUpdate();
    m_daemonNeedsUpdate = daemonUpdateRequired();
    // Both conditions are needed: when the key is missing but the service is already running, for
    // instance after the user's settings were removed, the run is treated as an upgrade.
    m_initialSetup =
        !platform::UserDefaults::standard().boolValue(QString::fromLatin1(kFirstStartPerformedKey)) &&
        !daemonRunning();
}

QList<SetupRules::Page> VTRLSetupController::pages()
{
    const bool copies = !daemonPreferencePanePaths().isEmpty();
    // A first run uses the flags as they stand, which lets pictureOfFirstRunPage() set them by
    // hand. An upgrade asks again on each call and leaves the stored flags alone.
    if (m_initialSetup)
        m_pages = SetupRules::pages(true, copies, m_daemonNeedsUpdate, m_daemonPreferencePaneNeedsUpdate);
    else
        m_pages = SetupRules::pages(false, copies, daemonUpdateRequired(), preferencePaneNeedsUpdate());
    return m_pages;
}

// ---- Pane look-ups ------------------------------------------------------------------------------

QString VTRLSetupController::preferencePaneBundlePath()
{
    const QString executable = platform::Bundle::main().executablePath();
    if (executable.isEmpty())
        return QString();
    // The path is only composed, not checked; installDaemonPreferencePane() tests that a directory
    // is there. An executable in /opt/a yields a path starting with /opt/a/ and the service
    // application's name.
    return QFileInfo(executable).absolutePath() + QLatin1Char('/') +
           QString::fromLatin1(kDaemonApplicationName) + QStringLiteral("/Contents/Resources/") +
           QString::fromLatin1(kPreferencePaneName);
}

QStringList VTRLSetupController::daemonPreferencePanePaths()
{
    QStringList copies;
    for (const QString& folder :
         platform::searchPaths(platform::Folder::PreferencePanes, platform::AllDomains)) {
        const QString path =
            QDir::cleanPath(folder + QLatin1Char('/') + QString::fromLatin1(kPreferencePaneName));
        // contains() compares text, which is why the path is cleaned first: "/a//b" and "/a/b"
        // become one entry, so a folder listed twice does not yield the same copy twice.
        if (!copies.contains(path) && QFileInfo::exists(path))
            copies.append(path);
    }
    return copies;
}

bool VTRLSetupController::preferencePaneNeedsUpdate()
{
    QList<qint64> installed;
    for (const QString& copy : daemonPreferencePanePaths())
        installed.append(VTRLDaemonManager::bundleVersion(QUrl::fromLocalFile(copy)));
    if (installed.isEmpty())
        return false;
    const QString shipped = preferencePaneBundlePath();
    // Version 0 stands for "no shipped path", so an installed copy of version 0 or above counts as
    // new enough and no update is offered.
    const qint64 shippedVersion =
        shipped.isEmpty() ? 0 : VTRLDaemonManager::bundleVersion(QUrl::fromLocalFile(shipped));
    return SetupRules::paneNeedsUpdate(shippedVersion, installed);
}

// ---- Finish and Cancel ----------------------------------------------------------------------------

void VTRLSetupController::setup(const Choices& choices)
{
    // Clearing first keeps a second Finish from repeating old failures. The steps do not depend on
    // each other's success: each records its own failure and the next one still runs.
    m_failures.clear();
    setupTrashBehavior(choices);
    setupKwivoUsage(choices);
    installDaemonPreferencePane(choices);
    installDaemon(choices);
}

void VTRLSetupController::cancel()
{
    // run() has already stored this value before the dialog opens; writing it here also covers a
    // cancel() that did not come through run().
    platform::UserDefaults::standard().setValue(QString::fromLatin1(kFirstStartPerformedKey), true);
}

void VTRLSetupController::setupTrashBehavior(const Choices& choices)
{
    // With monitoring declined the stored behaviour is left as it was, not reset.
    if (!m_pages.contains(SetupRules::Page::Trash) || !choices.trashMonitoring)
        return;
    if (!VTRLDaemonPreferences::setObject(
            QVariant(qint64(choices.trashBehaviour)),
            QString::fromLatin1(VTRLDaemonPreferences::kTrashWindowBehaviourKey))) {
        m_failures.append({SetupRules::Page::Trash, SetupRules::FailureReason::SettingNotStored,
                           VTRLDaemonPreferences::location()});
        // Leaving here means no change is announced when nothing was stored.
        return;
    }
    // Posted after the setting is written, so a listener that reads it on this notice finds the
    // new value; the notice itself is sent with a name only.
    platform::DistributedNotificationCenter::post(
        QString::fromLatin1(kTrashWindowBehaviourDidChangeNotification));
}

void VTRLSetupController::setupKwivoUsage(const Choices& choices)
{
    if (!m_pages.contains(SetupRules::Page::Community))
        return;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // Both answers are stored as the numbers 1 and 0, not as booleans, and a refusal is written as
    // explicitly as a consent.
    defaults.setValue(QString::fromLatin1(kUseKwivoKey), QVariant(qint64(choices.useKwivo ? 1 : 0)));
    // The page asked the question: a refusal here is an answer, not a question left open.
    defaults.setValue(QString::fromLatin1(kAskForKwivoUsageKey), QVariant(qint64(0)));
}

void VTRLSetupController::installDaemonPreferencePane(const Choices& choices)
{
    if (!m_pages.contains(SetupRules::Page::PreferencePane) || !choices.installPreferencePane)
        return;
    const QString shipped = preferencePaneBundlePath();
    // Tested before any installed copy is touched, so those copies stay in place when there is
    // nothing to replace them with. A pane is a bundle, hence a directory; a plain file of that
    // name does not count.
    if (shipped.isEmpty() || !QFileInfo(shipped).isDir()) {
        m_failures.append({SetupRules::Page::PreferencePane, SetupRules::FailureReason::PaneNotShipped, {}});
        return;
    }
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    for (const QString& copy : daemonPreferencePanePaths())
        files->moveFileAtURLToTrash(QUrl::fromLocalFile(copy));
    // The preferences host installs a pane that lies outside the PreferencePanes folders.
    QString why;
    if (m_assistant && !m_assistant->installPreferencePane(shipped, &why))
        m_failures.append(
            {SetupRules::Page::PreferencePane, SetupRules::FailureReason::PaneNotInstalled, why});
}

void VTRLSetupController::installDaemon(const Choices& choices)
{
    if (!m_pages.contains(SetupRules::Page::LoggingService) || !choices.installDaemon)
        return;
    const bool shipped = daemonShipped();
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    // Holding the transaction keeps its error list readable after endTransaction().
    const std::shared_ptr<VTRLFileManagerTransaction> transaction =
        files->beginTransactionWithAuthorizationOptions(kInstallTransactionOptions);
    if (m_daemonNeedsUpdate) {
        updateDaemonService();
    } else {
        // The order matters: the old service is stopped before its database is dumped, and the
        // copy is in place before the new service is installed. An update skips both preparations.
        stopOldDaemons();
        migrateDaemonDatabase();
        installDaemonService();
    }
    files->endTransaction();
    if (std::optional<SetupRules::Failure> failure = daemonFailure(shipped, transaction->errors()))
        m_failures.append(*failure);
}

std::optional<SetupRules::Failure>
VTRLSetupController::daemonFailure(bool shipped, const QList<VTRLFileManagerError>& errors) const
{
    using SetupRules::FailureReason;
    const auto failure = [](FailureReason reason, const QString& detail = {}) {
        return SetupRules::Failure{SetupRules::Page::LoggingService, reason, detail};
    };
    // The result outweighs the errors: if the service runs in the end, a failed clean-up on the
    // way is not reported.
    if (daemonRunning())
        return std::nullopt;
    // Nothing to install: whatever else went wrong did not matter.
    if (!shipped)
        return failure(FailureReason::ServiceNotShipped);
    const auto hasCode = [&errors](int code) {
        return std::any_of(errors.cbegin(), errors.cend(),
                           [code](const VTRLFileManagerError& error) { return error.code() == code; });
    };
    // Looked for across all errors and ahead of a refusal, so a dismissed password dialog is named
    // as such even when other errors were recorded before it.
    if (hasCode(VTRLFileManagerResult::AuthorizationCancelled))
        return failure(FailureReason::AuthorizationCancelled);
    if (hasCode(VTRLFileManagerResult::AuthorizationFailed)) {
        // Refused, or no way to ask at all (no pkexec, no elevation command).
        return failure(canAskForAdministratorRights() ? FailureReason::AuthorizationRefused
                                                      : FailureReason::AuthorizationMissing);
    }
    if (!errors.isEmpty()) {
        // Only the first error reaches the user. "Copy failed." with the reason "Disk full"
        // becomes "Copy failed. Disk full"; trimmed() drops the joining space when the description
        // is empty.
        const VTRLFileManagerError& first = errors.first();
        QString detail = first.description();
        if (!first.systemReason().isEmpty())
            detail += QLatin1Char(' ') + first.systemReason();
        return failure(FailureReason::StepFailed, detail.trimmed());
    }
    // The steps recorded no error and the service still is not running.
    return failure(FailureReason::ServiceNotRunning);
}

// ---- Steps ------------------------------------------------------------------------------------------

void VTRLSetupController::killRunningVantrelProcesses()
{
    const QString identifier = QString::fromLatin1(kOldApplicationIdentifier);
    for (const std::shared_ptr<VTRLProcess>& process : VTRLSystemAuxiliaries::processTable()) {
        // Table entries may be null, hence the first test. SIGKILL cannot be caught, so the
        // process gets no chance to save; the result is ignored and nothing waits for it to end.
        if (process && process->bundleIdentifier() == identifier)
            ::kill(process->pid(), SIGKILL);
    }
}

void VTRLSetupController::stopOldDaemons()
{
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    const QUrl bundle = systemURL(kOldDaemonBundle);
    const QUrl jobFile = systemURL(kOldDaemonJobFile);
    // All four signs must be present together; with any of them missing, the old bundle and job
    // file are left where they are.
    const bool present =
        VTRLSystemAuxiliaries::processWithNameExists(QString::fromLatin1(kOldDaemonProcessName)) &&
        files->fileExistsAtURL(bundle) && files->fileExistsAtURL(jobFile) &&
        files->fileExistsAtURL(systemURL(kOldestDatabase));
    if (present) {
        // Unloading comes first because it is given the job file, which the next line deletes.
        files->unloadDaemonWithPropertyListURL(jobFile);
        files->deleteItemAtURL(jobFile);
        files->deleteItemAtURL(bundle);
    }
    // Done whether or not the old daemon was found, as it concerns the service that
    // VTRLDaemonManager looks after.
    uninstallDaemonService();
}

void VTRLSetupController::migrateDaemonDatabase()
{
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    // Where the service reads its database: its own folder, or an earlier installation's
    // that the installation moves there afterwards.
    const QString destination = VTRLDaemonManager::databaseFileURL().toLocalFile();
    // The folder must exist before the migration script runs, since the script creates its
    // temporary file there.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(destination).path());
    if (!files->fileExistsAtURL(folder))
        files->createDirectoryAtURLWithIntermediateDirectories(folder);
    // The previous database wins when both exist, and the two are never merged. With neither there
    // is nothing to carry over, and the newly created folder simply stays empty.
    QUrl source = systemURL(kPreviousDatabase);
    if (!files->fileExistsAtURL(source)) {
        source = systemURL(kOldestDatabase);
        if (!files->fileExistsAtURL(source))
            return;
    }
    files->executeBashCommandWithRootPrivileges(
        SetupRules::migrationCommand(source.toLocalFile(), destination));
}

QWidget* VTRLSetupController::pictureOfFirstRunPage(int index)
{
    if (!m_assistant)
        return nullptr;
    // Replaces whatever decide() had found, so the pages are those of a first run whatever the
    // state of this machine; run() decides anew.
    m_initialSetup = true;
    m_daemonNeedsUpdate = false;
    m_daemonPreferencePaneNeedsUpdate = false;
    m_assistant->prepareViews();
    // Checked only after prepareViews(), which has the page list built. With a pane copy installed
    // there are three pages, so index 3 gives null; without one it is the last page.
    if (index < 0 || index >= m_pages.size())
        return nullptr;
    m_assistant->showPage(index);
    return m_assistant->dialogWidget();
}

// ---- The logging service's manager -----------------------------------------------------------------

bool VTRLSetupController::daemonUpdateRequired() const
{
    return VTRLDaemonManager::sharedInstance()->updateRequired();
}

bool VTRLSetupController::daemonRunning() const
{
    return VTRLDaemonManager::sharedInstance()->running();
}

// Nothing is returned from here: installDaemon() learns the outcome from the transaction's errors
// and from daemonRunning().
void VTRLSetupController::installDaemonService()
{
    VTRLDaemonManager::sharedInstance()->install();
}

void VTRLSetupController::updateDaemonService()
{
    VTRLDaemonManager::sharedInstance()->update();
}

void VTRLSetupController::uninstallDaemonService()
{
    VTRLDaemonManager::sharedInstance()->uninstall();
}

bool VTRLSetupController::daemonShipped() const
{
    // An empty URL, or one that does not lead to a directory, means there is no service to
    // install, which daemonFailure() reports ahead of any recorded error.
    const QUrl shipped = VTRLDaemonManager::sharedInstance()->daemonBundleURL();
    return !shipped.isEmpty() && QFileInfo(shipped.toLocalFile()).isDir();
}
