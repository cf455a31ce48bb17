#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// The value transformers by class name, as builders name them for their columns and
// fields ("VTRLSizeValueTransformer"). Each is a stateless function.
namespace ValueTransformers {

using Transformer = std::function<QVariant(const QVariant&)>;

// The transformer of that class; empty for a name no transformer has.
Transformer named(const QString& className);
// Registers (or replaces) the transformer of a class that lives outside the kit (a pane's).
// Main thread, at start-up.
void registerTransformer(const QString& className, Transformer transformer);

} // namespace ValueTransformers
