#pragma once

#include <QString>
#include <QStringList>

// The application's texts: looked up by key in the main bundle's default string table.
namespace KitStrings {

// The text of the key (the key itself when the table lacks it).
QString localizedString(const QString& key);
// The same for a key written in the source as a literal.
QString text(const char* key);
// The text of the key as a format, filled in order (StringAdditions::stringWithFormat).
QString localizedFormat(const QString& key, const QStringList& arguments);

} // namespace KitStrings
