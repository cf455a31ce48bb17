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
#include "platform/system/DomainFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <signal.h>

namespace {

VTRLSetupController::AssistantFactory& assistantFactory()
{
    static VTRLSetupController::AssistantFactory factory;
    return factory;
}

QUrl systemURL(const char* path)
{
    return QUrl::fromLocalFile(platform::systemPath(QString::fromUtf8(path)));
}

} // namespace

void VTRLSetupController::setAssistantFactory(AssistantFactory factory)
{
    assistantFactory() = std::move(factory);
}

VTRLSetupController::VTRLSetupController()
{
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
    platform::UserDefaults::standard().setValue(QString::fromLatin1(kFirstStartPerformedKey), true);
    m_assistant->setupMainWindowFrame();
    killRunningVantrelProcesses();
    m_assistant->prepareViews();
    m_assistant->beginModal();
    return true;
}

// ---- The decision -----------------------------------------------------------------------------

void VTRLSetupController::decide()
{
    m_daemonPreferencePaneNeedsUpdate = preferencePaneNeedsUpdate();
    m_daemonNeedsUpdate = daemonUpdateRequired();
    m_initialSetup =
        !platform::UserDefaults::standard().boolValue(QString::fromLatin1(kFirstStartPerformedKey)) &&
        !daemonRunning();
}

QList<SetupRules::Page> VTRLSetupController::pages()
{
    const bool copies = !daemonPreferencePanePaths().isEmpty();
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
    const qint64 shippedVersion =
        shipped.isEmpty() ? 0 : VTRLDaemonManager::bundleVersion(QUrl::fromLocalFile(shipped));
    return SetupRules::paneNeedsUpdate(shippedVersion, installed);
}

// ---- Finish and Cancel ----------------------------------------------------------------------------

void VTRLSetupController::setup(const Choices& choices)
{
    setupTrashBehavior(choices);
    setupKwivoUsage(choices);
    installDaemonPreferencePane(choices);
    installDaemon(choices);
}

void VTRLSetupController::cancel()
{
    platform::UserDefaults::standard().setValue(QString::fromLatin1(kFirstStartPerformedKey), true);
}

void VTRLSetupController::setupTrashBehavior(const Choices& choices)
{
    if (!m_pages.contains(SetupRules::Page::Trash) || !choices.trashMonitoring)
        return;
    VTRLDaemonPreferences::setObject(QVariant(qint64(choices.trashBehaviour)),
                                     QString::fromLatin1(VTRLDaemonPreferences::kTrashWindowBehaviourKey));
    platform::DistributedNotificationCenter::post(
        QString::fromLatin1(kTrashWindowBehaviourDidChangeNotification));
}

void VTRLSetupController::setupKwivoUsage(const Choices& choices)
{
    if (!m_pages.contains(SetupRules::Page::Community))
        return;
    platform::UserDefaults::standard().setValue(QString::fromLatin1(kUseKwivoKey),
                                                QVariant(qint64(choices.useKwivo ? 1 : 0)));
}

void VTRLSetupController::installDaemonPreferencePane(const Choices& choices)
{
    if (!m_pages.contains(SetupRules::Page::PreferencePane) || !choices.installPreferencePane)
        return;
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    for (const QString& copy : daemonPreferencePanePaths())
        files->moveFileAtURLToTrash(QUrl::fromLocalFile(copy));
    // The preferences host installs a pane that lies outside the PreferencePanes folders.
    if (m_assistant)
        m_assistant->openFile(preferencePaneBundlePath());
}

void VTRLSetupController::installDaemon(const Choices& choices)
{
    if (!m_pages.contains(SetupRules::Page::LoggingService) || !choices.installDaemon)
        return;
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    files->beginTransactionWithAuthorizationOptions(kInstallTransactionOptions);
    if (m_daemonNeedsUpdate) {
        updateDaemonService();
    } else {
        stopOldDaemons();
        migrateDaemonDatabase();
        installDaemonService();
    }
    files->endTransaction();
}

// ---- Steps ------------------------------------------------------------------------------------------

void VTRLSetupController::killRunningVantrelProcesses()
{
    const QString identifier = QString::fromLatin1(kOldApplicationIdentifier);
    for (const std::shared_ptr<VTRLProcess>& process : VTRLSystemAuxiliaries::processTable()) {
        if (process && process->bundleIdentifier() == identifier)
            ::kill(process->pid(), SIGKILL);
    }
}

void VTRLSetupController::stopOldDaemons()
{
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    const QUrl bundle = systemURL(kOldDaemonBundle);
    const QUrl jobFile = systemURL(kOldDaemonJobFile);
    const bool present =
        VTRLSystemAuxiliaries::processWithNameExists(QString::fromLatin1(kOldDaemonProcessName)) &&
        files->fileExistsAtURL(bundle) && files->fileExistsAtURL(jobFile) &&
        files->fileExistsAtURL(systemURL(kOldestDatabase));
    if (present) {
        files->unloadDaemonWithPropertyListURL(jobFile);
        files->deleteItemAtURL(jobFile);
        files->deleteItemAtURL(bundle);
    }
    uninstallDaemonService();
}

void VTRLSetupController::migrateDaemonDatabase()
{
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    // Where the service reads its database: its own folder, or an earlier installation's
    // that the installation moves there afterwards.
    const QString destination = VTRLDaemonManager::databaseFileURL().toLocalFile();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(destination).path());
    if (!files->fileExistsAtURL(folder))
        files->createDirectoryAtURLWithIntermediateDirectories(folder);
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
    m_initialSetup = true;
    m_daemonNeedsUpdate = false;
    m_daemonPreferencePaneNeedsUpdate = false;
    m_assistant->prepareViews();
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
