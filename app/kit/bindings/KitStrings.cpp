/*
 * Looks texts up by key in the main bundle; the other two helpers go through localizedString(), so
 * a format is translated first and filled afterwards.
 */
#include "app/kit/bindings/KitStrings.h"

#include "core/Classes/Additions/StringAdditions.h"
#include "platform/plist/Bundle.h"

namespace KitStrings {

QString localizedString(const QString& key)
{
    return platform::Bundle::main().localizedString(key);
}

QString text(const char* key)
{
    return localizedString(QLatin1String(key));
}

QString localizedFormat(const QString& key, const QStringList& arguments)
{
    return StringAdditions::stringWithFormat(localizedString(key), arguments);
}

} // namespace KitStrings
