/*
 * Gathers facts about the machine and its operating system from environment overrides, small
 * files, uname and sysconf. No fact is kept here between calls. A source that fails gives an empty
 * or zero value, or nullopt for the model, without reporting an error.
 */
#include "platform/system/SystemInfo.h"

#include "platform/plist/PropertyList.h"
#include "platform/system/DomainFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariantMap>

#include <sys/utsname.h>
#include <unistd.h>

namespace platform::SystemInfo {

namespace {

// Nothing the facts come from is longer than this.
constexpr qint64 kMaxFactFileBytes = 64 * 1024;

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A longer file is cut at the limit rather than refused, and a failed read looks like an empty
    // file.
    return file.read(kMaxFactFileBytes);
}

QString kernelRelease()
{
    struct utsname system;
    if (::uname(&system) != 0)
        return {};
    return QString::fromLatin1(system.release);
}

// VERSION_ID of an os-release file, its quotes removed.
QString osReleaseVersion(const QByteArray& text)
{
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith("VERSION_ID="))
            continue;
        QByteArray value = trimmed.mid(int(sizeof("VERSION_ID=") - 1));
        // Only a matching pair is removed: "22.04" in quotes becomes 22.04. The size check keeps a
        // lone quote character from counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return {};
}

QString sysfsRoot()
{
    const QString root = qEnvironmentVariable("VANTREL_SYSFS");
    return root.isEmpty() ? QStringLiteral("/sys") : QDir::cleanPath(root);
}

} // namespace

QString machine()
{
    QString name = qEnvironmentVariable("VANTREL_MACHINE");
    if (name.isEmpty()) {
        struct utsname system;
        if (::uname(&system) != 0)
            return {};
        name = QString::fromLatin1(system.machine);
    }
    // The environment's value passes through here too, so either source gives the same name.
    if (name == QLatin1String("aarch64"))
        return QStringLiteral("arm64");
    return name;
}

QString SystemVersion::versionText() const
{
    return QStringLiteral("Version %1 (Build %2)").arg(productVersion, build);
}

SystemVersion systemVersion()
{
    SystemVersion version;
    const QString plist = systemPath(QStringLiteral("/System/Library/CoreServices/SystemVersion.plist"));
    // Existence alone decides: a plist lacking a key leaves that text empty, with no fallback to
    // os-release.
    if (QFileInfo::exists(plist)) {
        const QVariantMap info = PropertyList::readFile(plist).toMap();
        version.productVersion = info.value(QStringLiteral("ProductVersion")).toString();
        version.build = info.value(QStringLiteral("ProductBuildVersion")).toString();
    } else {
        version.productVersion = osReleaseVersion(readSmallFile(QStringLiteral("/etc/os-release")));
        version.build = kernelRelease();
    }
    static const QRegularExpression numbers(QStringLiteral("\\d+"));
    int* const fields[] = {&version.major, &version.minor, &version.fix};
    int index = 0;
    // "14.2.1" fills 14, 2 and 1, while "12" leaves the other two at 0. The index bound stops a
    // fourth number from writing past the array.
    for (auto it = numbers.globalMatch(version.productVersion); it.hasNext() && index < 3; ++index)
        *fields[index] = it.next().captured().toInt();
    return version;
}

std::optional<QString> hardwareModel()
{
    const QString model =
        QString::fromUtf8(readSmallFile(sysfsRoot() + QStringLiteral("/devices/virtual/dmi/id/product_name")))
            .trimmed();
    if (model.isEmpty())
        return std::nullopt;
    return model;
}

quint64 physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, which would turn into a huge number once unsigned.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened before multiplying, since the product can exceed a 32-bit long: 2097152 pages of
    // 4096 bytes are 8 GiB.
    return quint64(pages) * quint64(pageSize);
}

unsigned long processorCount()
{
    const long count = ::sysconf(_SC_NPROCESSORS_CONF);
    return count > 0 ? static_cast<unsigned long>(count) : 0;
}

} // namespace platform::SystemInfo
