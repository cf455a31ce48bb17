// The built daemon's trash hand-over to the main application, started as root by the
// launcher on a volume of its own: the clients are copies of the main-application stub
// (tests/programs/main-application-stub) in application bundles, run as the console user
// and registered through VTRLDaemonManager; the trash window is the fake one, run as the
// console user too.
#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonPreferences.h"

#include "platform/bus/SystemBus.h"

#include "tests/support/DaemonInstallation.h"
#include "tests/support/JsonLines.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The values of one key in a record file, in order.
QJsonArray values(const QString& path, const char* key)
{
    QJsonArray found;
    for (const QJsonObject& line : JsonLines::read(path)) {
        if (line.contains(QLatin1String(key)))
            found.append(line.value(QLatin1String(key)));
    }
    return found;
}

QStringList members(const QString& log)
{
    QStringList found;
    for (const QJsonValue& member : values(log, "member"))
        found.append(member.toString());
    return found;
}

bool windowNameIsOwned()
{
    return platform::systemBus()
        .interface()
        ->isServiceRegistered(QString::fromLatin1(VTRLDaemonContract::kTrashWindowServiceName))
        .value();
}

class TrashEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
        environment.set("VANTREL_DAEMON_WRITER_INTERVAL_MS", "100");
        environment.set("VANTREL_MAIN_APP_STUB_LOG", QFile::encodeName(stubLog));
        environment.set("VANTREL_MAIN_APP_STUB_REGISTER", QFile::encodeName(gate));
        environment.set("VANTREL_FAKE_TRASH_WINDOW_LOG", QFile::encodeName(windowLog));
        QDir().mkpath(gate);
        openGate(QStringLiteral("Logging"));
        openGate(QStringLiteral("Vantrel"));
        trashFiles = daemon.consoleHome() + QStringLiteral("/.local/share/Trash/files");
        QDir().mkpath(trashFiles);
        QDir().mkpath(tree.path(QStringLiteral("/Applications")));
        main = makeClient(QStringLiteral("Vantrel"), QStringLiteral("com.orbecksoftware.Vantrel"),
                          QStringLiteral("3"));
        pane = makeClient(QStringLiteral("Logging"), QStringLiteral("com.orbecksoftware.VantrelDaemonPane"),
                          QStringLiteral("5"));
        tree.makeWorldWritable();
        for (const QString& path : {daemon.consoleHome(), daemon.consoleHome() + QStringLiteral("/.local"),
                                    daemon.consoleHome() + QStringLiteral("/.local/share"),
                                    daemon.consoleHome() + QStringLiteral("/.local/share/Trash"), trashFiles})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
        ASSERT_TRUE(VTRLDaemonPreferences::setObject(2, QStringLiteral("TrashWindowBehaviour")));
        daemon.installApplication();
        daemon.installJob();
        ASSERT_TRUE(daemon.closeWayToApplication());
        ASSERT_TRUE(daemon.startDaemon());
        ASSERT_TRUE(daemon.waitForService());
    }

    // Lets the clients of the executable's name register.
    void openGate(const QString& name) const { QFile(gate + u'/' + name).open(QIODevice::WriteOnly); }

    QString makeClient(const QString& name, const QString& identifier, const QString& version) const
    {
        const QString app =
            tree.makeApplication(tree.path(QStringLiteral("/Applications")), name, identifier, version);
        const QString executable = app + QStringLiteral("/Contents/MacOS/") + name;
        installTestProgram(QStringLiteral("main-application-stub"), executable);
        return executable;
    }

    // A client started by the test, once it is registered.
    bool startClient(const QString& executable) const
    {
        const qsizetype before = values(stubLog, "registered").size();
        startProgramAs(executable, {}, kUnprivilegedUid, kUnprivilegedGid);
        return waitUntil([&] { return values(stubLog, "registered").size() > before; });
    }

    bool startWindow() const
    {
        startProgramAs(
            daemon.applicationPath() +
                QStringLiteral("/Contents/MacOS/Vantrel Launcher.app/Contents/MacOS/Vantrel Launcher"),
            {}, kUnprivilegedUid, kUnprivilegedGid);
        return waitUntil(windowNameIsOwned);
    }

    // Moves a folder holding the application into the console user's Trash (by this
    // process, which is no mover: the applications inside count); answers the
    // application's path inside the Trash.
    QString trashSuite(const QString& name) const
    {
        const QString suite = tree.path(QStringLiteral("/Applications/") + name);
        tree.makeApplication(suite, QStringLiteral("A"), QStringLiteral("org.example.A"));
        const QString destination = trashFiles + u'/' + name;
        EXPECT_TRUE(QFile::rename(suite, destination));
        return destination + QStringLiteral("/A.app");
    }

    DaemonInstallation daemon{DaemonInstallation::Daemon::Real};
    const FixtureTree& tree = daemon.tree();
    ScopedEnvironment environment;
    QString stubLog = tree.base() + QStringLiteral("/stub.log");
    QString windowLog = tree.base() + QStringLiteral("/window.log");
    QString gate = tree.base() + QStringLiteral("/register"); // a folder
    QString trashFiles;
    QString main;
    QString pane;
};

} // namespace

TEST_F(TrashEndToEnd, OnlyTheMainApplicationOfTheConsoleUserTakesTrashedApplications)
{
    // Registered first: a client of another bundle, of a version above 0.
    ASSERT_TRUE(startClient(pane));
    ASSERT_TRUE(startClient(main));
    ASSERT_TRUE(startWindow());

    const QString trashed = trashSuite(QStringLiteral("Suite"));
    ASSERT_TRUE(waitUntil([&] { return !values(stubLog, "trashed").isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return members(windowLog).contains(QStringLiteral("VantrelDidLaunch")); }));
    // One client took them: the main application.
    EXPECT_EQ(values(stubLog, "trashed"), (QJsonArray{QJsonArray{trashed}}));
    EXPECT_EQ(values(stubLog, "by"), QJsonArray{QFileInfo(main).canonicalFilePath()});
    EXPECT_EQ(members(windowLog), QStringList{QStringLiteral("VantrelDidLaunch")});
}

TEST_F(TrashEndToEnd, AStartedMainApplicationTellsTheWindowWhenItRegisters)
{
    ASSERT_TRUE(startClient(pane));
    ASSERT_TRUE(startWindow());
    // The main application started for the trashed application waits at the gate.
    QFile::remove(gate + QStringLiteral("/Vantrel"));
    const QString trashed = trashSuite(QStringLiteral("Suite"));
    ASSERT_TRUE(waitUntil([&] { return values(stubLog, "arguments").size() == 2; }));
    const QJsonObject started = JsonLines::read(stubLog).constLast();
    EXPECT_EQ(started.value("executable").toString(), QFileInfo(main).canonicalFilePath());
    EXPECT_EQ(started.value("arguments").toArray(), (QJsonArray{"--files", trashed}));
    EXPECT_EQ(started.value("uid").toInteger(), qint64(kUnprivilegedUid));
    // The stub's environment: the user's own, and the bus the daemon is on.
    const QJsonObject environment = started.value("environment").toObject();
    EXPECT_EQ(environment.value("HOME").toString(), daemon.consoleHome());
    EXPECT_EQ(environment.value("DBUS_SYSTEM_BUS_ADDRESS").toString(),
              qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"));

    // Another client coming is no news for the window.
    ASSERT_TRUE(startClient(pane));
    EXPECT_TRUE(members(windowLog).isEmpty());
    // The main application's registration is.
    openGate(QStringLiteral("Vantrel"));
    ASSERT_TRUE(waitUntil([&] { return members(windowLog).contains(QStringLiteral("VantrelDidLaunch")); }));
    EXPECT_EQ(members(windowLog), QStringList{QStringLiteral("VantrelDidLaunch")});
}
