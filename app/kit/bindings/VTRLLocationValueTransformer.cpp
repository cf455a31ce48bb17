/*
 * Turns a path object into a short text that names it and the folder it lies in. The folder is
 * taken from the components of the localized URL, the name from the path itself, and a localized
 * format joins the two.
 */
#include "app/kit/bindings/VTRLLocationValueTransformer.h"

#include "app/kit/bindings/KitStrings.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "core/model/VTRLPath.h"

QVariant VTRLLocationValueTransformer::transformedValue(const QVariant& value)
{
    const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(value));
    if (!path)
        return QStringLiteral("");
    const QUrl localized = path->localizedURL();
    const QStringList components =
        localized.isEmpty() ? QStringList() : StringAdditions::pathComponents(localized.toLocalFile());
    const QString name = path->localizedFilename();
    if (components.size() > 1) {
        // The last component is the item itself, so its folder is the one before: index 1 of three
        // components.
        const QString folder = components.at(components.size() - 2);
        if (name.isEmpty())
            return folder;
        return KitStrings::localizedFormat(QStringLiteral("_LOCATION_FORMAT_"), {name, folder});
    }
    return name.isEmpty() ? QStringLiteral("") : name;
}
