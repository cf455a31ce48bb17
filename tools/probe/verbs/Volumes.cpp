/*
 * Prints one JSON object per volume that the volume manager lists, and registers that as the probe
 * verb "volumes". A volume property that has no value still appears under its key as JSON null, so
 * the lines share one set of keys. Three small converters above the loop turn optionals, byte
 * counts and URLs into JSON values.
 */
#include "tools/probe/Probe.h"

#include "core/volumes/VTRLDevice.h"
#include "core/volumes/VTRLVolumeManager.h"

#include <QJsonObject>

namespace {

// An optional holding false or 0 prints that value; only an empty optional prints null.
template <class T> QJsonValue orNull(const std::optional<T>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue bytesOrNull(const std::optional<quint64>& value)
{
    // JSON numbers are doubles: whole up to 2^53 bytes, far beyond any disk.
    return value ? QJsonValue(double(*value)) : QJsonValue(QJsonValue::Null);
}

QJsonValue urlOrNull(const QUrl& url)
{
    // An empty URL becomes null instead of an empty path string.
    return url.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(url.toLocalFile());
}

// volumes: every listed volume with its fields, one line each, ordered by URL.
int runVolumes(const QStringList& args)
{
    // The verb takes no arguments, so a stray one ends in the usage message before any volume is
    // looked up.
    if (!args.isEmpty())
        return probe::usage("volumes");
    VTRLVolumeManager manager;
    for (const VTRLVolumePtr& volume : manager.volumes()) {
        // The device pointer may be null; a default-constructed QJsonValue is JSON null.
        const VTRLDevicePtr device = volume->device();
        probe::printJson(
            {{QStringLiteral("url"), urlOrNull(volume->url())},
             {QStringLiteral("sourceURL"), urlOrNull(volume->sourceURL())},
             {QStringLiteral("identifier"), volume->identifier()},
             {QStringLiteral("device"), device ? QJsonValue(device->identifier()) : QJsonValue()},
             {QStringLiteral("uuid"), volume->uuid()},
             {QStringLiteral("activeSystemVolume"), orNull(volume->activeSystemVolume())},
             {QStringLiteral("blessed"), orNull(volume->blessed())},
             {QStringLiteral("networkVolume"), orNull(volume->networkVolume())},
             {QStringLiteral("timeMachineVolume"), orNull(volume->timeMachineVolume())},
             {QStringLiteral("totalBytes"), bytesOrNull(volume->totalBytes())},
             {QStringLiteral("freeBytes"), bytesOrNull(volume->freeBytes())},
             {QStringLiteral("usedBytes"), bytesOrNull(volume->usedBytes())},
             {QStringLiteral("diskUsage"), orNull(volume->diskUsage())},
             {QStringLiteral("diskImageURL"), urlOrNull(volume->diskImageURL())}});
    }
    return 0;
}

probe::Registration volumes{"volumes", "volumes", &runVolumes};

} // namespace
