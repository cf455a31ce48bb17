/*
 * Turns a number into the localized file count text, and anything else into an invalid variant.
 */
#include "app/kit/VTRLFileCountValueTransformer.h"

#include "app/kit/KeyValueCoding.h"
#include "app/kit/KitStrings.h"

QVariant VTRLFileCountValueTransformer::transformedValue(const QVariant& value)
{
    if (!KeyValueCoding::isNumber(value))
        return {};
    return KitStrings::localizedFormat(QStringLiteral("_FILE_COUNT_FORMAT_"),
                                       {QString::number(value.toULongLong())});
}
