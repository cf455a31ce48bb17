/*
 * Unpacks a path object from the variant and passes its size and creation date to the shared text
 * function, which does the formatting.
 */
#include "app/kit/bindings/VTRLPathSizeAndCreationDateValueTransformer.h"

#include "app/kit/bindings/VTRLPathSizeAndDate.h"
#include "core/model/VTRLPath.h"

QVariant VTRLPathSizeAndCreationDateValueTransformer::transformedValue(const QVariant& value)
{
    const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(value));
    if (!path)
        return {};
    return VTRLPathSizeAndDate::text(path->filesize(), path->creationDate());
}
