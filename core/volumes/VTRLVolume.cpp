#include "volumes/VTRLVolume.h"

#include "volumes/VTRLDevice.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLVolume::staticModelClass();
const QString kBlessed = QStringLiteral("blessed");
const QString kActiveSystemVolume = QStringLiteral("activeSystemVolume");
const QString kNetworkVolume = QStringLiteral("networkVolume");
const QString kTotalBytes = QStringLiteral("totalBytes");
const QString kFreeBytes = QStringLiteral("freeBytes");
const QString kTimeMachineVolume = QStringLiteral("timeMachineVolume");
const QString kDiskImageURL = QStringLiteral("diskImageURL");
const QString kDevice = QStringLiteral("device");
const QString kIdentifier = QStringLiteral("identifier");
const QString kUuid = QStringLiteral("uuid");
const QString kSourceURL = QStringLiteral("sourceURL");
const QString kUsedBytes = QStringLiteral("usedBytes");
const QString kDiskUsage = QStringLiteral("diskUsage");

// Byte counts are archived as integers, which are signed: larger counts are not written.
std::optional<quint64> byteCount(const std::optional<qint64>& value)
{
    if (!value || *value < 0)
        return std::nullopt;
    return quint64(*value);
}

QVariant archivedByteCount(const std::optional<quint64>& value)
{
    if (!value || *value > quint64(std::numeric_limits<qint64>::max()))
        return {};
    return QVariant::fromValue(qint64(*value));
}

} // namespace

const VTRLModelClass& VTRLVolume::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLVolume"), &VTRLDirectory::staticModelClass(),
                                    &VTRLModelClass::make<VTRLVolume>);
    return cls;
}

QString VTRLVolume::timeMachineBackupDirectoryName()
{
    return QStringLiteral("Backups.backupdb");
}

QUrl VTRLVolume::timeMachineBackupDirectoryURL() const
{
    const QUrl base = url();
    if (base.isEmpty())
        return {};
    QString path = base.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    QUrl result = base;
    result.setPath(path + timeMachineBackupDirectoryName());
    return result;
}

void VTRLVolume::setBlessed(std::optional<bool> value)
{
    storeAtomic(m_blessed, value);
    didChangeValueForKey(kBlessed);
}

void VTRLVolume::setActiveSystemVolume(std::optional<bool> value)
{
    storeAtomic(m_activeSystemVolume, value);
    didChangeValueForKey(kActiveSystemVolume);
}

void VTRLVolume::setNetworkVolume(std::optional<bool> value)
{
    storeAtomic(m_networkVolume, value);
    didChangeValueForKey(kNetworkVolume);
}

void VTRLVolume::setTotalBytes(std::optional<quint64> value)
{
    storeAtomic(m_totalBytes, value);
    didChangeValueForKey(kTotalBytes);
}

void VTRLVolume::setFreeBytes(std::optional<quint64> value)
{
    storeAtomic(m_freeBytes, value);
    didChangeValueForKey(kFreeBytes);
}

void VTRLVolume::setTimeMachineVolume(std::optional<bool> value)
{
    storeAtomic(m_timeMachineVolume, value);
    didChangeValueForKey(kTimeMachineVolume);
}

void VTRLVolume::setDiskImageURL(const QUrl& url)
{
    storeAtomic(m_diskImageURL, url);
    didChangeValueForKey(kDiskImageURL);
}

void VTRLVolume::setDevice(const std::weak_ptr<VTRLDevice>& device)
{
    storeAtomic(m_device, device);
    didChangeValueForKey(kDevice);
}

void VTRLVolume::setIdentifier(const QString& identifier)
{
    storeAtomic(m_identifier, identifier);
    didChangeValueForKey(kIdentifier);
}

void VTRLVolume::setUuid(const QString& uuid)
{
    storeAtomic(m_uuid, uuid);
    didChangeValueForKey(kUuid);
}

void VTRLVolume::setSourceURL(const QUrl& url)
{
    storeAtomic(m_sourceURL, url);
    didChangeValueForKey(kSourceURL);
}

std::optional<quint64> VTRLVolume::usedBytes() const
{
    const auto total = totalBytes();
    const auto free = freeBytes();
    if (!total || !free)
        return std::nullopt;
    return *free > *total ? 0 : *total - *free;
}

std::optional<double> VTRLVolume::diskUsage() const
{
    const auto total = totalBytes();
    const auto used = usedBytes();
    if (!total || !used || *total == 0)
        return std::nullopt;
    return double(*used) / double(*total);
}

QVariant VTRLVolume::value(const QString& key) const
{
    if (key == kBlessed)
        return nullable(blessed());
    if (key == kActiveSystemVolume)
        return nullable(activeSystemVolume());
    if (key == kNetworkVolume)
        return nullable(networkVolume());
    if (key == kTotalBytes)
        return nullable(totalBytes());
    if (key == kFreeBytes)
        return nullable(freeBytes());
    if (key == kTimeMachineVolume)
        return nullable(timeMachineVolume());
    if (key == kDiskImageURL)
        return nullable(diskImageURL());
    if (key == kIdentifier)
        return nullable(identifier());
    if (key == kUuid)
        return nullable(uuid());
    if (key == kSourceURL)
        return nullable(sourceURL());
    if (key == kUsedBytes)
        return nullable(usedBytes());
    if (key == kDiskUsage)
        return nullable(diskUsage());
    return VTRLDirectory::value(key);
}

void VTRLVolume::encodeWithCoder(platform::KeyedArchiver& coder) const
{
    VTRLDirectory::encodeWithCoder(coder);
    coder.encodeObject(nullable(blessed()), kBlessed);
    coder.encodeObject(nullable(activeSystemVolume()), kActiveSystemVolume);
    coder.encodeObject(nullable(networkVolume()), kNetworkVolume);
    coder.encodeObject(archivedByteCount(totalBytes()), kTotalBytes);
    coder.encodeObject(archivedByteCount(freeBytes()), kFreeBytes);
    coder.encodeObject(nullable(timeMachineVolume()), kTimeMachineVolume);
    coder.encodeObject(nullable(identifier()), kIdentifier);
    coder.encodeObject(nullable(diskImageURL()), kDiskImageURL);
    coder.encodeObject(nullable(uuid()), kUuid);
    coder.encodeObject(nullable(sourceURL()), kSourceURL);
}

void VTRLVolume::initWithCoder(platform::KeyedUnarchiver& coder)
{
    VTRLDirectory::initWithCoder(coder);
    setBlessed(coder.decodeBool(kBlessed));
    setActiveSystemVolume(coder.decodeBool(kActiveSystemVolume));
    setNetworkVolume(coder.decodeBool(kNetworkVolume));
    setTotalBytes(byteCount(coder.decodeInteger(kTotalBytes)));
    setFreeBytes(byteCount(coder.decodeInteger(kFreeBytes)));
    setTimeMachineVolume(coder.decodeBool(kTimeMachineVolume));
    setIdentifier(coder.decodeString(kIdentifier));
    setDiskImageURL(coder.decodeUrl(kDiskImageURL));
    setUuid(coder.decodeString(kUuid));
    setSourceURL(coder.decodeUrl(kSourceURL));
}

void VTRLVolume::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLDirectory::copyFieldsTo(copy);
    auto& c = static_cast<VTRLVolume&>(copy);
    c.setBlessed(blessed());
    c.setActiveSystemVolume(activeSystemVolume());
    c.setNetworkVolume(networkVolume());
    c.setTotalBytes(totalBytes());
    c.setFreeBytes(freeBytes());
    c.setTimeMachineVolume(timeMachineVolume());
    c.setDiskImageURL(diskImageURL());
    c.setIdentifier(identifier());
    c.setUuid(uuid());
    c.setSourceURL(sourceURL());
}
