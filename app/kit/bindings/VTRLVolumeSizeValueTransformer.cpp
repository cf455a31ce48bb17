/*
 * Unpacks a volume from the variant and fills a localized format with its total size first and its
 * free space second.
 */
#include "app/kit/bindings/VTRLVolumeSizeValueTransformer.h"

#include "app/kit/bindings/KitStrings.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/volumes/VTRLVolume.h"

QVariant VTRLVolumeSizeValueTransformer::transformedValue(const QVariant& value)
{
    const auto volume = std::dynamic_pointer_cast<VTRLVolume>(VTRLModelObject::fromVariant(value));
    if (!volume)
        return {};
    // The order of the arguments has to match the format's. A size the volume does not know is
    // formatted as 0 bytes.
    return KitStrings::localizedFormat(
        QStringLiteral("_VOLUMES_TABLE_SPACE_INFO_"),
        {VTRLLanguageAuxiliaries::localizedSizeString(volume->totalBytes().value_or(0)),
         VTRLLanguageAuxiliaries::localizedSizeString(volume->freeBytes().value_or(0))});
}
