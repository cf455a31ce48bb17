#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Shows a byte count as a size text (VTRLLanguageAuxiliaries::localizedSizeString).
// Display only: text is never turned back into a size.
class VTRLFilesizeFormatter
{
public:
    // The size text of a number; nothing for any other value.
    static std::optional<QString> stringForObjectValue(const QVariant& value);
    // Refused: false, and the object is left alone.
    static bool getObjectValue(QVariant* object, const QString& text);
};
