/*
 * Joins the split count of seconds and shifts it from the 1904 epoch to the Unix epoch, in
 * milliseconds.
 */
#include "core/files/VTRLCarbonAuxiliaries.h"

#include <QTimeZone>

#include <cmath>

namespace {

// 1904-01-01T00:00:00Z, the catalog's epoch, in milliseconds since the Unix epoch.
constexpr qint64 kCatalogEpochMs = -2082844800LL * 1000;
constexpr double kFractionUnits = 65536.0;

} // namespace

QDateTime VTRLCarbonAuxiliaries::UTCDateTimeToNSDate(uint16_t highSeconds, uint32_t lowSeconds,
                                                     uint16_t fraction)
{
    const qint64 seconds = (qint64(highSeconds) << 32) | qint64(lowSeconds);
    // Rounded to the nearest: 32768 gives 500 ms, while 65535 gives 1000 and so carries into the
    // next second.
    const qint64 fractionMs = qint64(std::llround(double(fraction) / kFractionUnits * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(kCatalogEpochMs + seconds * 1000 + fractionMs, QTimeZone::utc());
}
