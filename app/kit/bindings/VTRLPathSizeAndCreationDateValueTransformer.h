#pragma once

#include <QVariant>

// A path's size and creation date as one text (see VTRLPathSizeAndDate); nil for
// anything but a path.
class VTRLPathSizeAndCreationDateValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};
