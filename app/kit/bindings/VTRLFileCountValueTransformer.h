#pragma once

#include <QVariant>

// A number of files as a text ("_FILE_COUNT_FORMAT_" with the count as an unsigned
// 64-bit integer); an invalid QVariant for anything but a number.
class VTRLFileCountValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};
