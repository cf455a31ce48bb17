/*
 * Turns a row's application into its title in one stateless call: the value is cast to an
 * application bundle, a version is chosen, and both go into the localized format.
 */
#include "app/panes/uninstall/VTRLApplicationTitleValueTransformer.h"

#include "app/kit/bindings/KitStrings.h"
#include "core/model/VTRLApplicationBundle.h"

QVariant VTRLApplicationTitleValueTransformer::transformedValue(const QVariant& value)
{
    const auto application =
        std::dynamic_pointer_cast<VTRLApplicationBundle>(VTRLModelObject::fromVariant(value));
    if (!application)
        return {};
    const QString versionsString = application->versionsString();
    const QString version = versionsString.isEmpty() ? application->version() : versionsString;
    // Without any version the bare name is returned, as the format takes two arguments.
    if (version.isEmpty())
        return application->displayName();
    return KitStrings::localizedFormat(QStringLiteral("_APPLICATIONS_PANE_APP_TITLE_FORMAT_"),
                                       {application->displayName(), version});
}
