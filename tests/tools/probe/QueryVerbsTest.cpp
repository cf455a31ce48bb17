/*
 * Runs the probe's query, console-user and processes verbs and reads their JSON lines back. The
 * query tests plant files in a fixture tree and compare what is printed, order included, with the
 * paths they wrote. The last test sets the console user through the environment and looks for the
 * probe in its own table of processes.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"

#include <gtest/gtest.h>

#include <QJsonObject>

TEST(QueryVerbs, QueryPrintsPathsOrChosenAttributesAndRejectsBadText)
{
    FixtureTree fx;
    // The name is in capitals, so it is found only because the c after the pattern makes the match
    // ignore case. Its 5 bytes tell it from the empty b.vxa.
    const QString a = fx.writeFile(fx.homePath("A.VXA"), "12345");
    const QString b = fx.writeFile(fx.path("/Applications/b.vxa"));
    // This one lies outside the places searched by default: the first query finds two files, and
    // c.vxa appears only when its folder is named.
    fx.writeFile(fx.path("/Elsewhere/c.vxa"));

    const ProbeResult paths = runProbe({"query", "kMDItemFSName == '*.vxa'c"});
    ASSERT_EQ(paths.exitCode, 0) << paths.standardError.toStdString();
    ASSERT_EQ(paths.lines.size(), 2);
    EXPECT_EQ(paths.lines[0].value("path").toString(), a);
    EXPECT_EQ(paths.lines[1].value("path").toString(), b);

    const ProbeResult scoped = runProbe({"query", "kMDItemFSName == '*.vxa'c", fx.path("/Elsewhere"),
                                         "--attr", "kMDItemFSName", "--attr", "kMDItemFSSize"});
    ASSERT_EQ(scoped.lines.size(), 1);
    EXPECT_EQ(scoped.lines[0].value("kMDItemFSName").toString(), "c.vxa");
    // The default of -1 tells a missing size from the real size of 0.
    EXPECT_EQ(scoped.lines[0].value("kMDItemFSSize").toInt(-1), 0);

    const ProbeResult limited =
        runProbe({"query", "kMDItemFSName == '*.vxa'c", "--limit", "1", "--attr", "kMDItemFSSize"});
    ASSERT_EQ(limited.lines.size(), 1);
    // The limit keeps the first result, A.VXA, whose content 12345 is 5 bytes long.
    EXPECT_EQ(limited.lines[0].value("kMDItemFSSize").toInt(), 5);

    // The quote is never closed, so the text cannot be read as a query, which counts as bad usage.
    const ProbeResult bad = runProbe({"query", "kMDItemFSName == 'open"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.standardError.contains("not a query"));
}

// Paths are written without a JSON document per line: every character that JSON escapes
// must come out escaped, and many lines must come out whole and in order.
TEST(QueryVerbs, ManyPathsAndAwkwardNamesComeOutAsJsonLines)
{
    FixtureTree fx;
    const QString folder = fx.homePath("Many");
    QStringList expected;
    // The first four hold characters that JSON must escape. The last two go beyond ASCII, and the
    // very last takes a surrogate pair in UTF-16.
    const QString awkward[] = {"quote\"d",        "back\\slash", "new\nline", "tab\tand\x01control",
                               "gr\u00fc\u00dfe", "\U0001F600"};
    for (const QString& name : awkward)
        expected.append(fx.writeFile(folder + "/" + name));
    // Padding to five digits, n00000 to n02999, makes the order as text the same as the order of
    // the numbers.
    for (int i = 0; i < 3000; ++i)
        expected.append(fx.writeFile(folder + QStringLiteral("/n%1").arg(i, 5, 10, QLatin1Char('0'))));
    // The two orders differ only where a character above U+FFFF meets one from U+E000 to U+FFFF,
    // and no name here has one of those.
    expected.sort(); // walk order is byte order, which sorted UTF-16 matches here

    const ProbeResult result = runProbe({"query", "kMDItemFSName == '*'", folder});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    QStringList printed;
    for (const QJsonObject& line : result.lines)
        printed.append(line.value("path").toString());
    // Comparing whole lists catches a lost, doubled, damaged or misplaced line among the 3006 at
    // once.
    EXPECT_EQ(printed, expected);
}

TEST(QueryVerbs, ConsoleUserAndProcesses)
{
    FixtureTree fx;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VANTREL_CONSOLE_USER", "nobody");
    env.insert("VANTREL_CONSOLE_HOME", "/somewhere");
    const ProbeResult user = runProbe({"console-user"}, env);
    ASSERT_EQ(user.lines.size(), 1);
    // The number is set nowhere here, so it has to be looked up from the name, while the home
    // comes from the variable.
    EXPECT_EQ(user.lines[0].value("uid").toInt(), 65534);
    EXPECT_EQ(user.lines[0].value("name").toString(), "nobody");
    EXPECT_EQ(user.lines[0].value("home").toString(), "/somewhere");

    const ProbeResult table = runProbe({"processes"});
    ASSERT_EQ(table.exitCode, 0);
    bool foundProbe = false;
    // The probe is running while it prints the table, so its own name is one that has to be there.
    for (const QJsonObject& line : table.lines)
        foundProbe = foundProbe || line.value("name").toString() == "vantrel-probe";
    EXPECT_TRUE(foundProbe);
    EXPECT_EQ(runProbe({"processes", "extra"}).exitCode, 2);
}
