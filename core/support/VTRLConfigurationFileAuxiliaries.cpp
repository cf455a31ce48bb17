#include "support/VTRLConfigurationFileAuxiliaries.h"

#include "model/VTRLModelArchiving.h"
#include "platform/AtomicFile.h"
#include "platform/DomainFolders.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString folderPath(bool old)
{
    const QString support = platform::folderPath(platform::Folder::ApplicationSupport, platform::UserDomain);
    return support + QLatin1Char('/') +
           QLatin1String(old ? VTRLConfigurationFileAuxiliaries::kOldFolderName
                             : VTRLConfigurationFileAuxiliaries::kFolderName);
}

QString filePath(const QString& name, bool old)
{
    return folderPath(old) + QLatin1Char('/') + name + QLatin1Char('.') +
           QLatin1String(VTRLConfigurationFileAuxiliaries::kExtension);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Files larger than any property list we read are not ours.
    if (file.size() > platform::PropertyList::kMaxPropertyListBytes)
        return {};
    QByteArray bytes = file.read(platform::PropertyList::kMaxPropertyListBytes + 1);
    if (bytes.isNull())
        bytes = QByteArray(""); // read, and empty
    return bytes;
}

QVariant loadPropertyList(const QString& name, bool old)
{
    if (name.isEmpty())
        return {};
    const QByteArray data = readBytes(filePath(name, old));
    if (data.isEmpty())
        return {};
    const QVariant value = VTRLModelArchiving::unarchivedObject(data);
    if (platform::KeyedArchive::isNull(value))
        return {};
    return value;
}

} // namespace

bool VTRLConfigurationFileAuxiliaries::configurationFileWithNameExists(const QString& name, bool old)
{
    return !name.isEmpty() && QFileInfo::exists(filePath(name, old));
}

QUrl VTRLConfigurationFileAuxiliaries::urlForConfigurationFileWithName(const QString& name, bool old)
{
    return QUrl::fromLocalFile(filePath(name, old));
}

bool VTRLConfigurationFileAuxiliaries::writeData(const QByteArray& data, const QString& toConfigurationFileWithName)
{
    const QString& name = toConfigurationFileWithName;
    if (name.isEmpty() || data.isEmpty())
        return false;
    const QString folder = folderPath(false);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    // Atomically: a crash or a full disk must not leave a truncated list behind (an
    // emptied "ExcludedDirectories" would expose the user's protected folders).
    return platform::writeFileAtomically(filePath(name, false), data);
}

QByteArray VTRLConfigurationFileAuxiliaries::loadDataFromConfigurationFileWithName(const QString& name)
{
    if (name.isEmpty())
        return {};
    return readBytes(filePath(name, false));
}

bool VTRLConfigurationFileAuxiliaries::writePropertyList(const QVariant& propertyList,
                                                         const QString& toConfigurationFileWithName)
{
    if (toConfigurationFileWithName.isEmpty())
        return false;
    const QVariant root = propertyList.isValid() ? propertyList : platform::KeyedArchive::null();
    const QByteArray data = VTRLModelArchiving::archivedData(root);
    if (data.isEmpty())
        return false;
    return writeData(data, toConfigurationFileWithName);
}

QVariant VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(const QString& name)
{
    return loadPropertyList(name, false);
}

QVariant VTRLConfigurationFileAuxiliaries::loadPropertyListFromOldConfigurationFileWithName(const QString& name)
{
    return loadPropertyList(name, true);
}
