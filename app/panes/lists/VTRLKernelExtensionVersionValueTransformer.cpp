/*
 * Turns a version string into localized label text, and gives an invalid variant for other types.
 */
#include "app/panes/lists/VTRLKernelExtensionVersionValueTransformer.h"

#include "app/kit/bindings/KitStrings.h"

QVariant VTRLKernelExtensionVersionValueTransformer::transformedValue(const QVariant& value)
{
    // The type must be exactly QString; a number is refused, not converted.
    if (value.typeId() != QMetaType::QString)
        return {};
    return KitStrings::localizedFormat(QStringLiteral("_KERNEL_EXTENSIONS_PANE_VERSION_LABEL_"),
                                       {value.toString()});
}
