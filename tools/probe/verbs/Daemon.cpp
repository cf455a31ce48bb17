#include "Probe.h"

#include "core/daemon/VTRLDaemonManager.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

QJsonObject relatedFile(const QVariant& file)
{
    if (file.typeId() == QMetaType::QString)
        return {{QStringLiteral("path"), file.toString()}};
    const QVariantMap map = file.toMap();
    QJsonObject object{
        {QStringLiteral("path"), map.value(QStringLiteral("path")).toString()},
        {QStringLiteral("relatedApplications"),
         QJsonArray::fromStringList(map.value(QStringLiteral("relatedApplications")).toStringList())}};
    if (map.contains(QStringLiteral("type")))
        object.insert(QStringLiteral("type"), map.value(QStringLiteral("type")).toLongLong());
    return object;
}

int notAnswered()
{
    return probe::failed(QStringLiteral("the logging daemon did not answer (not connected)"));
}

int printApplications(const std::optional<QStringList>& applications)
{
    if (!applications)
        return notAnswered();
    for (const QString& application : *applications)
        probe::printJson({{QStringLiteral("application"), application}});
    return 0;
}

int run(VTRLDaemonManager* manager, const QStringList& args)
{
    const QString command = args.value(0);
    if (command == QLatin1String("status") && args.size() == 1) {
        const QString granted = manager->grantedProtocol();
        probe::printJson(
            {{QStringLiteral("installed"), manager->installed()},
             {QStringLiteral("running"), manager->running()},
             {QStringLiteral("connected"), manager->isConnected()},
             {QStringLiteral("grantedProtocol"), granted.isEmpty() ? QJsonValue() : QJsonValue(granted)}});
        return 0;
    }
    if (command == QLatin1String("apps") && args.size() == 1)
        return printApplications(manager->fetchAllApplications());
    if (command == QLatin1String("apps-of") && args.size() == 2)
        return printApplications(manager->fetchRelatedApplicationsOfFileAtURL(probe::fileURL(args[1])));
    const bool relations = args.size() == 3 && args[2] == QLatin1String("--relations");
    if (command == QLatin1String("files") && (args.size() == 2 || relations)) {
        const auto files = manager->fetchRelatedFilesOfApplicationAtURL(probe::fileURL(args[1]), relations);
        if (!files)
            return notAnswered();
        for (const QVariant& file : *files)
            probe::printJson(relatedFile(file));
        return 0;
    }
    return probe::usage("daemon");
}

// daemon status | apps | files APP [--relations] | apps-of FILE
int runDaemon(const QStringList& args)
{
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    manager->connect();
    const int status = run(manager, args);
    VTRLDaemonManager::destroy();
    return status;
}

probe::Registration daemon{"daemon", "daemon status | apps | files APP [--relations] | apps-of FILE",
                           &runDaemon};

} // namespace
