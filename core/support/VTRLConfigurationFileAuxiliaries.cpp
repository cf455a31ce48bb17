/*
 * Maps a configuration name to one file path and moves raw bytes or archived values through it.
 * Values are archived and then handed to the same writer as raw bytes; both kinds of reading share
 * one size-limited reader. Each public call that takes a name checks it before a path is built,
 * since the path helper joins whatever it is given. Lookups and value loading can be pointed at
 * the older folder, but writing goes to the current one.
 */
#include "core/support/VTRLConfigurationFileAuxiliaries.h"

#include "core/model/VTRLModelArchiving.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileContents.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/plist/PropertyList.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/OwnFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString folderPath(bool old)
{
    // The class name is required: an unqualified call would find this function itself and recurse
    // without end.
    return VTRLConfigurationFileAuxiliaries::folderPath(old);
}

// Does not check the name, so callers must do so first.
QString filePath(const QString& name, bool old)
{
    return folderPath(old) + QLatin1Char('/') + name + QLatin1Char('.') +
           QLatin1String(VTRLConfigurationFileAuxiliaries::kExtension);
}

// Null means the file could not be read, and empty but not null means it held nothing.
// loadPropertyList() treats both as no value, while callers that load the raw bytes can tell them
// apart.
QByteArray readBytes(const QString& path)
{
    // Files larger than any property list we read are not ours.
    std::optional<QByteArray> bytes =
        platform::readFileUpTo(path, platform::PropertyList::kMaxPropertyListBytes);
    if (!bytes)
        return {};
    if (bytes->isNull())
        bytes = QByteArray(""); // read, and empty
    return *bytes;
}

QVariant loadPropertyList(const QString& name, bool old)
{
    if (!VTRLConfigurationFileAuxiliaries::isValidConfigurationFileName(name))
        return {};
    const QByteArray data = readBytes(filePath(name, old));
    if (data.isEmpty())
        return {};
    const QVariant value = VTRLModelArchiving::unarchivedObject(data);
    // The archive's null marker is turned into an invalid QVariant, so callers have one form of
    // absence to test for.
    if (platform::KeyedArchive::isNull(value))
        return {};
    return value;
}

} // namespace

QString VTRLConfigurationFileAuxiliaries::folderPath(bool old)
{
    if (!old)
        return platform::ownFolder(platform::OwnFolder::Config);
    const QString support = platform::folderPath(platform::Folder::ApplicationSupport, platform::UserDomain);
    return support + QLatin1Char('/') + QLatin1String(kOldFolderName);
}

bool VTRLConfigurationFileAuxiliaries::isValidConfigurationFileName(const QString& name)
{
    // Only the whole names "." and ".." are refused, so "..a" passes. A NUL would end the path
    // early in the C calls beneath and drop the extension.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

bool VTRLConfigurationFileAuxiliaries::configurationFileWithNameExists(const QString& name, bool old)
{
    return isValidConfigurationFileName(name) && QFileInfo::exists(filePath(name, old));
}

QUrl VTRLConfigurationFileAuxiliaries::urlForConfigurationFileWithName(const QString& name, bool old)
{
    if (!isValidConfigurationFileName(name))
        return {};
    return QUrl::fromLocalFile(filePath(name, old));
}

bool VTRLConfigurationFileAuxiliaries::writeData(const QByteArray& data,
                                                 const QString& toConfigurationFileWithName)
{
    const QString& name = toConfigurationFileWithName;
    // Refusing empty data keeps a failed conversion from blanking a list that is already stored.
    if (!isValidConfigurationFileName(name) || data.isEmpty())
        return false;
    if (!platform::makeOwnFolder(platform::OwnFolder::Config))
        return false;
    // Atomically: a crash or a full disk must not leave a truncated list behind (an
    // emptied "ExcludedDirectories" would expose the user's protected folders).
    return platform::writeFileAtomically(filePath(name, false), data);
}

QByteArray VTRLConfigurationFileAuxiliaries::loadDataFromConfigurationFileWithName(const QString& name)
{
    if (!isValidConfigurationFileName(name))
        return {};
    return readBytes(filePath(name, false));
}

bool VTRLConfigurationFileAuxiliaries::writePropertyList(const QVariant& propertyList,
                                                         const QString& toConfigurationFileWithName)
{
    if (!isValidConfigurationFileName(toConfigurationFileWithName))
        return false;
    const QVariant root = propertyList.isValid() ? propertyList : platform::KeyedArchive::null();
    const QByteArray data = VTRLModelArchiving::archivedData(root);
    // Leaving before the write keeps the earlier file when the value has no archived form.
    if (data.isEmpty())
        return false;
    return writeData(data, toConfigurationFileWithName);
}

QVariant VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(const QString& name)
{
    return loadPropertyList(name, false);
}

QVariant
VTRLConfigurationFileAuxiliaries::loadPropertyListFromOldConfigurationFileWithName(const QString& name)
{
    return loadPropertyList(name, true);
}
