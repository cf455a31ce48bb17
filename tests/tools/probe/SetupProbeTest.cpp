/*
 * Checks which pages the probe's `setup pages` verb chooses for an application bundle. It compares
 * the versions shipped inside the bundle with those installed in the fixture tree and looks at
 * whether a first start was recorded. The test runs the same query twice, on an empty system and
 * after older parts were installed. What changes between the calls is only the state on disk.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"

#include "platform/plist/PropertyList.h"
#include "platform/plist/UserDefaults.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// The first-run assistant's decision for an application whose shipped service is version 7
// and whose shipped pane is version 5.
TEST(SetupProbeTest, PagesFollowTheInstalledServiceAndPanes)
{
    FixtureTree tree;
    const QString app =
        tree.makeApplication(tree.base() + QStringLiteral("/shipped"), QStringLiteral("Vantrel"),
                             QStringLiteral("com.orbecksoftware.Vantrel"));
    // The service is nested in the application's own bundle and the pane in turn in the service's
    // Resources, so the shipped versions are found by walking down from app.
    const QString daemon =
        tree.makeApplication(app + QStringLiteral("/Contents/MacOS"), QStringLiteral("VantrelDaemon"),
                             QStringLiteral("com.orbecksoftware.VantrelDaemon"), QStringLiteral("7"));
    // A pane is no more than a folder with an Info.plist that holds its version. The folder has to
    // exist before the file is written.
    const auto makePane = [&](const QString& folder, const QString& version) {
        const QString contents = folder + QStringLiteral("/Vantrel Logging Service.prefPane/Contents");
        tree.mkdir(contents);
        platform::PropertyList::writeFile(contents + QStringLiteral("/Info.plist"),
                                          QVariantMap{{QStringLiteral("CFBundleVersion"), version}});
    };
    makePane(daemon + QStringLiteral("/Contents/Resources"), QStringLiteral("5"));

    // Each call starts the probe anew and so sees the tree as it is then. Without an output line
    // value(0) gives an empty object, and the comparison fails instead of reading past the end.
    const auto pages = [&] {
        const ProbeResult result =
            runProbe({QStringLiteral("setup"), QStringLiteral("pages"), QStringLiteral("--bundle"), app});
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        return result.lines.value(0);
    };

    // Nothing is installed, so there is nothing to update and both flags are false; the pages for
    // the service and the pane come from the first run itself.
    EXPECT_EQ(pages(),
              (QJsonObject{{"initialSetup", true},
                           {"daemonNeedsUpdate", false},
                           {"daemonPreferencePaneNeedsUpdate", false},
                           {"pages", QJsonArray{"loggingService", "trash", "preferencePane", "community"}}}))
        << "a first run";

    // An older service installed, an older pane in the local domain, the first start done.
    tree.makeApplication(tree.path(QStringLiteral("/Library/Application Support/Vantrel")),
                         QStringLiteral("VantrelDaemon"), QStringLiteral("com.orbecksoftware.VantrelDaemon"),
                         QStringLiteral("6"));
    tree.writeFile(tree.path(QStringLiteral("/Library/LaunchDaemons/com.orbecksoftware.VantrelDaemon.plist")),
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
    // Service 6 against the shipped 7 and pane 4 against 5: both are older and need an update.
    makePane(tree.path(QStringLiteral("/Library/PreferencePanes")), QStringLiteral("4"));
    platform::UserDefaults(QStringLiteral("com.orbecksoftware.Vantrel"))
        .setValue(QStringLiteral("FirstStartPerformed"), true);
    // With the first start recorded, the trash and community pages drop out, and only the two
    // outdated parts keep theirs.
    EXPECT_EQ(pages(), (QJsonObject{{"initialSetup", false},
                                    {"daemonNeedsUpdate", true},
                                    {"daemonPreferencePaneNeedsUpdate", true},
                                    {"pages", QJsonArray{"loggingService", "preferencePane"}}}))
        << "an upgrade of both";

    // `setup` needs a further verb and is refused as wrong usage without one.
    EXPECT_EQ(runProbe({QStringLiteral("setup")}).exitCode, 2);
}

} // namespace
