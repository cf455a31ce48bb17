#pragma once

#include <QVariant>

// Where a path lies: "<name> in <folder>" ("_LOCATION_FORMAT_") from its localized URL
// and name, the folder alone for a path without a name, the name alone for a path
// without a folder; the empty text for anything else.
class VTRLLocationValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};
