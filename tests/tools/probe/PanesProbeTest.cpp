// The pane tree through vantrel-probe, run as a program: no pane class is registered there.
#include "tests/support/ProbeRunner.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(PanesProbe, PrintsTheTreeInOrderWithItsTopLevelAndNamedPanes)
{
    const ProbeResult result = runProbe({"panes"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // One line for each of the 33 panes, 0 to 32, and a closing line that sums up the tree. The
    // later lookups use fixed places, so a wrong count has to stop the test here.
    ASSERT_EQ(result.lines.size(), 34);
    QStringList order;
    for (int i = 0; i < 33; ++i) {
        EXPECT_EQ(result.lines[i].value("index").toInt(), i);
        order << result.lines[i].value("identifier").toString();
    }
    EXPECT_EQ(order.mid(0, 5), QStringList({"trash", "containers", "languages", "cleanUp", "applications"}));
    // A group follows what it holds: freeDiskSpace is at 29 and more, which has it as a member, at
    // 32.
    EXPECT_EQ(order.last(), "more");

    const QJsonObject& more = result.lines[32];
    EXPECT_TRUE(more.value("group").toBool());
    EXPECT_EQ(more.value("members").toArray(), QJsonArray({"extensions", "freeDiskSpace", "restore"}));
    EXPECT_EQ(more.value("controllerClassName").toString(), "VTRLPaneHostingPaneController");
    const QJsonObject& freeDiskSpace = result.lines[29];
    EXPECT_EQ(freeDiskSpace.value("identifier").toString(), "freeDiskSpace");
    const QJsonArray members = freeDiskSpace.value("members").toArray();
    ASSERT_EQ(members.size(), 13);
    // Members keep an order of their own: containers is the twelfth here, although it stands at
    // index 1 in the tree.
    EXPECT_EQ(members[11].toString(), "containers");
    EXPECT_EQ(members[12].toString(), "languages");
    // A plain description has no members; texts print as their keys, an invalid value as null.
    const QJsonObject& languages = result.lines[2];
    EXPECT_FALSE(languages.value("group").toBool());
    EXPECT_FALSE(languages.contains("members"));
    EXPECT_EQ(languages.value("title").toString(), "_LOCALIZATIONS_PANE_TITLE_");
    EXPECT_EQ(languages.value("icon").toString(), "LanguagesPane.svg");
    // Unlike members, which is left out, this key must be there with a null value: an absent key
    // would be undefined and fail the check.
    EXPECT_TRUE(languages.value("selectionDialogTitle").isNull());
    EXPECT_EQ(languages.value("selectionDialogDescription").toString(),
              "_LANGUAGES_SELECTION_DIALOG_DESCRIPRION_");
    EXPECT_TRUE(result.lines[0].value("controllerClassName").isNull());

    // The closing line has no pane of its own. It lists the top level in display order, which
    // differs from the order of the indexes, and maps names to panes.
    const QJsonObject& last = result.lines[33];
    EXPECT_EQ(last.value("topLevel").toArray(),
              QJsonArray({"cleanUp", "applications", "systemMaintenance", "more"}));
    const QJsonObject named = last.value("named").toObject();
    EXPECT_EQ(named.value("containers").toObject().value("index").toInt(), 1);
    EXPECT_EQ(named.value("more").toObject().value("index").toInt(), 32);
    EXPECT_EQ(named.value("trash").toObject().value("identifier").toString(), "trash");
    EXPECT_EQ(named.size(), 8);
}

// A path is walked one component at a time, and the answer lists the panes met on the way,
// outermost first. Each is given with its index, which shows whether two paths lead to the same
// object.
TEST(PanesProbe, ResolvesPathsToTheTreesObjects)
{
    const struct
    {
        const char* path;
        QJsonArray resolved;
    } cases[] = {
        {"applications", QJsonArray({QJsonObject{{"identifier", "applications"}, {"index", 4}}})},
        {"more.freeDiskSpace.relics", QJsonArray({QJsonObject{{"identifier", "more"}, {"index", 32}},
                                                  QJsonObject{{"identifier", "freeDiskSpace"}, {"index", 29}},
                                                  QJsonObject{{"identifier", "relics"}, {"index", 18}}})},
        {"more.bogus", QJsonArray({QJsonObject{{"identifier", "more"}, {"index", 32}}})},
        {"bogus.x", QJsonArray()},
        {"applications.x", QJsonArray({QJsonObject{{"identifier", "applications"}, {"index", 4}}})},
        // The same object as "containers" at the top.
        {"more.freeDiskSpace.containers",
         QJsonArray({QJsonObject{{"identifier", "more"}, {"index", 32}},
                     QJsonObject{{"identifier", "freeDiskSpace"}, {"index", 29}},
                     QJsonObject{{"identifier", "containers"}, {"index", 1}}})},
    };
    // A path that breaks off is no failure. For more.bogus the answer is only more at 32, for
    // bogus.x it is an empty array, and the status is 0 both times.
    for (const auto& c : cases) {
        const ProbeResult result = runProbe({"panes", "--resolve", c.path});
        ASSERT_EQ(result.exitCode, 0) << c.path;
        ASSERT_EQ(result.lines.size(), 1);
        EXPECT_EQ(result.lines[0].value("path").toString(), c.path);
        EXPECT_EQ(result.lines[0].value("resolved").toArray(), c.resolved) << c.path;
    }
    // An option without its value and a stray argument are both bad usage, unlike a path that
    // leads nowhere.
    EXPECT_EQ(runProbe({"panes", "--resolve"}).exitCode, 2);
    EXPECT_EQ(runProbe({"panes", "extra"}).exitCode, 2);
}
