/*
 * Turns a path into one line of text by reading its size and last use at the moment of the call;
 * nothing is cached, so a size that arrives later shows only when the value is transformed again.
 */
#include "app/panes/uninstall/VTRLApplicationMiscInfoValueTransformer.h"

#include "app/kit/bindings/KitDates.h"
#include "app/kit/bindings/KitStrings.h"
#include "core/model/VTRLPath.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

QVariant VTRLApplicationMiscInfoValueTransformer::transformedValue(const QVariant& value)
{
    const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(value));
    if (!path)
        return {};
    const std::optional<quint64> filesize = path->filesize();
    // Tests the optional, not the number: a known size of 0 is formatted as a size.
    const QString size =
        filesize ? VTRLLanguageAuxiliaries::localizedSizeString(*filesize)
                 : KitStrings::localizedString(QStringLiteral("_APPLICATIONS_PANE_CALCULATING_SIZE_"));
    const QDateTime lastUsed = path->lastUsedDate();
    if (!lastUsed.isValid())
        return size;
    const QString date = KitDates::string(lastUsed, KitDates::Style::Short, KitDates::Style::Medium);
    return KitStrings::localizedFormat(QStringLiteral("_APPLICATIONS_PANE_APPLICATION_MISC_INFO_FORMAT_"),
                                       {date, size});
}
