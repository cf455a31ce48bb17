#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Shows a number of files ("_FILE_COUNT_FORMAT_" with the count as an unsigned 64-bit
// integer). Display only: text is never turned back into a count.
class VTRLFileCountFormatter
{
public:
    // The text of a number; nothing for any other value.
    static std::optional<QString> stringForObjectValue(const QVariant& value);
    // Refused: false, and the object is left alone.
    static bool getObjectValue(QVariant* object, const QString& text);
};
