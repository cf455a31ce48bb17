#pragma once

#include <QVariant>

// What the kernel extensions list shows in its version column: the localized
// "_KERNEL_EXTENSIONS_PANE_VERSION_LABEL_" as a format with the version string. Nil for a
// value that is not a string. One-way; reached by its class name.
class VTRLKernelExtensionVersionValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};
