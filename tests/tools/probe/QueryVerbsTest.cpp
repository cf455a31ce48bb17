#include "FixtureTree.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

struct ProbeRun
{
    int exitCode = -1;
    QList<QJsonObject> lines;
    QByteArray error;
};

// Runs vantrel-probe with the fixture's environment (VANTREL_ROOT and HOME are set).
ProbeRun probe(const QStringList& args, const QProcessEnvironment& extra = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VANTREL_BIN_DIR "/vantrel-probe"), args);
    process.waitForFinished(30000);
    ProbeRun run;
    run.exitCode = process.exitCode();
    run.error = process.readAllStandardError();
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}

} // namespace

TEST(QueryVerbs, QueryPrintsPathsOrChosenAttributesAndRejectsBadText)
{
    FixtureTree fx;
    const QString a = fx.writeFile(fx.homePath("A.VXA"), "12345");
    const QString b = fx.writeFile(fx.path("/Applications/b.vxa"));
    fx.writeFile(fx.path("/Elsewhere/c.vxa"));

    const ProbeRun paths = probe({"query", "kMDItemFSName == '*.vxa'c"});
    ASSERT_EQ(paths.exitCode, 0) << paths.error.toStdString();
    ASSERT_EQ(paths.lines.size(), 2);
    EXPECT_EQ(paths.lines[0].value("path").toString(), a);
    EXPECT_EQ(paths.lines[1].value("path").toString(), b);

    const ProbeRun scoped = probe({"query", "kMDItemFSName == '*.vxa'c", fx.path("/Elsewhere"), "--attr", "kMDItemFSName",
                              "--attr", "kMDItemFSSize"});
    ASSERT_EQ(scoped.lines.size(), 1);
    EXPECT_EQ(scoped.lines[0].value("kMDItemFSName").toString(), "c.vxa");
    EXPECT_EQ(scoped.lines[0].value("kMDItemFSSize").toInt(-1), 0);

    const ProbeRun limited = probe({"query", "kMDItemFSName == '*.vxa'c", "--limit", "1", "--attr", "kMDItemFSSize"});
    ASSERT_EQ(limited.lines.size(), 1);
    EXPECT_EQ(limited.lines[0].value("kMDItemFSSize").toInt(), 5);

    const ProbeRun bad = probe({"query", "kMDItemFSName == 'open"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.error.contains("not a query"));
}

TEST(QueryVerbs, ConsoleUserAndProcesses)
{
    FixtureTree fx;
    QProcessEnvironment env;
    env.insert("VANTREL_CONSOLE_USER", "nobody");
    env.insert("VANTREL_CONSOLE_HOME", "/somewhere");
    const ProbeRun user = probe({"console-user"}, env);
    ASSERT_EQ(user.lines.size(), 1);
    EXPECT_EQ(user.lines[0].value("uid").toInt(), 65534);
    EXPECT_EQ(user.lines[0].value("name").toString(), "nobody");
    EXPECT_EQ(user.lines[0].value("home").toString(), "/somewhere");

    const ProbeRun table = probe({"processes"});
    ASSERT_EQ(table.exitCode, 0);
    bool foundProbe = false;
    for (const QJsonObject& line : table.lines)
        foundProbe = foundProbe || line.value("name").toString() == "vantrel-probe";
    EXPECT_TRUE(foundProbe);
    EXPECT_EQ(probe({"processes", "extra"}).exitCode, 2);
}
