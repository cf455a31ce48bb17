#include "DaemonInstallation.h"
#include "FixtureTree.h"
#include "PrivateBus.h"
#include "ProbeRunner.h"
#include "ProgramRun.h"
#include "QtPrinters.h"
#include "Unprivileged.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

TEST(ProbeVerbs, Daemon)
{
    DaemonInstallation daemon;
    ASSERT_EQ(daemon.problem(), QString());

    // Nothing installed: the status says so and the queries fail.
    ProbeResult r = runProbe({"daemon", "status"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0], (QJsonObject{{"installed", false},
                                       {"running", false},
                                       {"connected", false},
                                       {"grantedProtocol", QJsonValue()}}));
    EXPECT_EQ(runProbe({"daemon", "apps"}).exitCode, 1);

    const QString app = "/Applications/A.app";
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
    for (const QStringList& bad :
         {QStringList{"daemon"}, QStringList{"daemon", "files"},
          QStringList{"daemon", "files", app, "--other"}, QStringList{"daemon", "stop"}})
        EXPECT_EQ(runProbe(bad).exitCode, 2) << bad.join(' ').toStdString();
}

TEST(ProbeVerbs, DaemonForAnOrdinaryUser)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to run a second user";
    DaemonInstallation daemon;
    ASSERT_EQ(daemon.problem(), QString());
    daemon.setTable({{"Applications", QStringList{"/Applications/A.app"}}});
    daemon.installApplication();
    daemon.installJob();
    daemon.tree().makeWorldWritable();
    ASSERT_TRUE(daemon.startDaemon());
    ASSERT_TRUE(daemon.waitForService());

    // Any user may use root's daemon; such a user sees the daemon's process without its
    // executable.
    ProgramResult r = runProgramUnprivileged(VANTREL_BIN_DIR "/vantrel-probe", {"daemon", "status"});
    EXPECT_EQ(r.status, 0);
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
