/*
 * Turns a listed backup into one line of text: its size or a placeholder, then its date if valid.
 */
#include "app/panes/lists/VTRLMobileDeviceBackupsInfoValueTransformer.h"

#include "app/kit/bindings/KitDates.h"
#include "app/kit/bindings/KitStrings.h"

#include "core/model/VTRLMobileDeviceBackup.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

QVariant VTRLMobileDeviceBackupsInfoValueTransformer::transformedValue(const QVariant& value)
{
    const auto backup =
        std::dynamic_pointer_cast<VTRLMobileDeviceBackup>(VTRLModelObject::fromVariant(value));
    // The cast gives null for a model object of another class, which leaves the cell empty.
    if (!backup)
        return {};
    // The optional keeps a known size of zero apart from an unknown one.
    const std::optional<quint64> size = backup->filesize();
    const QString sizeText = size ? VTRLLanguageAuxiliaries::localizedSizeString(*size)
                                  : KitStrings::localizedString(QStringLiteral("_INFO_PLACEHOLDER_"));
    const QDateTime date = backup->date();
    if (!date.isValid())
        return sizeText;
    return KitStrings::localizedFormat(
        QStringLiteral("_TWO_VALUES_FORMAT_"),
        {sizeText, KitDates::string(date, KitDates::Style::Medium, KitDates::Style::Short)});
}
