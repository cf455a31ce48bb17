#pragma once

#include <QVariant>

// A container's one-line label: its name and its size.
class VTRLContainerValueTransformer
{
public:
    // For a container, the label format filled with its name and size text; an invalid
    // QVariant for anything else.
    static QVariant transformedValue(const QVariant& value);
};
