/*
 * Maps pane class names to factories in one process-wide table, so a caller can make a pane of a
 * class whose header it does not include.
 */
#include "app/preferences/OBPreferencePaneClasses.h"

#include "app/preferences/OBPreferencePane.h"

#include <QHash>

namespace {

QHash<QString, OBPreferencePaneClasses::Factory>& factories()
{
    // Built at the first call, so even a registration from a static initialiser finds a
    // constructed table.
    static QHash<QString, OBPreferencePaneClasses::Factory> table;
    return table;
}

} // namespace

void OBPreferencePaneClasses::registerClass(const QString& className, Factory factory)
{
    factories().insert(className, std::move(factory));
}

bool OBPreferencePaneClasses::isRegistered(const QString& className)
{
    return factories().contains(className);
}

std::unique_ptr<OBPreferencePane> OBPreferencePaneClasses::make(const QString& className)
{
    const auto found = factories().constFind(className);
    // An empty factory counts as none; calling it would throw.
    if (found != factories().constEnd() && *found)
        return (*found)();
    return std::make_unique<OBPreferencePane>();
}

void OBPreferencePaneClasses::reset()
{
    factories().clear();
}
