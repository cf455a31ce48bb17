// What the build lays out for the logging service's pane: the pane bundle inside the daemon
// application, the libraries its plug-in and the host need, the core's second build it
// carries, and the daemon application inside the main application.
#include "core/daemon/VTRLDaemonManager.h"
#include "platform/plist/Bundle.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kBuiltPane = QStringLiteral(VANTREL_PANE_BUNDLE);
const QString kPlugin = kBuiltPane + QStringLiteral("/Contents/MacOS/Vantrel Logging Service");
const QString kHost = QStringLiteral(VANTREL_BIN_DIR "/vantrel-preferences");

struct DynamicSection
{
    QStringList needed;
    QStringList runPaths;
};

// The NEEDED and RUNPATH entries of a program or library, as readelf shows them.
DynamicSection dynamicSection(const QString& file)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
    EXPECT_TRUE(readelf.waitForFinished(60000));
    EXPECT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
    DynamicSection section;
    static const QRegularExpression entry(QStringLiteral(R"(\((NEEDED|RUNPATH|RPATH)\)\s+[^\[]*\[(.*)\]$)"));
    for (const QString& line : QString::fromLocal8Bit(readelf.readAllStandardOutput()).split(u'\n')) {
        const QRegularExpressionMatch match = entry.match(line.trimmed());
        if (!match.hasMatch())
            continue;
        if (match.captured(1) == QLatin1String("NEEDED"))
            section.needed.append(match.captured(2));
        else
            section.runPaths += match.captured(2).split(u':');
    }
    return section;
}

TEST(PaneBundleLayout, ThePaneBundleNamesItselfAndCarriesItsTextsAndImages)
{
    const platform::Bundle pane = platform::Bundle::atPath(kBuiltPane);
    const QVariantMap info = pane.infoDictionary();
    const std::pair<const char*, const char*> values[] = {
        {"CFBundleIdentifier", "com.orbecksoftware.VantrelDaemon.PreferencePane"},
        {"CFBundleExecutable", "Vantrel Logging Service"},
        {"CFBundleName", "Vantrel Logging Service"},
        {"NSPrincipalClass", "VTRLDaemonPreferencePane"},
    };
    for (const auto& [key, value] : values)
        EXPECT_EQ(info.value(QLatin1String(key)).toString(), QLatin1String(value)) << key;
    bool integer = false;
    EXPECT_GT(info.value(QStringLiteral("CFBundleVersion")).toString().toInt(&integer), 0);
    EXPECT_TRUE(integer);
    EXPECT_TRUE(QFileInfo(kPlugin).isFile());
    EXPECT_FALSE(QImage(kBuiltPane + QStringLiteral("/Contents/Resources/") +
                        info.value(QStringLiteral("NSPrefPaneIconFile")).toString())
                     .isNull());

    for (const char* image : {"DaemonIcon", "DeactivatedDaemonIcon"}) {
        const QImage picture(pane.pathForResource(QLatin1String(image), QStringLiteral("png")));
        EXPECT_EQ(picture.size(), QSize(32, 32)) << image;
    }
    // Every text the pane looks up has an English text.
    const char* const keys[] = {
        "START_DAEMON",
        "STOP_DAEMON",
        "BUTTON_TOOLTIP_START_STOP_DAEMON",
        "BUTTON_TITLE_CREATE_NEW_DATABASE",
        "BUTTON_TOOLTIP_CREATE_NEW_DATABASE",
        "BUTTON_TITLE_REPAIR_DATABASE",
        "BUTTON_TOOLTIP_REPAIR_DATABASE",
        "BUTTON_TITLE_REVEAL_IN_FINDER",
        "BUTTON_TOOLTIP_REVEAL_IN_FINDER",
        "BUTTON_TITLE_CANCEL",
        "BUTTON_TOOLTIP_CANCEL",
        "BUTTON_TITLE_ADD",
        "BUTTON_TOOLTIP_ADD",
        "PROCESS_NAME_TITLE",
        "BUTTON_TITLE_RESET",
        "BUTTON_TOOLTIP_RESET",
        "TABLE_COLUMN_TITLE_APPLICATION",
        "MENU_ITEM_TITLE_ASK_ME_WHAT_TO_DO",
        "MENU_ITEM_TITLE_DO_NOTHING",
        "MENU_ITEM_TITLE_OPEN_VANTREL",
        "POPUP_BUTTON_TOOLTIP_TRASHED_APPLICATION",
        "BUTTON_TOOLTIP_REMOVE_APPLICATION",
        "BUTTON_TOOLTIP_ADD_APPLICATION",
        "ADD_EXCLUDED_APPLICATION_PATH",
        "ADD_EXCLUDED_APPLICATION_PROCESS_NAME",
        "LOCK_CAPTION_LOCKED",
        "LOCK_CAPTION_UNLOCKED",
        "LOCK_TOOLTIP_LOCKED",
        "LOCK_TOOLTIP_UNLOCKED",
    };
    for (const char* key : keys) {
        const QString text = pane.localizedString(QLatin1String(key));
        EXPECT_FALSE(text.isEmpty() || text == QLatin1String(key)) << key;
    }
}

TEST(PaneBundleLayout, ThePlugInLinksTheSecondCoreOnlyAndTheHostNoCore)
{
    const DynamicSection plugin = dynamicSection(kPlugin);
    EXPECT_TRUE(plugin.needed.contains(QStringLiteral("libVantrelCorePP.so")))
        << plugin.needed.join(u' ').toStdString();
    EXPECT_FALSE(plugin.needed.contains(QStringLiteral("libVantrelCore.so")));
    // It finds its core inside the pane, wherever the pane is put.
    ASSERT_FALSE(plugin.runPaths.isEmpty());
    for (const QString& path : plugin.runPaths)
        EXPECT_TRUE(path.startsWith(QLatin1String("$ORIGIN"))) << path.toStdString();

    const DynamicSection host = dynamicSection(kHost);
    ASSERT_FALSE(host.needed.isEmpty());
    for (const QString& library : host.needed)
        EXPECT_FALSE(library.startsWith(QLatin1String("libVantrelCore"))) << library.toStdString();

    // The second core carries the helper beside it and the core's resources.
    const QString core = kBuiltPane + QStringLiteral("/Contents/Frameworks/VantrelCorePP.framework");
    for (const char* part :
         {"libVantrelCorePP.so", "VantrelCoreHelper", "Resources/en.lproj/Localizable.strings",
          "Resources/com.orbecksoftware.VantrelDaemon.plist"})
        EXPECT_TRUE(QFileInfo(core + u'/' + QLatin1String(part)).isFile()) << part;
    EXPECT_TRUE(QFileInfo(core + QStringLiteral("/VantrelCoreHelper")).isExecutable());
}

TEST(PaneBundleLayout, TheMainApplicationFindsTheDaemonApplicationItCarries)
{
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    const QString daemon = VTRLDaemonManager::sharedInstance()->daemonBundleURL().toLocalFile();
    platform::Bundle::setMainBundlePath({});
    EXPECT_EQ(daemon, QStringLiteral(VANTREL_APP_BUNDLE "/Contents/MacOS/VantrelDaemon.app"));
    EXPECT_EQ(platform::Bundle::atPath(daemon).bundleIdentifier(),
              QStringLiteral("com.orbecksoftware.VantrelDaemon"));
    EXPECT_TRUE(QFileInfo(daemon + QStringLiteral("/Contents/MacOS/VantrelDaemon")).isExecutable());
    EXPECT_EQ(platform::Bundle::atPath(daemon +
                                       QStringLiteral("/Contents/Resources/Vantrel Logging Service.prefPane"))
                  .bundleIdentifier(),
              QStringLiteral("com.orbecksoftware.VantrelDaemon.PreferencePane"));
    // The core the built pane carries finds the daemon application the pane lies in.
    EXPECT_EQ(VTRLDaemonManager::daemonBundleURL(platform::Bundle(),
                                                 kBuiltPane + QStringLiteral("/Contents/Frameworks/"
                                                                             "VantrelCorePP.framework"))
                  .toLocalFile(),
              QStringLiteral(VANTREL_DAEMON_BUNDLE));
}

} // namespace
