#pragma once

#include <QVariant>

// The image to show for a value: an image itself, an icon's image (a
// std::shared_ptr<VTRLIcon>), the image of a path's icon; an invalid QVariant otherwise (and for a path
// without an icon).
class VTRLIconValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};

#include "core/icons/VTRLIcon.h"

#include <memory>

Q_DECLARE_METATYPE(std::shared_ptr<VTRLIcon>)
