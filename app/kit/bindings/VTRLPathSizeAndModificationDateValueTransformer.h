#pragma once

#include <QVariant>

// A path's size and modification date as one text (see VTRLPathSizeAndDate); an
// invalid QVariant for anything but a path.
class VTRLPathSizeAndModificationDateValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};
