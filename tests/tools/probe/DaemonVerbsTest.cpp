/*
 * Runs the probe as a separate program and checks the exit code and the JSON lines of its daemon
 * verbs. The status, apps, files and apps-of checks go through a DaemonInstallation, which is
 * given its table, application and job before it is started and waited for. The preference and gap
 * checks need no daemon: environment variables and a fixture tree lead the probe to files there.
 * Exit codes carry the meaning throughout: 0 for an answer, 1 for a request that could not be met,
 * 2 for arguments that are refused.
 */
#include "tests/support/DaemonInstallation.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"

#include "core/daemon/VTRLDaemonManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <unistd.h>

// The steps build on each other: the first checks hold only until the job is installed and
// started, and every later one reads the table set in between.
TEST(ProbeVerbs, Daemon)
{
    DaemonInstallation daemon;
    ASSERT_EQ(daemon.problem(), QString());

    // Nothing installed: the status says so and the queries fail.
    ProbeResult r = runProbe({"daemon", "status"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1);
    // Whole objects are compared, so grantedProtocol has to be printed as an explicit null; a line
    // without the key would not be equal.
    EXPECT_EQ(r.lines[0], (QJsonObject{{"installed", false},
                                       {"running", false},
                                       {"connected", false},
                                       {"grantedProtocol", QJsonValue()}}));
    EXPECT_EQ(runProbe({"daemon", "apps"}).exitCode, 1);

    const QString app = "/Applications/A.app";
    // The record of /b carries no type. The --relations case below expects its line without that
    // key, so a missing type must not turn into a 0.
    daemon.setTable(
        {{"Applications", QStringList{app, "/usr/bin/vim"}},
         {"RelatedFiles",
          QVariantMap{
              {app, QVariantList{QVariantMap{
                                     {"path", "/a"}, {"type", 2}, {"relatedApplications", QStringList{app}}},
                                 QVariantMap{{"path", "/b"}, {"relatedApplications", QStringList{app}}}}}}},
         {"RelatedApplications", QVariantMap{{"/a", QStringList{app}}}}});
    daemon.installApplication();
    daemon.installJob();
    // An ASSERT, because without a running service all the checks below would fail for this one
    // reason.
    ASSERT_TRUE(daemon.startDaemon());
    ASSERT_TRUE(daemon.waitForService());

    r = runProbe({"daemon", "status"});
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0], (QJsonObject{{"installed", true},
                                       {"running", true},
                                       {"connected", true},
                                       {"grantedProtocol", "VTRLDaemonQuery_v3"}}));

    struct Case
    {
        QStringList arguments;
        QList<QJsonObject> lines;
    };
    // Without --relations a file's line holds its path alone. An application the table does not
    // know is still an answer, exit 0 with no lines, unlike the exit 1 of a query that finds no
    // daemon.
    const Case cases[] = {
        {{"daemon", "apps"}, {{{"application", app}}, {{"application", "/usr/bin/vim"}}}},
        {{"daemon", "files", app}, {{{"path", "/a"}}, {{"path", "/b"}}}},
        {{"daemon", "files", app, "--relations"},
         {{{"path", "/a"}, {"type", 2}, {"relatedApplications", QJsonArray{app}}},
          {{"path", "/b"}, {"relatedApplications", QJsonArray{app}}}}},
        {{"daemon", "files", "/Applications/Unknown.app"}, {}},
        {{"daemon", "apps-of", "/a"}, {{{"application", app}}}},
    };
    for (const Case& c : cases) {
        r = runProbe(c.arguments);
        EXPECT_EQ(r.exitCode, 0) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.lines, c.lines) << c.arguments.join(' ').toStdString();
    }
    // The daemon is running by now, so the exit code 2 comes from the arguments themselves: a
    // missing verb or application, an unknown option, an unknown verb.
    for (const QStringList& bad :
         {QStringList{"daemon"}, QStringList{"daemon", "files"},
          QStringList{"daemon", "files", app, "--other"}, QStringList{"daemon", "stop"}})
        EXPECT_EQ(runProbe(bad).exitCode, 2) << bad.join(' ').toStdString();
}

TEST(ProbeVerbs, DaemonForAnOrdinaryUser)
{
    // GTEST_SKIP returns from the test, so no daemon is set up when there is no second user to run
    // the probe as.
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to run a second user";
    DaemonInstallation daemon;
    ASSERT_EQ(daemon.problem(), QString());
    daemon.setTable({{"Applications", QStringList{"/Applications/A.app"}}});
    daemon.installApplication();
    daemon.installJob();
    ASSERT_TRUE(daemon.startDaemon());
    ASSERT_TRUE(daemon.waitForService());
    // Opened to the user once the daemon runs: the launcher starts no job that others may
    // write.
    daemon.tree().makeWorldWritable();

    // Any user may use root's daemon; such a user sees the daemon's process without its
    // executable.
    ProgramResult r = runProgramUnprivileged(VANTREL_BIN_DIR "/vantrel-probe", {"daemon", "status"});
    EXPECT_EQ(r.status, 0);
    // The whole output is parsed as one document. A second line would make the parse fail and
    // leave an empty object, so this also checks that just one line was printed.
    EXPECT_EQ(QJsonDocument::fromJson(r.output).object(),
              (QJsonObject{{"installed", true},
                           {"running", true},
                           {"connected", true},
                           {"grantedProtocol", "VTRLDaemonQuery_v3"}}));
    r = runProgramUnprivileged(VANTREL_BIN_DIR "/vantrel-probe", {"daemon", "apps"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(QJsonDocument::fromJson(r.output).object(),
              (QJsonObject{{"application", "/Applications/A.app"}}));
}

namespace {

// Undefined and null are unequal as QJsonValue, so a run that printed no line, or several, cannot
// pass for a stored null in the checks below.
QJsonValue valueOf(const ProbeResult& result)
{
    return result.lines.size() == 1 ? result.lines.front().value("value") : QJsonValue(QJsonValue::Undefined);
}

} // namespace

TEST(ProbeVerbs, DaemonPreferences)
{
    FixtureTree tree;
    // The store is a file: nothing is asked of a bus.
    ScopedEnvironment environment("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    // The console user is the user running the test, so the writes below are made by the store's
    // own user; the next test covers a writer who is somebody else.
    environment.set("VANTREL_CONSOLE_USER", QByteArray::number(::getuid()));
    environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(tree.home()));
    const QString path = tree.homePath(".config/vantrel/com.orbecksoftware.VantrelDaemon.plist");

    ProbeResult r = runProbe({"daemon", "prefs"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0], (QJsonObject{{"path", path},
                                       {"owner", QJsonValue()},
                                       {"group", QJsonValue()},
                                       {"mode", QJsonValue()},
                                       {"value", QJsonObject()}}));

    // Run in this order, since the last change deletes the key that the first one set. Values are
    // given as JSON text, and the $date and $data objects stand for the date and the bytes that
    // JSON has no type for.
    for (const QStringList& change :
         {QStringList{"daemon", "prefs-set", "TrashWindowBehaviour", "1"},
          QStringList{"daemon", "prefs-set", "ExcludedApplications", R"(["/Applications/A.app", "vim"])"},
          QStringList{"daemon", "prefs-set", "DatabaseCleaningDate",
                      R"({"$date": "2020-01-02T03:04:05.000Z"})"},
          QStringList{"daemon", "prefs-set", "VantrelLaunchHistory",
                      R"([{"$data": "L0FwcGxpY2F0aW9ucw=="}])"},
          QStringList{"daemon", "prefs-delete", "TrashWindowBehaviour"}}) {
        r = runProbe(change);
        EXPECT_EQ(r.exitCode, 0) << change.join(' ').toStdString();
        ASSERT_EQ(r.lines.size(), 1);
        EXPECT_EQ(r.lines[0].value("written"), true);
        // The key is the third argument of prefs-set and of prefs-delete alike, so one index
        // serves both.
        EXPECT_EQ(r.lines[0].value("key"), change[2]);
    }
    r = runProbe({"daemon", "prefs"});
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0].value("owner"), qint64(::getuid()));
    EXPECT_EQ(r.lines[0].value("group"), qint64(::getgid()));
    EXPECT_EQ(r.lines[0].value("mode"), "0600");
    const QJsonObject store = valueOf(r).toObject();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and not in the
    // order of writing. TrashWindowBehaviour is gone through the delete.
    EXPECT_EQ(store.keys(),
              (QStringList{"DatabaseCleaningDate", "ExcludedApplications", "VantrelLaunchHistory"}));
    EXPECT_EQ(store.value("ExcludedApplications"), (QJsonArray{"/Applications/A.app", "vim"}));
    EXPECT_EQ(valueOf(runProbe({"daemon", "prefs", "ExcludedApplications"})),
              (QJsonArray{"/Applications/A.app", "vim"}));
    // Asking for a key that is not in the store prints one line with a null value; an empty output
    // would give Undefined here and fail.
    EXPECT_EQ(valueOf(runProbe({"daemon", "prefs", "TrashWindowBehaviour"})), QJsonValue());

    // An empty key and a value that does not parse as JSON count as wrong arguments, exit 2, and
    // not as a failed write, which is the exit 1 seen below.
    for (const QStringList& bad :
         {QStringList{"daemon", "prefs", "a", "b"}, QStringList{"daemon", "prefs-set", "K"},
          QStringList{"daemon", "prefs-set", "K", "{not json"}, QStringList{"daemon", "prefs-set", "", "1"},
          QStringList{"daemon", "prefs-delete"}, QStringList{"daemon", "prefs-delete", "K", "1"},
          QStringList{"daemon", "prefs-list"}})
        EXPECT_EQ(runProbe(bad).exitCode, 2) << bad.join(' ').toStdString();

    // A file that is no property list reads as null, and no change is written over it.
    tree.writeFile(path, "garbage");
    r = runProbe({"daemon", "prefs"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(valueOf(r), QJsonValue());
    r = runProbe({"daemon", "prefs-set", "TrashWindowBehaviour", "2"});
    EXPECT_EQ(r.exitCode, 1);
    // A refused write still prints its line, so a caller can read the outcome from "written" as
    // well as from the exit code.
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0].value("written"), false);
}

TEST(ProbeVerbs, DaemonPreferencesWrittenByAnotherUser)
{
    // The writer is neither root nor the console user (root here): its write is refused,
    // since what it made would have to be handed over by a change of owner as root.
    FixtureTree tree;
    FakeElevation elevation(tree.base());
    elevation.setAnswers({0});
    const QString home = tree.mkdir(tree.base() + "/console-home");
    // The folder for the store is there and opened to everybody, so the refusal cannot be put down
    // to a missing folder or to its permissions.
    tree.mkdir(home + "/.config/vantrel");
    tree.makeWorldWritable();
    ScopedEnvironment environment("VANTREL_CONSOLE_USER", "0");
    environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(home));
    const QString path = home + "/.config/vantrel/com.orbecksoftware.VantrelDaemon.plist";
    // Run as root, the test has to step down to another user to be a stranger to console user 0.
    // Where it cannot step down, its own user is taken to be that stranger.
    const auto probe = [](const QStringList& arguments) {
        return canDropPrivileges() ? runProbeUnprivileged(arguments) : runProbe(arguments);
    };

    const ProbeResult r = probe({"daemon", "prefs-set", "TrashWindowBehaviour", "1"});
    EXPECT_EQ(r.exitCode, 1) << r.standardError.toStdString();
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0].value("written"), false);
    // The refusal has to come before anything happens: no file is left behind, and the recorded
    // elevation runs show that no help from root was asked for.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(elevation.runs().isEmpty());
}

TEST(ProbeVerbs, DaemonGapsListsTheRecordsIncompleteStretchesOldestFirst)
{
    FixtureTree tree;
    // The record is a file: nothing is asked of a bus.
    ScopedEnvironment environment("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    // The folder is asked of the manager itself, so the test writes the record where the probe
    // looks for it.
    const QString folder = VTRLDaemonManager::databaseFolderURL().toLocalFile();
    const QString path = folder + "/Database.sql";
    // Each call opens and closes its own connection, so no lock is held while the probe reads the
    // file. The ASSERT leaves just the lambda, and the test goes on after it.
    const auto execute = [&](const char* sql) {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &database), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(database);
    };

    ProbeResult r = runProbe({"daemon", "gaps"});
    EXPECT_EQ(r.exitCode, 1) << "no record";
    EXPECT_TRUE(r.lines.isEmpty());

    // SQLite creates a missing database file but not its folder, so the folder has to be made
    // first. It is made only now because the run above needs the record to be absent.
    ASSERT_TRUE(QDir().mkpath(folder));
    execute("CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT, pid INTEGER);");
    r = runProbe({"daemon", "gaps"});
    EXPECT_EQ(r.exitCode, 0) << "a record from before gaps were marked has none";
    EXPECT_TRUE(r.lines.isEmpty());

    // Times are stored as milliseconds since 1970 in UTC: 1600000000250 prints as
    // 2020-09-13T12:26:40.250Z. The integer allFolders comes out as a boolean, 1 as true and 0 as
    // false.
    execute(
        "CREATE TABLE gaps (id INTEGER PRIMARY KEY, start INTEGER, end INTEGER, folders INTEGER, "
        "allFolders INTEGER);"
        "INSERT INTO gaps (start, end, folders, allFolders) VALUES (1600000000000, 1600000000250, 3, 1);"
        "INSERT INTO gaps (start, end, folders, allFolders) VALUES (1600000100000, 1600000160000, 4096, 0);");
    r = runProbe({"daemon", "gaps"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.lines, (QList<QJsonObject>{{{"start", "2020-09-13T12:26:40.000Z"},
                                            {"end", "2020-09-13T12:26:40.250Z"},
                                            {"folders", 3},
                                            {"allFolders", true}},
                                           {{"start", "2020-09-13T12:28:20.000Z"},
                                            {"end", "2020-09-13T12:29:20.000Z"},
                                            {"folders", 4096},
                                            {"allFolders", false}}}));
    EXPECT_EQ(runProbe({"daemon", "gaps", "now"}).exitCode, 2);
}
