#pragma once

#include <QVariant>

// A path's size and creation date as one text (see VTRLPathSizeAndDate); an
// invalid QVariant for anything but a path.
class VTRLPathSizeAndCreationDateValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};
