#pragma once

#include <QVariant>

// A byte count as a size text (VTRLLanguageAuxiliaries::localizedSizeString);
// an invalid QVariant gives "---" and any value that is not a number the empty text.
class VTRLSizeValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};
