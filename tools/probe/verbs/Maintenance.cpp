/*
 * Prints a JSON line for each periodic script with its log and last run, both looked up through
 * the system helpers by the script's name.
 */
#include "tools/probe/Probe.h"

#include "core/support/VTRLSystemAuxiliaries.h"

#include <QDateTime>
#include <QJsonObject>

namespace {

// maintenance lastrun [NAME...]: each periodic script's log (the system path its
// configuration names) and the date of its last recorded run.
int runMaintenance(const QStringList& args)
{
    if (args.isEmpty() || args.first() != QLatin1String("lastrun"))
        return probe::usage("maintenance");
    // What follows "lastrun" is the list of names: "lastrun weekly" asks for weekly alone,
    // "lastrun" for all three below.
    QStringList scripts = args.mid(1);
    if (scripts.isEmpty())
        scripts = {QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly")};
    const QMap<QString, QString> logs = VTRLSystemAuxiliaries::maintenanceScriptsLogFiles();
    for (const QString& script : scripts) {
        // A name that the map lacks gives an empty string here, which is printed as null; it is
        // not treated as an error.
        const QString log = logs.value(script);
        const QDateTime lastRun = VTRLSystemAuxiliaries::lastRunOfMaintenanceScript(script);
        probe::printJson({{QStringLiteral("script"), script},
                          {QStringLiteral("log"), log.isEmpty() ? QJsonValue() : QJsonValue(log)},
                          {QStringLiteral("lastRun"),
                           lastRun.isValid() ? QJsonValue(lastRun.toString(Qt::ISODate)) : QJsonValue()}});
    }
    return probe::kDone;
}

probe::Registration maintenance{"maintenance", "maintenance lastrun [NAME...]", &runMaintenance};

} // namespace
