// vantrel-probe exclusions: the daemon's excluded list as the editors' rows, and the
// completions of a process name from the live process table.
#include "tests/support/DaemonInstallation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>

TEST(ProbeVerbs, ExclusionsRowsAndCompletions)
{
    DaemonInstallation daemon;
    ASSERT_EQ(daemon.problem(), QString());
    const FixtureTree& tree = daemon.tree();

    // No daemon: the rows cannot be had; the completions need none.
    EXPECT_EQ(runProbe({"exclusions", "rows"}).exitCode, 1);

    // One path that exists and one that is never created, so that both values of "exists" turn up
    // among the path rows.
    const QString folder = tree.mkdir(tree.base() + "/Some Tools");
    const QString missing = tree.base() + "/Gone.app";
    // Four strings give three rows, as the empty one is dropped. The expected order, bash,
    // Gone.app, Some Tools, is neither that of this table nor that of the raw strings, where the
    // paths would precede "bash"; it fits the display names compared without regard to case.
    daemon.setTable({{"ExcludedApplications", QStringList{missing, "bash", "", folder}}});
    daemon.installApplication();
    daemon.installJob();
    ASSERT_TRUE(daemon.startDaemon());
    ASSERT_TRUE(daemon.waitForService());

    const ProbeResult rows = runProbe({"exclusions", "rows"});
    EXPECT_EQ(rows.exitCode, 0) << rows.standardError.toStdString();
    // A string that is a process name has a null path and "exists" false, whatever programs are
    // installed. For a path the display name is its last component.
    EXPECT_EQ(rows.lines, (QList<QJsonObject>{
                              {{"string", "bash"},
                               {"path", QJsonValue()},
                               {"displayName", "bash"},
                               {"exists", false},
                               {"processName", true}},
                              {{"string", missing},
                               {"path", missing},
                               {"displayName", "Gone.app"},
                               {"exists", false},
                               {"processName", false}},
                              {{"string", folder},
                               {"path", folder},
                               {"displayName", "Some Tools"},
                               {"exists", true},
                               {"processName", false}},
                          }));

    // The probe itself runs while it reads the table, so its own name is offered.
    const ProbeResult offered = runProbe({"exclusions", "completions", "VANTREL-PRO"});
    // The prefix is typed in capitals while the process name is in small letters, so matching has
    // to ignore case.
    EXPECT_EQ(offered.exitCode, 0);
    ASSERT_EQ(offered.lines.size(), 1);
    const QJsonArray names = offered.lines[0].value("completions").toArray();
    // Exactly one, since a name is offered once however many processes bear it.
    EXPECT_EQ(std::count(names.begin(), names.end(), QJsonValue("vantrel-probe")), 1);
    for (const QJsonValue& name : names)
        EXPECT_TRUE(name.toString().startsWith("vantrel-pro", Qt::CaseInsensitive))
            << name.toString().toStdString();
    // No match still prints one line with an empty array, so a caller can tell it from a run that
    // gave no answer.
    EXPECT_EQ(runProbe({"exclusions", "completions", "no-process-has-this-name"}).lines,
              (QList<QJsonObject>{{{"completions", QJsonArray()}}}));

    // Completions needs a name to complete, and rows takes no argument; either mistake exits with
    // 2, as does leaving out the verb.
    for (const QStringList& bad : {QStringList{"exclusions"}, QStringList{"exclusions", "completions"},
                                   QStringList{"exclusions", "rows", "x"}})
        EXPECT_EQ(runProbe(bad).exitCode, 2) << bad.join(' ').toStdString();
}
