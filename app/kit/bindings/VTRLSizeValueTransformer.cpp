/*
 * Shows a byte count as a localized size text and tells a missing value, shown as dashes, from one
 * that is not a number.
 */
#include "app/kit/bindings/VTRLSizeValueTransformer.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

QVariant VTRLSizeValueTransformer::transformedValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("---");
    if (!KeyValueCoding::isNumber(value))
        return QStringLiteral("");
    return VTRLLanguageAuxiliaries::localizedSizeString(value.toULongLong());
}
