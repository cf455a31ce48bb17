/*
 * Unpacks the variant to a model object, keeps it only if it is a container, and fills the
 * localized format with the name first and the size second, an absent size counting as 0.
 */
#include "app/panes/uninstall/VTRLContainerValueTransformer.h"

#include "app/kit/bindings/KitStrings.h"

#include "core/model/VTRLContainer.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

QVariant VTRLContainerValueTransformer::transformedValue(const QVariant& value)
{
    const auto container = std::dynamic_pointer_cast<VTRLContainer>(VTRLModelObject::fromVariant(value));
    if (!container)
        return {};
    return KitStrings::localizedFormat(
        QStringLiteral("_APP_DATA_PANE_CONTAINER_LABEL_FORMAT_"),
        {container->name(), VTRLLanguageAuxiliaries::localizedSizeString(container->filesize().value_or(0))});
}
