// The built daemon's service, started as root by the launcher on a volume of its own, and
// its clients: the core's VTRLDaemonManager in this process (root) and vantrel-probe run as
// the console user and as another user.
#include "core/daemon/VTRLDaemonManager.h"

#include "platform/bus/NotificationCenter.h"

#include "tests/support/DaemonInstallation.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Gives each test its own installed and running daemon, with this process's shared manager already
// connected to it. Tests therefore start from a fresh record and may change it freely.
class ServiceEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
        // Set before connecting, so that the longer limit is in place from the first request on.
        VTRLDaemonManager::setRequestTimeout(20s);
        ASSERT_TRUE(daemon.installStartAndConnect());
    }
    void TearDown() override
    {
        // The manager and its timeout are shared by the whole process, so both are put back here
        // for the next test. This runs before the fixture's members are destroyed, so the manager
        // goes while the installation still exists.
        VTRLDaemonManager::destroy();
        VTRLDaemonManager::setRequestTimeout({});
    }

    DaemonInstallation daemon{DaemonInstallation::Daemon::Real};
    // Refers into daemon and so must stay declared after it: members are initialized in the order
    // of declaration.
    const FixtureTree& tree = daemon.tree();
};

} // namespace

TEST_F(ServiceEndToEnd, TheManagerIsServedEveryQueryOfItsGrant)
{
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    EXPECT_EQ(m->grantedProtocol(), QStringLiteral("VTRLDaemonQuery_v3"));
    const QString app = tree.path(QStringLiteral("/Applications/A.app"));
    // Assigned as g, f and the bundle itself. The queries below expect f before g, and the
    // application's own path left out of its related files.
    m->assignFiles({QStringLiteral("/x/g"), QStringLiteral("/x/f"), app}, app);
    EXPECT_EQ(m->fetchAllApplications(), QStringList{app});
    EXPECT_EQ(m->fetchRelatedFilesOfApplicationAtURL(QUrl::fromLocalFile(app), false),
              (QVariantList{QStringLiteral("/x/f"), QStringLiteral("/x/g")}));
    // With true each entry is a map instead of a plain path. The two assertions that follow guard
    // the dereference and at(0).
    const auto files = m->fetchRelatedFilesOfApplicationAtURL(QUrl::fromLocalFile(app), true);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 2);
    EXPECT_EQ(files->at(0).toMap().value(QStringLiteral("path")), QStringLiteral("/x/f"));
    EXPECT_FALSE(files->at(0).toMap().contains(QStringLiteral("type")));
    EXPECT_EQ(files->at(0).toMap().value(QStringLiteral("relatedApplications")).toStringList(),
              QStringList{app});
    EXPECT_EQ(m->fetchRelatedApplicationsOfFileAtURL(QUrl::fromLocalFile(QStringLiteral("/x/g"))),
              QStringList{app});

    // The installed bundle and its version.
    EXPECT_EQ(m->location(), QUrl::fromLocalFile(daemon.applicationPath()));
    const auto info = m->info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value(QStringLiteral("CFBundleVersion")).toString(), QStringLiteral("13"));
    EXPECT_EQ(info->value(QStringLiteral("CFBundleIdentifier")).toString(),
              QStringLiteral("com.orbecksoftware.VantrelDaemon"));

    // Cleaning is announced before and after, as local notifications.
    QStringList heard;
    // The callback writes to heard, which is declared first so that it outlives the observation.
    // The prefix filter keeps other notifications of this process out of the count.
    platform::NotificationObservation all(QString(), nullptr, [&](const platform::Notification& n) {
        if (n.name.startsWith(QLatin1String("VantrelDaemon")))
            heard.append(n.name);
    });
    // Both calls come before the wait, and the whole list is compared: a renewal that announced
    // itself under the same prefix would show up as an extra entry.
    m->createNewDatabase();
    m->cleanDatabase();
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard, (QStringList{QString::fromLatin1(VTRLDaemonManager::kWillCleanDatabaseNotification),
                                  QString::fromLatin1(VTRLDaemonManager::kDidCleanDatabaseNotification)}));
    // The renewal came first: the record is empty.
    EXPECT_EQ(m->fetchAllApplications(), QStringList());

    // Connecting again makes no second connection; the stop disconnects.
    m->connect();
    EXPECT_TRUE(m->isConnected());
    ASSERT_TRUE(daemon.stopDaemon());
    // The manager learns of the stop some time after stopDaemon() returns, hence the wait.
    EXPECT_TRUE(waitUntil([m] { return !m->isConnected(); }));
    // No answer is nullopt, unlike the empty list above, which is an answer from an empty record.
    EXPECT_EQ(m->fetchAllApplications(), std::nullopt);
}

TEST_F(ServiceEndToEnd, ProbeVerbsServeRootAndTheConsoleUserOnly)
{
    tree.makeWorldWritable();
    const QString app = tree.path(QStringLiteral("/Applications/A.app"));
    struct Case
    {
        QStringList arguments;
        QList<QJsonObject> lines;
    };
    // The order matters, as all cases act on one daemon: assign supplies what apps and files
    // print, and new-database comes last because it empties the record. An empty second member
    // means that the verb prints nothing.
    const Case cases[] = {
        {{"daemon", "assign", app, "/x/f"}, {}},
        {{"daemon", "apps"}, {{{"application", app}}}},
        {{"daemon", "files", app, "--relations"},
         {{{"path", "/x/f"}, {"relatedApplications", QJsonArray{app}}}}},
        {{"daemon", "exclude", "/Applications/Foo.app"}, {}},
        // Not the daemon's own bundle: while that is let through, the daemon's own writes
        // are recorded under it.
        {{"daemon", "unexclude", "/Applications/Utilities/Disk Utility.app"}, {}},
        {{"daemon", "location"}, {{{"location", daemon.applicationPath()}}}},
        {{"daemon", "clean"}, {}},
        {{"daemon", "new-database"}, {}},
    };
    for (const Case& c : cases) {
        const ProbeResult r = runProbe(c.arguments);
        EXPECT_EQ(r.exitCode, 0) << c.arguments.join(' ').toStdString() << r.standardError.toStdString();
        EXPECT_EQ(r.lines, c.lines) << c.arguments.join(' ').toStdString();
    }
    const QJsonObject diskUtility{{"application", "/Applications/Utilities/Disk Utility.app"}};
    ProbeResult r = runProbe({"daemon", "exclusions"});
    // One exclusion was added and one removed in the loop, so the count equals that of the reset
    // list below: 64 - 1 + 1 = 64. The new entry is last, and it outlived new-database, which
    // leaves the exclusions alone.
    ASSERT_EQ(r.lines.size(), 64);
    EXPECT_FALSE(r.lines.contains(diskUtility));
    EXPECT_EQ(r.lines.back(), (QJsonObject{{"application", "/Applications/Foo.app"}}));
    r = runProbe({"daemon", "info"});
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0].value("CFBundleVersion"), QJsonValue("13"));
    r = runProbe({"daemon", "reset-exclusions"});
    EXPECT_EQ(r.exitCode, 0);
    r = runProbe({"daemon", "exclusions"});
    // The reset undoes both changes: Foo.app is gone and Disk Utility is back in second place,
    // after the daemon's own bundle.
    ASSERT_EQ(r.lines.size(), 64);
    EXPECT_EQ(r.lines.front(), (QJsonObject{{"application", "/usr/local/lib/vantrel/VantrelDaemon.app"}}));
    EXPECT_EQ(r.lines.value(1), diskUtility);
    EXPECT_FALSE(r.lines.contains(QJsonObject{{"application", "/Applications/Foo.app"}}));

    // The console user (the installation's unprivileged user) is served; another user is
    // not: the verb's "did not answer".
    ProgramResult asConsole = runProgramUnprivileged(VANTREL_BIN_DIR "/vantrel-probe", {"daemon", "status"});
    EXPECT_EQ(asConsole.status, 0);
    EXPECT_EQ(QJsonDocument::fromJson(asConsole.output).object().value("grantedProtocol"),
              QJsonValue("VTRLDaemonQuery_v3"));
    // Assigned again because new-database emptied the record; without it the console user's apps
    // query would have nothing to print.
    runProbe({"daemon", "assign", app, "/x/f"});
    asConsole = runProgramUnprivileged(VANTREL_BIN_DIR "/vantrel-probe", {"daemon", "apps"});
    EXPECT_EQ(asConsole.status, 0);
    EXPECT_EQ(QJsonDocument::fromJson(asConsole.output).object(), (QJsonObject{{"application", app}}));
    const ProgramResult asOther =
        runProgramUnprivileged(VANTREL_BIN_DIR "/vantrel-probe", {"daemon", "apps"}, 60000,
                               kSecondUnprivilegedUid, kSecondUnprivilegedGid);
    EXPECT_EQ(asOther.status, 1);
    EXPECT_TRUE(asOther.output.isEmpty());
    // A verb that changes the record must be refused as well, not only a query.
    const ProgramResult changeAsOther =
        runProgramUnprivileged(VANTREL_BIN_DIR "/vantrel-probe", {"daemon", "new-database"}, 60000,
                               kSecondUnprivilegedUid, kSecondUnprivilegedGid);
    EXPECT_EQ(changeAsOther.status, 1);
    // The exit status alone would not show that nothing happened. The manager, still connected as
    // root, finds the application in the record, so the other user's new-database had no effect.
    EXPECT_EQ(VTRLDaemonManager::sharedInstance()->fetchAllApplications(), QStringList{app});
}
