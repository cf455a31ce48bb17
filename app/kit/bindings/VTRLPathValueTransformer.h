#pragma once

#include <QVariant>

// The path of a URL; for a path object its localized path from the root without the
// volume's name (the localized URL's components from the third on), that URL's path when
// it has two components or fewer, the URL's path without a localized URL; an invalid QVariant otherwise.
class VTRLPathValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};
