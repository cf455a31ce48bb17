/*
 * Turns a value into an image by trying the held type in turn: an image, a shared icon, then a
 * model object that is a path.
 */
#include "app/kit/drawing/VTRLIconValueTransformer.h"

#include "core/model/VTRLPath.h"

#include <QImage>

QVariant VTRLIconValueTransformer::transformedValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QImage>())
        return value;
    if (value.metaType() == QMetaType::fromType<std::shared_ptr<VTRLIcon>>()) {
        const auto icon = value.value<std::shared_ptr<VTRLIcon>>();
        return icon ? QVariant(icon->image()) : QVariant();
    }
    // The cast gives null for a model object of another class, which then ends as an invalid
    // QVariant.
    const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(value));
    if (!path)
        return {};
    const auto icon = path->icon();
    return icon ? QVariant(icon->image()) : QVariant();
}
