/*
 * Finds a value transformer by class name. The lookup first scans a fixed table of built-in
 * functions, then asks a process-wide hash that registerTransformer fills, so a transformer
 * outside the table has to be registered before it is asked for.
 */
#include "app/kit/drawing/ValueTransformers.h"

#include "app/kit/bindings/VTRLFileCountValueTransformer.h"
#include "app/kit/bindings/VTRLLocationValueTransformer.h"
#include "app/kit/bindings/VTRLPathSizeAndCreationDateValueTransformer.h"
#include "app/kit/bindings/VTRLPathSizeAndModificationDateValueTransformer.h"
#include "app/kit/bindings/VTRLPathValueTransformer.h"
#include "app/kit/bindings/VTRLSizeValueTransformer.h"
#include "app/kit/bindings/VTRLVolumeSizeValueTransformer.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"

#include <QHash>

#include <utility>

namespace ValueTransformers {

namespace {

// A function-local static is built on first use, so registering works even while other files'
// static objects are still being initialised.
QHash<QString, Transformer>& registered()
{
    static QHash<QString, Transformer> transformers;
    return transformers;
}

} // namespace

// Registering a name again replaces its earlier transformer.
void registerTransformer(const QString& className, Transformer transformer)
{
    registered().insert(className, std::move(transformer));
}

Transformer named(const QString& className)
{
    static const std::pair<const char*, QVariant (*)(const QVariant&)> table[] = {
        {"VTRLSizeValueTransformer", &VTRLSizeValueTransformer::transformedValue},
        {"VTRLPathSizeAndCreationDateValueTransformer",
         &VTRLPathSizeAndCreationDateValueTransformer::transformedValue},
        {"VTRLPathSizeAndModificationDateValueTransformer",
         &VTRLPathSizeAndModificationDateValueTransformer::transformedValue},
        {"VTRLLocationValueTransformer", &VTRLLocationValueTransformer::transformedValue},
        {"VTRLPathValueTransformer", &VTRLPathValueTransformer::transformedValue},
        {"VTRLVolumeSizeValueTransformer", &VTRLVolumeSizeValueTransformer::transformedValue},
        {"VTRLFileCountValueTransformer", &VTRLFileCountValueTransformer::transformedValue},
        {"VTRLIconValueTransformer", &VTRLIconValueTransformer::transformedValue},
    };
    // Names must match exactly, including case. Because the table is searched first, registering
    // under a built-in name does not change what this returns.
    for (const auto& [name, function] : table) {
        if (className == QLatin1StringView(name))
            return function;
    }
    // An unknown name yields a default-constructed Transformer, and value() adds no entry to the
    // hash.
    return registered().value(className);
}

} // namespace ValueTransformers
