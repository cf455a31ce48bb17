// daemon status | apps | files APP [--relations] | apps-of FILE | exclusions | exclude TEXT |
// unexclude TEXT | reset-exclusions | assign APP FILE... | clean | new-database | info |
// location: the logging daemon's state, queries and settings, through its client. The
// changing sub-verbs print nothing; the client cannot tell a refusal from an absent
// daemon, so either shows as "did not answer".
// daemon gaps: the stretches of time that the daemon's record marks as incomplete (events
// the kernel lost, or events of a full volume that could not be kept), read from the record
// itself (run as root), oldest first; connects to nothing.
// daemon prefs [KEY] | prefs-set KEY JSON | prefs-delete KEY: the logging service's
// preference store of the user at the console (run as root, with that user's rights, as
// the daemon reaches it); these connect to nothing.
#include "tools/probe/ArchiveJson.h"
#include "tools/probe/Probe.h"

#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <sqlite3.h>

#include <functional>

#include <sys/stat.h>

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

// The store's place, and the owner and mode of the file there (null without one).
QJsonObject storeLine()
{
    const QString path = VTRLDaemonPreferences::location();
    QJsonObject line{{QStringLiteral("path"), path},
                     {QStringLiteral("owner"), QJsonValue()},
                     {QStringLiteral("group"), QJsonValue()},
                     {QStringLiteral("mode"), QJsonValue()}};
    struct stat status
    {};
    if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0) {
        line.insert(QStringLiteral("owner"), qint64(status.st_uid));
        line.insert(QStringLiteral("group"), qint64(status.st_gid));
        line.insert(QStringLiteral("mode"),
                    QString::number(status.st_mode & 07777, 8).rightJustified(4, u'0'));
    }
    return line;
}

// daemon prefs [KEY]: the whole store, or one key's value (null when absent); a file that
// is no property list shows as null.
int printPreferences(const QStringList& args)
{
    const std::optional<QVariantMap> preferences = VTRLDaemonPreferences::loadPreferences();
    QJsonObject line = storeLine();
    if (args.size() == 2) {
        line.insert(QStringLiteral("key"), args[1]);
        line.insert(QStringLiteral("value"),
                    probe::jsonFromArchiveValue(preferences ? preferences->value(args[1]) : QVariant()));
    } else {
        line.insert(QStringLiteral("value"),
                    preferences ? probe::jsonFromArchiveValue(*preferences) : QJsonValue(QJsonValue::Null));
    }
    probe::printJson(line);
    return probe::kDone;
}

// daemon prefs-set KEY JSON, daemon prefs-delete KEY.
int changePreferences(const QStringList& args)
{
    const bool remove = args[0] == QLatin1String("prefs-delete");
    if (args[1].isEmpty() || args.size() != (remove ? 2 : 3))
        return probe::usage("daemon");
    QVariant value;
    if (!remove) {
        QString why;
        const std::optional<QVariant> parsed = probe::archiveValueFromJsonText(args[2], &why);
        if (!parsed)
            return probe::fail(why);
        value = *parsed;
    }
    const bool written = VTRLDaemonPreferences::setObject(value, args[1]);
    QJsonObject line = storeLine();
    line.insert(QStringLiteral("key"), args[1]);
    line.insert(QStringLiteral("written"), written);
    probe::printJson(line);
    return written
               ? probe::kDone
               : probe::failed(QStringLiteral("the logging service's settings cannot be written (or are no "
                                              "property list)"),
                               VTRLDaemonPreferences::location());
}

// daemon gaps: one line per marked stretch: its start and end (UTC), the folders checked
// again, and whether those were all the folders its events touched.
int printGaps()
{
    const QString path = VTRLDaemonManager::databaseFileURL().toLocalFile();
    if (!QFileInfo(path).isFile())
        return probe::failed(QStringLiteral("the logging daemon keeps no record here"), path);
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(database);
        return probe::failed(QStringLiteral("the logging daemon's record cannot be read"), path);
    }
    // The daemon may be writing a batch.
    sqlite3_busy_timeout(database, 5000);
    sqlite3_stmt* statement = nullptr;
    const int prepared = sqlite3_prepare_v2(
        database, "SELECT start, end, folders, allFolders FROM gaps ORDER BY id", -1, &statement, nullptr);
    // A record written before gaps were marked has none.
    const bool noTable =
        prepared != SQLITE_OK && QByteArray(sqlite3_errmsg(database)).contains("no such table");
    int status = probe::kDone;
    if (prepared == SQLITE_OK) {
        const auto time = [statement](int column) {
            return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(statement, column), Qt::UTC)
                .toString(Qt::ISODateWithMs);
        };
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            probe::printJson({{QStringLiteral("start"), time(0)},
                              {QStringLiteral("end"), time(1)},
                              {QStringLiteral("folders"), double(sqlite3_column_int64(statement, 2))},
                              {QStringLiteral("allFolders"), sqlite3_column_int(statement, 3) != 0}});
        if (step != SQLITE_DONE)
            status = probe::failed(QStringLiteral("the logging daemon's record cannot be read"), path);
    } else if (!noTable) {
        status = probe::failed(QStringLiteral("the logging daemon's record cannot be read"), path);
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return status;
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
    if (command == QLatin1String("exclusions") && args.size() == 1)
        return printApplications(manager->excludedApplications());
    if (command == QLatin1String("info") && args.size() == 1) {
        const std::optional<QVariantMap> info = manager->info();
        if (!info)
            return notAnswered();
        probe::printJson(probe::jsonFromArchiveValue(*info).toObject());
        return 0;
    }
    if (command == QLatin1String("location") && args.size() == 1) {
        const std::optional<QUrl> location = manager->location();
        if (!location)
            return notAnswered();
        probe::printJson({{QStringLiteral("location"), location->toLocalFile()}});
        return 0;
    }
    // The changes answer nothing: connected is all the verb can tell.
    const auto change = [manager](const std::function<void()>& send) {
        if (!manager->isConnected())
            return notAnswered();
        send();
        return 0;
    };
    if (command == QLatin1String("exclude") && args.size() == 2)
        return change([&] { manager->addExcludedApplication(args[1]); });
    if (command == QLatin1String("unexclude") && args.size() == 2)
        return change([&] { manager->removeExcludedApplication(args[1]); });
    if (command == QLatin1String("reset-exclusions") && args.size() == 1)
        return change([&] { manager->resetExcludedApplications(); });
    if (command == QLatin1String("assign") && args.size() >= 3)
        return change([&] { manager->assignFiles(args.mid(2), args[1]); });
    if (command == QLatin1String("clean") && args.size() == 1)
        return change([&] { manager->cleanDatabase(); });
    if (command == QLatin1String("new-database") && args.size() == 1)
        return change([&] { manager->createNewDatabase(); });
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

int runDaemon(const QStringList& args)
{
    const QString command = args.value(0);
    if (command == QLatin1String("prefs") && (args.size() == 1 || args.size() == 2))
        return printPreferences(args);
    if ((command == QLatin1String("prefs-set") || command == QLatin1String("prefs-delete")) &&
        args.size() >= 2)
        return changePreferences(args);
    if (command.startsWith(QLatin1String("prefs")))
        return probe::usage("daemon");
    if (command == QLatin1String("gaps"))
        return args.size() == 1 ? printGaps() : probe::usage("daemon");
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    manager->connect();
    const int status = run(manager, args);
    VTRLDaemonManager::destroy();
    return status;
}

probe::Registration daemon{
    "daemon",
    "daemon status | apps | files APP [--relations] | apps-of FILE | exclusions | "
    "exclude TEXT | unexclude TEXT | reset-exclusions | assign APP FILE... | clean | "
    "new-database | info | location | gaps | prefs [KEY] | prefs-set KEY JSON | prefs-delete KEY",
    &runDaemon};

} // namespace
