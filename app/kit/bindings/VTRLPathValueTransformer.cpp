/*
 * Gives the path text of a URL or of a path object, with the localized path preferred for the
 * latter.
 */
#include "app/kit/bindings/VTRLPathValueTransformer.h"

#include "core/Classes/Additions/StringAdditions.h"
#include "core/model/VTRLPath.h"

#include <QUrl>

namespace {

QString pathOf(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
}

} // namespace

QVariant VTRLPathValueTransformer::transformedValue(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QUrl)
        return pathOf(value.toUrl());
    const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(value));
    if (!path)
        return {};
    const QUrl localized = path->localizedURL();
    if (localized.isEmpty())
        return pathOf(path->url());
    const QString localizedPath = pathOf(localized);
    const QStringList components = StringAdditions::pathComponents(localizedPath);
    // Two components hold no more than the root and the volume's name, and cutting them would
    // leave a bare "/". With "/", "Disk", "Users" and "a.txt" the result is "/Users/a.txt".
    if (components.size() <= 2)
        return localizedPath;
    // The root and the volume's name are left out.
    return QStringLiteral("/") + components.mid(2).join(u'/');
}
