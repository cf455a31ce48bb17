/*
 * Turns a number into the localized file count text, converting it to an unsigned 64-bit integer
 * before it fills the format.
 */
#include "app/kit/bindings/VTRLFileCountValueTransformer.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/KitStrings.h"

QVariant VTRLFileCountValueTransformer::transformedValue(const QVariant& value)
{
    if (!KeyValueCoding::isNumber(value))
        return {};
    return KitStrings::localizedFormat(QStringLiteral("_FILE_COUNT_FORMAT_"),
                                       {QString::number(value.toULongLong())});
}
