// The system's files of the logging service's installation: the system bus's policy for its
// names and the polkit action of the privileged programs.
#include "core/daemon/VTRLDaemonManager.h"

#include "core/files/VTRLFileManager.h"
#include "core/files/VTRLFileManagerError.h"
#include "core/support/CoreBundle.h"

#include "platform/bus/SystemBus.h"
#include "platform/fs/FileOperations.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/PackageOwnership.h"
#include "platform/system/SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr int kDone = VTRLFileManagerResult::Done;
constexpr int kFailed = VTRLFileManagerResult::Failed;

constexpr char kHelperMarker[] = "@VANTREL_HELPER_PATH@";
constexpr char kDiskutilMarker[] = "@VANTREL_DISKUTIL_PATH@";
constexpr char kMdutilMarker[] = "@VANTREL_MDUTIL_PATH@";
// The template is a small XML file; anything larger is not the one shipped.
constexpr qint64 kMaxTemplateBytes = 256 * 1024;

// A file a package installed belongs to the package: its own paths, its own removal.
bool ownedByPackage(const QUrl& url)
{
    return platform::PackageOwnership::shared().ownerOf(url.toLocalFile()).kind ==
           platform::PackageOwner::Kind::Debian;
}

// Why the path may not stand in the polkit action; empty when it may.
QString pathRefusal(const QString& path)
{
    if (!path.startsWith(u'/'))
        return QStringLiteral("%1 is not an absolute path").arg(path);
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'0' && u <= u'9') || u == u'/' || u == u'.' || u == u'_' || u == u'-' ||
                             u == u'+' || u == u' ';
        if (!allowed)
            return QStringLiteral(
                       "%1 holds a character the polkit action cannot carry as it is (only letters, "
                       "digits, \"/\", \".\", \"_\", \"-\", \"+\" and spaces)")
                .arg(path);
    }
    return {};
}

// Puts the file at `source` in place of the system file `target` (making its folder when
// missing): root's, mode 0644.
bool placeSystemFile(VTRLFileManager* files, const QUrl& source, const QUrl& target)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(target.toLocalFile()).path());
    if (!platform::FileOperations::itemExists(folder.toLocalFile()) &&
        files->createDirectoryAtURLWithIntermediateDirectories(folder) != kDone)
        return false;
    return files->copyFileAtURL(source, target) == kDone &&
           files->changeOwnerOfFileAtURL(target, {QStringLiteral("root:wheel")}) == kDone &&
           files->changePermissionsOfFileAtURL(target, {QStringLiteral("644")}) == kDone;
}

// Records a refusal of the installation in the file manager's transaction, where the
// caller finds it, and in the system log.
void refuse(VTRLFileManager* files, const QString& sentence, const QUrl& about)
{
    platform::systemLog(QStringLiteral("The logging service's installation: %1").arg(sentence));
    files->addTransactionError(
        VTRLFileManagerError(sentence, kFailed, about.toLocalFile(), about.toLocalFile()));
}

} // namespace

QUrl VTRLDaemonManager::shippedBusPolicyURL()
{
    const QString path =
        VTRLCoreBundle().pathForResource(QFileInfo(QLatin1String(kBusPolicyName)).completeBaseName(),
                                         QFileInfo(QLatin1String(kBusPolicyName)).suffix());
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QUrl VTRLDaemonManager::shippedPolkitActionTemplateURL()
{
    const QString name = QString::fromLatin1(kPolkitActionTemplateName);
    const QString path =
        VTRLCoreBundle().pathForResource(QFileInfo(name).completeBaseName(), QFileInfo(name).suffix());
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QUrl VTRLDaemonManager::busPolicyURL()
{
    return QUrl::fromLocalFile(platform::systemPlacePath(platform::SystemPlace::BusPolicies) + u'/' +
                               QLatin1String(kBusPolicyName));
}

QUrl VTRLDaemonManager::polkitActionURL()
{
    return QUrl::fromLocalFile(platform::systemPlacePath(platform::SystemPlace::PolkitActions) + u'/' +
                               QLatin1String(kPolkitActionName));
}

std::optional<QByteArray> VTRLDaemonManager::polkitActionText(const QByteArray& actionTemplate,
                                                              const QString& helper, const QString& diskutil,
                                                              const QString& mdutil, QString* why)
{
    for (const QString& path : {helper, diskutil, mdutil}) {
        if (const QString refusal = pathRefusal(path); !refusal.isEmpty()) {
            if (why)
                *why = refusal;
            return std::nullopt;
        }
    }
    // The paths hold no "@": nothing filled in is read as a marker.
    QByteArray text = actionTemplate;
    text.replace(kHelperMarker, helper.toUtf8());
    text.replace(kDiskutilMarker, diskutil.toUtf8());
    text.replace(kMdutilMarker, mdutil.toUtf8());
    return text;
}

bool VTRLDaemonManager::installBusPolicy()
{
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    const QUrl target = busPolicyURL();
    if (ownedByPackage(target))
        return true;
    const QUrl shipped = shippedBusPolicyURL();
    if (shipped.isEmpty()) {
        refuse(files,
               QStringLiteral("the bus policy %1 is not shipped in the core's resources")
                   .arg(QLatin1String(kBusPolicyName)),
               target);
        return false;
    }
    if (!placeSystemFile(files, shipped, target))
        return false;
    // The bus also reads its folder again when it notices the change; asked, it does so now.
    if (!platform::reloadSystemBusConfiguration())
        platform::systemLog(QStringLiteral("The logging service's installation: the system bus did not read "
                                           "its rules again; it does when it notices %1")
                                .arg(target.toLocalFile()));
    return true;
}

bool VTRLDaemonManager::installPolkitAction()
{
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    const QUrl target = polkitActionURL();
    // The package's own action names the package's programs.
    if (ownedByPackage(target))
        return true;
    QFile shipped(shippedPolkitActionTemplateURL().toLocalFile());
    if (shipped.fileName().isEmpty() || !shipped.open(QIODevice::ReadOnly) ||
        shipped.size() > kMaxTemplateBytes) {
        refuse(files,
               QStringLiteral("the polkit action's template %1 is not shipped in the core's resources")
                   .arg(QLatin1String(kPolkitActionTemplateName)),
               target);
        return false;
    }
    // The programs of the installed application's own core: root's, where nobody else can
    // exchange them.
    const QString core = supportFolderURL().toLocalFile() + u'/' + QLatin1String(kApplicationName) + u'/' +
                         QLatin1String(kInstalledCoreSubpath) + u'/';
    QString why;
    const std::optional<QByteArray> text = polkitActionText(
        shipped.readAll(), core + QLatin1String(kHelperProgramName),
        core + QLatin1String(kDiskutilProgramName), core + QLatin1String(kMdutilProgramName), &why);
    if (!text) {
        refuse(files, QStringLiteral("the polkit action is not installed: %1").arg(why), target);
        return false;
    }
    const QTemporaryDir folder;
    const QString written = folder.filePath(QLatin1String(kPolkitActionName));
    QFile file(written);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(*text) != text->size() ||
        !file.flush()) {
        refuse(files, QStringLiteral("the polkit action cannot be prepared in a temporary folder"), target);
        return false;
    }
    file.close();
    return placeSystemFile(files, QUrl::fromLocalFile(written), target);
}

void VTRLDaemonManager::removeSystemFiles()
{
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    const QUrl policy = busPolicyURL();
    if (platform::FileOperations::itemExists(policy.toLocalFile()) && !ownedByPackage(policy) &&
        files->deleteItemAtURL(policy) == kDone)
        platform::reloadSystemBusConfiguration();
    const QUrl action = polkitActionURL();
    if (platform::FileOperations::itemExists(action.toLocalFile()) && !ownedByPackage(action))
        files->deleteItemAtURL(action);
}
