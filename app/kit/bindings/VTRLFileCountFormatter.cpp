/*
 * Passes on the text of VTRLFileCountValueTransformer, turning its invalid QVariant into nullopt,
 * and refuses the way back from text to count.
 */
#include "app/kit/bindings/VTRLFileCountFormatter.h"

#include "app/kit/bindings/VTRLFileCountValueTransformer.h"

std::optional<QString> VTRLFileCountFormatter::stringForObjectValue(const QVariant& value)
{
    const QVariant text = VTRLFileCountValueTransformer::transformedValue(value);
    if (!text.isValid())
        return std::nullopt;
    return text.toString();
}

bool VTRLFileCountFormatter::getObjectValue(QVariant*, const QString&)
{
    return false;
}
