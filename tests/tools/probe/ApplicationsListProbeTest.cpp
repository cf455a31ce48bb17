// `applications-list`: the Applications pane's rows, headless: the applications search over
// the folders given, through the list's filter, search words and order.
#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(ApplicationsListProbe, PrintsTheRowsOfTheFilterSearchWordsAndOrderInTheirOrder)
{
    FixtureTree fx;
    MountFixture mounts(fx);
    const QString applications = fx.path("/Applications");
    const QString large = fx.makeApplication(applications, "Zebra Tool", "com.maker.Zebra");
    fx.writeFile(large + "/Contents/Resources/data", QByteArray(50000, 'x'));
    const QString middle = fx.makeApplication(applications, "Atlas", "com.maker.Atlas");
    fx.writeFile(middle + "/Contents/Resources/data", QByteArray(20000, 'x'));
    fx.makeApplication(applications, "Calculator", "com.apple.Calculator");
    // Outside the folder searched.
    fx.makeApplication(fx.path("/Opt"), "Elsewhere", "com.maker.Elsewhere");

    struct Case
    {
        QStringList options;
        QStringList expected; // display names, in row order
    };
    const Case cases[] = {
        // The pane's defaults: third-party applications by name.
        {{}, {"Atlas", "Zebra Tool"}},
        {{"--filter", "all", "--sort", "size"}, {"Zebra Tool", "Atlas", "Calculator"}},
        {{"--filter", "all", "--search", "TOOL zeb"}, {"Zebra Tool"}},
        {{"--search", "calc"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const ProbeResult result =
            runProbe(QStringList{"applications-list"} + c.options + QStringList{applications});
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        ASSERT_EQ(result.lines.size(), c.expected.size() + 1);
        const QJsonObject list = result.lines[0].value("list").toObject();
        EXPECT_EQ(list.value("rows").toInt(), c.expected.size());
        EXPECT_TRUE(list.value("consistent").toBool());
        QStringList shown;
        for (qsizetype i = 1; i < result.lines.size(); ++i) {
            EXPECT_EQ(result.lines[i].value("row").toInt(-1), i - 1);
            shown.append(result.lines[i].value("displayName").toString());
        }
        EXPECT_EQ(shown, c.expected);
        // Each row is the search's line of its application.
        if (!shown.isEmpty() && shown.first() == "Atlas") {
            EXPECT_EQ(result.lines[1].value("path").toString(), middle);
            EXPECT_EQ(result.lines[1].value("identifier").toString(), "com.maker.Atlas");
        }
    }

    // Choices the list does not have: bad usage, said why, nothing listed.
    for (const QStringList& bad : {QStringList{"--filter", "newest"}, QStringList{"--sort", "colour"},
                                   QStringList{"--volumes", "{}"}}) {
        SCOPED_TRACE(bad.join(' ').toStdString());
        const ProbeResult refused = runProbe(QStringList{"applications-list"} + bad);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.lines.isEmpty());
        EXPECT_FALSE(errorsOf(refused).isEmpty());
    }
}
