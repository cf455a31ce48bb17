// Installing, starting, stopping and updating the logging service.
#include "core/daemon/VTRLDaemonManager.h"

#include "core/files/VTRLFileManager.h"
#include "core/support/CoreBundle.h"

#include "platform/fs/FileOperations.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/Launcher.h"
#include "platform/proc/ProcessTable.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

using platform::FileOperations::itemExists;

namespace {

constexpr char kProgramArgumentsKey[] = "ProgramArguments";
constexpr char kBundleVersionKey[] = "CFBundleVersion";
constexpr char kInfoPlistSubpath[] = "Contents/Info.plist";
// Levels between the daemon application and the installer inside it
// (VantrelDaemon.app/Contents/MacOS/<installer>.app).
constexpr int kInstallerDepth = 3;

// As many links as the system follows in one path.
constexpr int kMaxLinksFollowed = 40;

constexpr int kStopAtFailure = VTRLFileManagerTransaction::StopAtFailure;
constexpr int kDone = VTRLFileManagerResult::Done;

// One transaction of the file manager for the lifetime of the object.
class TransactionScope
{
public:
    explicit TransactionScope(int options)
    {
        VTRLFileManager::sharedInstance()->beginTransactionWithAuthorizationOptions(options);
    }
    ~TransactionScope() { VTRLFileManager::sharedInstance()->endTransaction(); }
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;
};

VTRLFileManager* fileManager()
{
    return VTRLFileManager::sharedInstance();
}

// The forms under which a process may name the installed executable.
QStringList namesOfPath(const QString& path)
{
    QStringList names{QDir::cleanPath(path)};
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty() && !names.contains(canonical))
        names.append(canonical);
    return names;
}

// The application bundle that holds a folder, searching upwards; invalid when none has
// the identifier.
platform::Bundle enclosingApplication(const QString& folder, const QString& identifier)
{
    QString path = QDir::cleanPath(folder);
    while (!path.isEmpty() && path != QLatin1String("/")) {
        if (path.endsWith(QLatin1String(".app"))) {
            const platform::Bundle bundle = platform::Bundle::atPath(path);
            if (bundle.isValid() && bundle.bundleIdentifier() == identifier)
                return bundle;
        }
        path = QFileInfo(path).path();
    }
    return {};
}

// The text of the link at path; nullopt when it is none or cannot be read.
std::optional<QString> linkText(const QString& path)
{
    char text[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    if (length < 0 || length == ssize_t(sizeof text))
        return std::nullopt;
    return QFile::decodeName(QByteArray(text, length));
}

// Follows the link text from `position` (the components of a folder beneath root), as the
// system would, links on the way replaced by their own text. False when it leads out of
// root: an absolute text, a ".." above root, or more than kMaxLinksFollowed links.
bool followInside(const QString& root, QStringList& position, const QString& text, int& linksFollowed)
{
    if (text.startsWith(u'/'))
        return false;
    for (const QString& part : text.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (position.isEmpty())
                return false;
            position.removeLast();
            continue;
        }
        const std::optional<QString> inner =
            linkText(root + u'/' + (position + QStringList{part}).join(u'/'));
        if (!inner) {
            position.append(part); // not a link (or nothing yet): the way goes on below it
            continue;
        }
        if (++linksFollowed > kMaxLinksFollowed || !followInside(root, position, *inner, linksFollowed))
            return false;
    }
    return true;
}

// The first link in the bundle (in a stable order) that leads out of it, or the bundle
// itself when it is a link; empty when there is none. Root would copy such a link into its
// own folder, and whatever it leads to (a build folder, a user's files) would run as root's.
QString linkLeadingOutside(const QString& bundle)
{
    if (bundle.isEmpty())
        return {};
    const QString root = QDir::cleanPath(bundle);
    if (QFileInfo(root).isSymLink())
        return root; // the bundle itself
    QStringList links;
    QDirIterator entries(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (entries.fileInfo().isSymLink())
            links.append(path);
    }
    links.sort();
    for (const QString& link : links) {
        const std::optional<QString> text = linkText(link);
        QStringList position = link.mid(root.size() + 1).split(u'/');
        position.removeLast(); // the folder the link lies in
        int linksFollowed = 0;
        if (!text || !followInside(root, position, *text, linksFollowed))
            return link;
    }
    return {};
}

// The daemon application shipped beside the main application's executable; empty when
// the application is not known.
QUrl daemonBesideExecutable(const platform::Bundle& application)
{
    const QString executable = application.executablePath();
    if (executable.isEmpty())
        return {};
    return QUrl::fromLocalFile(QFileInfo(executable).path() + u'/' +
                               QString::fromLatin1(VTRLDaemonManager::kApplicationName));
}

// The daemon application in whose Contents/Resources lies the preference pane that holds
// the folder; empty when the folder lies in no pane, or the pane lies anywhere else.
QString daemonHoldingPane(const QString& folder)
{
    QString path = QDir::cleanPath(folder);
    while (!path.isEmpty() && path != QLatin1String("/") && !path.endsWith(QLatin1String(".prefPane")))
        path = QFileInfo(path).path();
    if (!path.endsWith(QLatin1String(".prefPane")))
        return {};
    const QString resources = QFileInfo(path).path();
    const QString contents = QFileInfo(resources).path();
    const QString daemon = QFileInfo(contents).path();
    if (QFileInfo(resources).fileName() != QLatin1String("Resources") ||
        QFileInfo(contents).fileName() != QLatin1String("Contents") ||
        QFileInfo(daemon).fileName() != QLatin1String(VTRLDaemonManager::kApplicationName))
        return {};
    return daemon;
}

// Whether two paths name the same existing item.
bool sameItem(const QString& a, const QString& b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

qint64 VTRLDaemonManager::leadingInteger(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString) {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        return ok ? number : 0;
    }
    const QString text = value.toString().trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    bool ok = false;
    const qint64 number = text.left(end).toLongLong(&ok);
    return ok ? number : 0;
}

qint64 VTRLDaemonManager::bundleVersion(const QVariantMap& infoDictionary)
{
    return leadingInteger(infoDictionary.value(QString::fromLatin1(kBundleVersionKey)));
}

qint64 VTRLDaemonManager::bundleVersion(const QUrl& application)
{
    return bundleVersion(platform::PropertyList::readFile(application.toLocalFile() + u'/' +
                                                          QString::fromLatin1(kInfoPlistSubpath))
                             .toMap());
}

// ---- Places --------------------------------------------------------------------------------------

QUrl VTRLDaemonManager::supportFolderURL()
{
    return QUrl::fromLocalFile(platform::systemPlacePath(platform::SystemPlace::ServiceApplication));
}

QUrl VTRLDaemonManager::installedApplicationURL()
{
    return QUrl::fromLocalFile(platform::systemPlaceItemPath(platform::SystemPlace::ServiceApplication,
                                                             QString::fromLatin1(kApplicationName)));
}

QString VTRLDaemonManager::installedExecutablePath()
{
    return installedApplicationURL().toLocalFile() + u'/' + QString::fromLatin1(kExecutableSubpath);
}

QUrl VTRLDaemonManager::databaseFolderURL()
{
    return QUrl::fromLocalFile(platform::systemPlacePath(platform::SystemPlace::ServiceState));
}

QUrl VTRLDaemonManager::databaseFileURL()
{
    return QUrl::fromLocalFile(platform::systemPlaceItemPath(platform::SystemPlace::ServiceState,
                                                             QString::fromLatin1(kDatabaseName)));
}

QUrl VTRLDaemonManager::jobFolderURL()
{
    return QUrl::fromLocalFile(platform::systemPlacePath(platform::SystemPlace::ServiceJobs));
}

QUrl VTRLDaemonManager::jobFileURL()
{
    return QUrl::fromLocalFile(platform::systemPlaceItemPath(platform::SystemPlace::ServiceJobs,
                                                             QString::fromLatin1(kJobName) + u'.' +
                                                                 QString::fromLatin1(kJobExtension)));
}

QUrl VTRLDaemonManager::shippedJobFileURL()
{
    const QString path =
        VTRLCoreBundle().pathForResource(QString::fromLatin1(kJobName), QString::fromLatin1(kJobExtension));
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QUrl VTRLDaemonManager::daemonBundleURL() const
{
    return daemonBundleURL(platform::Bundle::main(), VTRLCoreBundle().bundlePath());
}

QUrl VTRLDaemonManager::daemonBundleURL(const platform::Bundle& main, const QString& coreBundlePath)
{
    const QString mainPath = main.bundlePath();
    // The installer lies inside the daemon application it installs.
    if (QFileInfo(mainPath).fileName() == QLatin1String(kInstallerBundleName)) {
        QString path = QDir::cleanPath(mainPath);
        for (int level = 0; level < kInstallerDepth; ++level)
            path = QFileInfo(path).path();
        return QUrl::fromLocalFile(path);
    }
    // The main application ships the daemon application beside its executable. When
    // another program runs, the main application is the one that holds this library.
    const QString identifier = QString::fromLatin1(kMainApplicationIdentifier);
    if (main.bundleIdentifier() == identifier)
        return daemonBesideExecutable(main);
    // A preference pane carries its own core; the daemon application carries the pane.
    if (const QString daemon = daemonHoldingPane(coreBundlePath); !daemon.isEmpty())
        return QUrl::fromLocalFile(daemon);
    return daemonBesideExecutable(enclosingApplication(coreBundlePath, identifier));
}

// ---- State -----------------------------------------------------------------------------------------

bool VTRLDaemonManager::isApplicationInstalled() const
{
    return itemExists(installedApplicationURL().toLocalFile());
}

bool VTRLDaemonManager::isLaunchDaemonsServiceInstalled() const
{
    return itemExists(jobFileURL().toLocalFile());
}

bool VTRLDaemonManager::installed() const
{
    return isApplicationInstalled() && isLaunchDaemonsServiceInstalled();
}

bool VTRLDaemonManager::isCurrentVersionRunning() const
{
    const QUrl job = jobFileURL();
    if (!itemExists(job.toLocalFile()))
        return false;
    const QVariant plist = platform::PropertyList::readFile(job.toLocalFile());
    if (plist.typeId() != QMetaType::QVariantMap)
        return false;
    // The file names system paths; the executable is compared where it really is.
    const QString executable = QDir::cleanPath(installedExecutablePath());
    for (const QVariant& argument : plist.toMap().value(QString::fromLatin1(kProgramArgumentsKey)).toList()) {
        if (argument.typeId() == QMetaType::QString &&
            QDir::cleanPath(platform::systemPath(argument.toString())) == executable)
            return true;
    }
    return false;
}

bool VTRLDaemonManager::daemonProcessRuns() const
{
    return !daemonProcessIDs().isEmpty();
}

QList<pid_t> VTRLDaemonManager::daemonProcessIDs() const
{
    // A process of that name counts only when it runs the installed executable: a
    // daemon of another system root, or another copy, is not this service. A root
    // process seen by an ordinary user shows no executable; its first argument (the
    // launcher starts the program by its full path) tells then.
    const QStringList executable = namesOfPath(installedExecutablePath());
    const QString name = QString::fromLatin1(kProcessName);
    QList<pid_t> daemons;
    for (const pid_t pid : platform::processIDs()) {
        const std::optional<platform::ProcessInfo> info = platform::processInfo(pid);
        if (!info)
            continue;
        const platform::ProcessExecutable process = platform::processExecutable(*info);
        if (process.name != name)
            continue;
        const QString path = process.path.isEmpty() ? platform::firstArgument(pid) : process.path;
        if (!path.isEmpty() && executable.contains(QDir::cleanPath(path)))
            daemons.append(pid);
    }
    return daemons;
}

bool VTRLDaemonManager::running() const
{
    return installed() && isCurrentVersionRunning() && daemonProcessRuns();
}

bool VTRLDaemonManager::updateRequired() const
{
    if (!installed())
        return false;
    return bundleVersion(installedApplicationURL()) < bundleVersion(daemonBundleURL());
}

// ---- Operations ----------------------------------------------------------------------------------

void VTRLDaemonManager::start()
{
    VTRLFileManager* files = fileManager();
    QUrl job = jobFileURL();
    const quint64 generation = noticeGeneration();

    // A job of another place or version goes first.
    bool placed = true;
    if (itemExists(job.toLocalFile()) && !isCurrentVersionRunning()) {
        files->unloadDaemonWithPropertyListURL(job);
        placed = files->deleteItemAtURL(job) == kDone;
    }
    // Gone, the job's place is the Linux one.
    job = jobFileURL();
    if (placed && !itemExists(job.toLocalFile())) {
        const QUrl folder = jobFolderURL();
        if (!itemExists(folder.toLocalFile()))
            placed = files->createDirectoryAtURLWithIntermediateDirectories(folder) == kDone;
        placed = placed && files->copyFileAtURL(shippedJobFileURL(), job) == kDone;
        placed = placed && files->changePermissionsOfFileAtURL(job, {QStringLiteral("444")}) == kDone;
        placed = placed && files->changeOwnerOfFileAtURL(job, {QStringLiteral("root:wheel")}) == kDone;
    }
    bool loaded = placed;
    if (placed && !running())
        loaded = files->loadDaemonWithPropertyListURL(job) == kDone;
    emit runningChanged();

    // A job that is not in place or did not load brings no daemon: nothing to wait for.
    if (!loaded || running())
        return;
    waitForNotice(generation);
}

void VTRLDaemonManager::stop()
{
    VTRLFileManager* files = fileManager();
    const QUrl job = jobFileURL();
    // A unit in place would have systemd start the daemon at the next boot, without its job.
    const bool startsAtBoot = itemExists(platform::Launcher::bootUnitPath(QString::fromLatin1(kJobName)));
    if ((running() || startsAtBoot) && files->unloadDaemonWithPropertyListURL(job) != kDone) {
        emit runningChanged();
        return;
    }
    if (itemExists(job.toLocalFile()))
        files->deleteItemAtURL(job);
    emit runningChanged();
}

void VTRLDaemonManager::install()
{
    // Checked before anything changes: a refused bundle leaves the installed service as it is.
    const QString bundle = daemonBundleURL().toLocalFile();
    if (const QString link = linkLeadingOutside(bundle); !link.isEmpty()) {
        platform::systemLog(QStringLiteral("The logging service is not installed: its application %1 holds "
                                           "the link %2, which leads outside it")
                                .arg(bundle, link));
        return;
    }
    // With nothing to copy (a pane opened from the user's folder ships no daemon) or the
    // installed application to copy onto itself, deleting it first would leave none.
    const QString installed = installedApplicationURL().toLocalFile();
    bool keepInstalled = bundle.isEmpty() || sameItem(bundle, installed);
    // A service installed by a later application stays: this older one would take back what
    // that application brought, and nobody asked for it.
    if (!keepInstalled && itemExists(installed)) {
        const qint64 installedBuild = bundleVersion(QUrl::fromLocalFile(installed));
        const qint64 shippedBuild = bundleVersion(QUrl::fromLocalFile(bundle));
        if (installedBuild > shippedBuild) {
            platform::systemLog(
                QStringLiteral("The logging service installed (build %1) is newer than the one "
                               "this application ships (build %2): the installed one is kept")
                    .arg(installedBuild)
                    .arg(shippedBuild));
            keepInstalled = true;
        }
    }
    if (keepInstalled && !itemExists(installed)) {
        platform::systemLog(QStringLiteral("The logging service is not installed: there is no daemon "
                                           "application to install"));
        return;
    }
    VTRLFileManager* files = fileManager();
    const TransactionScope transaction(kStopAtFailure);
    if (running())
        stop();
    // What an earlier installation left in the system's own layout (its database above all)
    // moves to the Linux places before anything is put there.
    const QStringList earlier{installedApplicationURL().toLocalFile(), databaseFileURL().toLocalFile(),
                              jobFileURL().toLocalFile()};
    const QStringList written{supportFolderURL().toLocalFile() + u'/' + QLatin1String(kApplicationName),
                              databaseFolderURL().toLocalFile() + u'/' + QLatin1String(kDatabaseName),
                              jobFolderURL().toLocalFile() + u'/' + QLatin1String(kJobName) + u'.' +
                                  QLatin1String(kJobExtension)};
    if (earlier != written && files->moveEarlierDaemonInstallation() != kDone)
        return;
    const QUrl support = supportFolderURL();
    const QUrl application = QUrl::fromLocalFile(written.front());
    if (!keepInstalled) {
        if (itemExists(application.toLocalFile()) && files->deleteItemAtURL(application) != kDone)
            return;
        if (!itemExists(support.toLocalFile()) &&
            files->createDirectoryAtURLWithIntermediateDirectories(support) != kDone)
            return;
        if (itemExists(application.toLocalFile()) && files->deleteItemAtURL(application) != kDone)
            return;
        if (files->copyFileAtURL(QUrl::fromLocalFile(bundle), application) != kDone)
            return;
    }
    if (files->changeOwnerOfFileAtURL(support, {QStringLiteral("-R"), QStringLiteral("root")}) != kDone ||
        files->changePermissionsOfFileAtURL(support, {QStringLiteral("755")}) != kDone)
        return;
    // The record names every user's files: its folder is root's alone.
    const QUrl database = databaseFolderURL();
    if (!itemExists(database.toLocalFile()) &&
        files->createDirectoryAtURLWithIntermediateDirectories(database) != kDone)
        return;
    struct stat status
    {};
    const bool private0700 = ::stat(QFile::encodeName(database.toLocalFile()).constData(), &status) == 0 &&
                             status.st_uid == 0 && (status.st_mode & 07777) == 0700;
    if (!private0700 && (files->changeOwnerOfFileAtURL(database, {QStringLiteral("root:wheel")}) != kDone ||
                         files->changePermissionsOfFileAtURL(database, {QStringLiteral("700")}) != kDone))
        return;
    // The daemon owns its bus name only under the installed rules.
    if (!installBusPolicy())
        return;
    start();
    installPolkitAction();
}

void VTRLDaemonManager::uninstall()
{
    const TransactionScope transaction(kStopAtFailure);
    if (isConnected())
        disconnect();
    stop();
    removeSystemFiles();
}

void VTRLDaemonManager::update()
{
    if (!updateRequired())
        return;
    const TransactionScope transaction(kStopAtFailure);
    uninstall();
    install();
}
