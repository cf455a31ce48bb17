/*
 * Describes a volume's fields to the model system and computes the values derived from them. Each
 * field has a descriptor in Fields, and the setters write through it instead of assigning the
 * member. The table of descriptors is handed to the model class together with the parent class and
 * a factory. Used bytes and disk usage are not stored but worked out from the two byte counts
 * whenever they are asked for.
 */
#include "core/volumes/VTRLVolume.h"

#include "core/model/VTRLModelField.h"
#include "core/volumes/VTRLDevice.h"

#include <limits>

namespace {

// Byte counts are archived as integers, which are signed: larger counts are not written,
// and a negative one reads as unknown.
struct ByteCount : VTRLFieldCodec<std::optional<quint64>>
{
    static QVariant encode(const std::optional<quint64>& value)
    {
        // An unknown count and one above 2^63 - 1 both give an invalid variant; casting the large
        // one would make it negative.
        if (!value || *value > quint64(std::numeric_limits<qint64>::max()))
            return {};
        return QVariant::fromValue(qint64(*value));
    }
    static bool decode(platform::KeyedUnarchiver& coder, const QString& key, std::optional<quint64>& out)
    {
        const std::optional<qint64> value = coder.decodeInteger(key);
        out = value && *value >= 0 ? std::optional<quint64>(quint64(*value)) : std::nullopt;
        // The result is true even without a usable number: the count just becomes unknown, so an
        // archived -1 does not make decoding fail.
        return true;
    }
};

using Count = VTRLField<VTRLVolume, std::optional<quint64>, ByteCount>;

} // namespace

// Nested in the class so that the descriptors can name its private members.
struct VTRLVolume::Fields
{
    static constexpr VTRLField blessed{u"blessed", &VTRLVolume::m_blessed};
    static constexpr VTRLField activeSystemVolume{u"activeSystemVolume", &VTRLVolume::m_activeSystemVolume};
    static constexpr VTRLField networkVolume{u"networkVolume", &VTRLVolume::m_networkVolume};
    static constexpr Count totalBytes{u"totalBytes", &VTRLVolume::m_totalBytes};
    static constexpr Count freeBytes{u"freeBytes", &VTRLVolume::m_freeBytes};
    static constexpr VTRLField timeMachineVolume{u"timeMachineVolume", &VTRLVolume::m_timeMachineVolume};
    static constexpr VTRLField identifier{u"identifier", &VTRLVolume::m_identifier};
    static constexpr VTRLField diskImageURL{u"diskImageURL", &VTRLVolume::m_diskImageURL};
    static constexpr VTRLField uuid{u"uuid", &VTRLVolume::m_uuid};
    static constexpr VTRLField sourceURL{u"sourceURL", &VTRLVolume::m_sourceURL};
    // Not owned: the device owns its volumes.
    static constexpr VTRLField<VTRLVolume, std::weak_ptr<VTRLDevice>, VTRLStoredOnly> device{
        u"device", &VTRLVolume::m_device, {.archived = false, .copied = false, .keyed = false}};
    // Derived keys have a name and a getter but no member behind them, so there is nothing to set.
    static constexpr VTRLDerivedKey<VTRLVolume> usedBytes{u"usedBytes", VTRLAnswerOf<&VTRLVolume::usedBytes>};
    static constexpr VTRLDerivedKey<VTRLVolume> diskUsage{u"diskUsage", VTRLAnswerOf<&VTRLVolume::diskUsage>};
    // Only this table reaches the model class. A descriptor declared above but left out here would
    // be unknown to it.
    static constexpr auto table = VTRLFieldTable(&blessed, &activeSystemVolume, &networkVolume, &totalBytes,
                                                 &freeBytes, &timeMachineVolume, &identifier, &diskImageURL,
                                                 &uuid, &sourceURL, &device, &usedBytes, &diskUsage);
};

namespace {
// Calls staticModelClass() as this file's statics are initialized, so the class description need
// not wait for a first volume.
[[maybe_unused]] const VTRLModelClass& registered = VTRLVolume::staticModelClass();
} // namespace

const VTRLModelClass& VTRLVolume::staticModelClass()
{
    // A local static is built once, even with several threads, and its initializer asks for the
    // parent's description first, so the order of static initialization across files does not
    // matter.
    static const VTRLModelClass cls(QStringLiteral("VTRLVolume"), &VTRLDirectory::staticModelClass(),
                                    &VTRLModelClass::make<VTRLVolume>, Fields::table);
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
    // Only the path is replaced; scheme and host stay as in the base. "/mnt/b" and "/mnt/b/" both
    // lead to "/mnt/b/Backups.backupdb".
    QString path = base.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    QUrl result = base;
    result.setPath(path + timeMachineBackupDirectoryName());
    return result;
}

void VTRLVolume::setBlessed(std::optional<bool> value)
{
    Fields::blessed.set(*this, value);
}

void VTRLVolume::setActiveSystemVolume(std::optional<bool> value)
{
    Fields::activeSystemVolume.set(*this, value);
}

void VTRLVolume::setNetworkVolume(std::optional<bool> value)
{
    Fields::networkVolume.set(*this, value);
}

void VTRLVolume::setTotalBytes(std::optional<quint64> value)
{
    Fields::totalBytes.set(*this, value);
}

void VTRLVolume::setFreeBytes(std::optional<quint64> value)
{
    Fields::freeBytes.set(*this, value);
}

void VTRLVolume::setTimeMachineVolume(std::optional<bool> value)
{
    Fields::timeMachineVolume.set(*this, value);
}

void VTRLVolume::setDiskImageURL(const QUrl& url)
{
    Fields::diskImageURL.set(*this, url);
}

void VTRLVolume::setDevice(const std::weak_ptr<VTRLDevice>& device)
{
    Fields::device.set(*this, device);
}

void VTRLVolume::setIdentifier(const QString& identifier)
{
    Fields::identifier.set(*this, identifier);
}

void VTRLVolume::setUuid(const QString& uuid)
{
    Fields::uuid.set(*this, uuid);
}

void VTRLVolume::setSourceURL(const QUrl& url)
{
    Fields::sourceURL.set(*this, url);
}

std::optional<quint64> VTRLVolume::usedBytes() const
{
    // The counts are copied in two separate reads, so a change in between can pair an old total
    // with a new free count.
    const auto total = totalBytes();
    const auto free = freeBytes();
    if (!total || !free)
        return std::nullopt;
    // The subtraction is unsigned: 100 total with 120 free would wrap to a huge number, so the
    // answer is 0.
    return *free > *total ? 0 : *total - *free;
}

std::optional<double> VTRLVolume::diskUsage() const
{
    const auto total = totalBytes();
    const auto used = usedBytes();
    // A total of 0 is refused here because the division below would give NaN or infinity.
    if (!total || !used || *total == 0)
        return std::nullopt;
    // Converted before dividing, as integer division would give 0 for anything but a full volume:
    // 150 used of 200 gives 0.75.
    return double(*used) / double(*total);
}
