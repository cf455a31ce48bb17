#pragma once

#include <QVariant>

// A volume's total and free space as one text ("_VOLUMES_TABLE_SPACE_INFO_" with the
// two size texts); an invalid QVariant for anything but a volume.
class VTRLVolumeSizeValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};
