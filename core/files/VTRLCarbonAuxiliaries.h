#pragma once

#include <QDateTime>

#include <cstdint>

// Dates as the older catalog format stores them: seconds since 1 January 1904 (UTC),
// split into a 16-bit high and a 32-bit low part, plus a 16-bit fraction of a second.
class VTRLCarbonAuxiliaries
{
public:
    // The moment such a date stands for, in UTC, to the millisecond.
    static QDateTime UTCDateTimeToNSDate(uint16_t highSeconds, uint32_t lowSeconds, uint16_t fraction);
};
