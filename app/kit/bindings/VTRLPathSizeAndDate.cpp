/*
 * Builds the text shared by the size-and-date transformers, putting a placeholder in place of an
 * unknown size and leaving out a date that is not valid.
 */
#include "app/kit/bindings/VTRLPathSizeAndDate.h"

#include "app/kit/bindings/KitDates.h"
#include "app/kit/bindings/KitStrings.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

namespace VTRLPathSizeAndDate {

QString text(std::optional<quint64> filesize, const QDateTime& date)
{
    // The test is for a known size, not for a non-zero one, so 0 bytes goes through the size
    // formatting.
    const QString size = filesize ? VTRLLanguageAuxiliaries::localizedSizeString(*filesize)
                                  : KitStrings::localizedString(QStringLiteral("_INFO_PLACEHOLDER_"));
    if (!date.isValid())
        return size;
    return KitStrings::localizedFormat(
        QStringLiteral("_TWO_VALUES_FORMAT_"),
        {size, KitDates::string(date, KitDates::Style::Short, KitDates::Style::Medium)});
}

} // namespace VTRLPathSizeAndDate
