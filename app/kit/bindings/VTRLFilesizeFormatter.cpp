/*
 * Turns a number into a size text; the type is checked first because toULongLong() would also
 * accept a text such as "12".
 */
#include "app/kit/bindings/VTRLFilesizeFormatter.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

std::optional<QString> VTRLFilesizeFormatter::stringForObjectValue(const QVariant& value)
{
    if (!KeyValueCoding::isNumber(value))
        return std::nullopt;
    return VTRLLanguageAuxiliaries::localizedSizeString(value.toULongLong());
}

bool VTRLFilesizeFormatter::getObjectValue(QVariant*, const QString&)
{
    return false;
}
