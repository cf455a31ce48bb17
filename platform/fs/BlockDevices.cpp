/*
 * Answers questions about block devices from two sources: sysfs entries give names, parent disks
 * and loop backing files, and a libblkid probe of the device node gives the identifiers. A name
 * handed in is checked by isPlainName(), directly or through exists(), before it becomes part of a
 * path. Nothing read from the system is kept between calls, so each answer reflects the moment it
 * was asked for. Failures show as empty values, not as errors.
 */
#include "platform/fs/BlockDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <blkid.h>

namespace platform::BlockDevices {

namespace {

// sysfs attributes are one short line; anything longer is not what we expect.
constexpr qint64 kMaximumAttributeBytes = 8192;

QString classBlock()
{
    return sysfsRoot() + QStringLiteral("/class/block");
}

// A slash or a dot entry would lead the joined path out of the folder the name is appended to, so
// "../sda" is turned away.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

QString readAttribute(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(kMaximumAttributeBytes)).trimmed();
}

// The value belongs to the probe, so it is copied into a QString before probeFile() frees the
// probe.
QString lookupValue(blkid_probe probe, const char* key)
{
    const char* value = nullptr;
    if (blkid_probe_lookup_value(probe, key, &value, nullptr) != 0 || !value)
        return {};
    return QString::fromUtf8(value);
}

QString deviceNodeFolder()
{
    const QString dev = qEnvironmentVariable("VANTREL_DEVFS");
    return dev.isEmpty() ? QStringLiteral("/dev") : QDir::cleanPath(dev);
}

// The identifiers of any file or device node.
Identifiers probeFile(const QString& path)
{
    Identifiers ids;
    const QByteArray encoded = QFile::encodeName(path);
    blkid_probe pr = blkid_new_probe_from_filename(encoded.constData());
    if (!pr)
        return ids;
    blkid_probe_enable_superblocks(pr, 1);
    blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL);
    blkid_probe_enable_partitions(pr, 1);
    // PART_ENTRY_UUID is only reported with this flag: it comes from the partition table around
    // the device, not from the device's own contents.
    blkid_probe_set_partitions_flags(pr, BLKID_PARTS_ENTRY_DETAILS);
    // Only 0 is a result. Nothing found, conflicting signatures and read errors all leave the four
    // fields empty.
    if (blkid_do_safeprobe(pr) == 0) {
        ids.volumeUUID = lookupValue(pr, "UUID");
        ids.fsType = lookupValue(pr, "TYPE");
        ids.label = lookupValue(pr, "LABEL");
        ids.mediaUUID = lookupValue(pr, "PART_ENTRY_UUID");
    }
    blkid_free_probe(pr);
    return ids;
}

} // namespace

QString sysfsRoot()
{
    const QString root = qEnvironmentVariable("VANTREL_SYSFS");
    return root.isEmpty() ? QStringLiteral("/sys") : QDir::cleanPath(root);
}

QStringList names()
{
    return QDir(classBlock()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool exists(const QString& name)
{
    return isPlainName(name) && QFileInfo::exists(classBlock() + u'/' + name);
}

QString wholeDisk(const QString& name)
{
    if (!exists(name))
        return {};
    const QString entry = classBlock() + u'/' + name;
    if (!QFileInfo::exists(entry + QStringLiteral("/partition")))
        return name;
    // A partition's folder lies inside its disk's folder.
    const QString real = QFileInfo(entry).canonicalFilePath();
    // For ".../block/sda/sda1" the absolute path of the folder is ".../block/sda", whose last
    // component "sda" is the disk.
    const QString parent = QFileInfo(QFileInfo(real).absolutePath()).fileName();
    return parent.isEmpty() ? name : parent;
}

QString loopBackingFile(const QString& name)
{
    if (!exists(name))
        return {};
    // A device without a loop folder has no such attribute, and the failed read gives the empty
    // answer.
    QString path = readAttribute(classBlock() + u'/' + name + QStringLiteral("/loop/backing_file"));
    // The kernel marks a backing file that was deleted while attached.
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

QString nameForMount(const MountEntry& mount)
{
    const QString link = sysfsRoot() + QStringLiteral("/dev/block/") + mount.deviceNumber();
    // sysfs keeps one link per device number, such as 8:1, and the last component of its target is
    // the kernel name.
    if (QFileInfo(link).isSymLink()) {
        const QString name = QFileInfo(QFileInfo(link).symLinkTarget()).fileName();
        if (exists(name))
            return name;
    }
    // Some file systems, btrfs among them, report a device number that no block device has, so the
    // source decides here. Its last component counts only when sysfs lists it.
    if (mount.source.startsWith(QLatin1String("/dev/"))) {
        const QString name = QFileInfo(mount.source).fileName();
        if (exists(name))
            return name;
    }
    return {};
}

Identifiers probe(const QString& name)
{
    if (!isPlainName(name))
        return {};
    return probeFile(deviceNodeFolder() + u'/' + name);
}

QString syntheticUUID(unsigned major, unsigned minor)
{
    // A fixed namespace, so one device number always gives the same uuid.
    static const QUuid ns(QStringLiteral("{6f0c5a52-3e1b-4c69-9d4e-2b7a51c0e8d3}"));
    // A version 5 uuid is a hash of the namespace and this text ("dev:8:1" for device 8:1), so
    // changing either changes every uuid given out before.
    return QUuid::createUuidV5(ns, QStringLiteral("dev:%1:%2").arg(major).arg(minor).toUtf8())
        .toString(QUuid::WithoutBraces);
}

} // namespace platform::BlockDevices
