#include "core/search/VTRLApplicationsSearchController.h"

#include "tests/support/DaemonInstallation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "core/daemon/VTRLDaemonManager.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/support/community/CommunityService.h"

#include "platform/plist/PropertyList.h"
#include "platform/proc/Latch.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {

using Manager = VTRLPathSearchControllerManager;
using Search = VTRLApplicationsSearchController;

constexpr double kStrong = 0.800000011920929;
constexpr double kStrongAndWeak = 0.9000000134110451;
constexpr double kWeak = 0.10000000149011612;

VTRLApplicationBundlePtr applicationRecord(const QString& path, const QString& identifier)
{
    auto application = std::make_shared<VTRLApplicationBundle>();
    application->setURL(QUrl::fromLocalFile(path));
    application->setIdentifier(identifier);
    return application;
}

VTRLRelatedFilePtr record(const QString& path, qint64 source = 0, std::optional<double> rating = {},
                          qint64 type = 0)
{
    auto file = std::make_shared<VTRLRelatedFile>();
    file->setURL(QUrl::fromLocalFile(path));
    file->setSource(source);
    file->setRating(rating);
    file->setType(type);
    return file;
}

// One line per record of a tree, parents before children: the path relative to `base`,
// its parent's, source, type, rating (to 17 digits) and whether it hides its children.
QStringList describeTree(const QList<VTRLRelatedFilePtr>& files, const QString& base)
{
    QStringList lines;
    const auto relative = [&base](const QUrl& url) {
        const QString path = url.toLocalFile();
        return path.startsWith(base) ? QStringLiteral("~") + path.mid(base.size()) : path;
    };
    for (const VTRLRelatedFilePtr& file : files) {
        const VTRLRelatedFilePtr parent = file->parent();
        lines << QStringLiteral("%1 parent=%2 source=%3 type=%4 rating=%5%6")
                     .arg(relative(file->url()), parent ? relative(parent->url()) : QStringLiteral("-"))
                     .arg(file->source())
                     .arg(file->type())
                     .arg(file->rating() ? QString::number(*file->rating(), 'g', 17) : QStringLiteral("none"))
                     .arg(file->hideChildren() ? QStringLiteral(" hidden") : QString());
        lines << describeTree(file->children(), base);
    }
    return lines;
}

QStringList describeTree(const VTRLApplicationBundle& application, const QString& base)
{
    if (!application.relatedFiles())
        return {QStringLiteral("absent")};
    return describeTree(VTRLSortedMembers(*application.relatedFiles()), base);
}

QString rating(double value)
{
    return QString::number(value, 'g', 17);
}

// The controller of a fixture tree, and what its tests need around it.
class RelatedFilesTestBase : public testing::Test
{
protected:
    // While the fixture still stands.
    void TearDown() override
    {
        Manager::destroy();
        VTRLDaemonManager::destroy();
    }

    static Search* search() { return VTRLBasePathSearchController::controller<Search>(); }

    // Runs a search of the application and serves events until its completion block came.
    static bool searchAndWait(const VTRLApplicationBundlePtr& application, int* starts = nullptr)
    {
        bool done = false;
        search()->searchRelatedFilesForApplication(
            application, false,
            [starts] {
                if (starts)
                    ++*starts;
            },
            [&done] { done = true; });
        return waitUntil([&done] { return done; });
    }

    ScopedEnvironment noService{kVTRLCommunityServiceURLEnvironment, std::nullopt};
};

// ---- Rules ---------------------------------------------------------------------------------

class RelatedFileRulesTest : public RelatedFilesTestBase
{
protected:
    RelatedFileRulesTest()
    {
        toolPath = fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool");
        tool = applicationRecord(toolPath, "com.maker.Tool");
    }

    QString home(const QString& relative) const { return fx.homePath(relative); }
    QString containers(const QString& relative) const
    {
        return fx.homePath("Library/Containers/" + relative);
    }

    FixtureTree fx;
    QString toolPath;
    VTRLApplicationBundlePtr tool;
};

TEST_F(RelatedFileRulesTest, RatingsAreSinglePrecisionAmountsSummedInDouble)
{
    struct Case
    {
        const char* what;
        qint64 source;
        QString identifier;
        QString path;
        std::optional<double> preset;
        std::optional<double> expected;
    };
    const QString preferences = home("Library/Preferences/");
    const Case cases[] = {
        {"the application", 1, "com.maker.Tool", toolPath, {}, 1.0},
        {"the daemon's", 8, "com.maker.Tool", home("Library/Application Support/Foo/data.bin"), {}, kStrong},
        {"the container's", 32, "com.maker.Tool", containers("com.maker.Tool/Data/x"), {}, kStrong},
        {"identifier as the name less its extension",
         2,
         "com.maker.Tool",
         preferences + "com.maker.Tool.plist",
         {},
         kStrong},
        {"identifier as a component",
         2,
         "com.maker.Tool",
         home("Library/Caches/com.maker.Tool/x"),
         {},
         kStrong},
        {"identifier and name",
         2 | 4,
         "com.maker.Tool",
         preferences + "com.maker.Tool.plist",
         {},
         kStrongAndWeak},
        {"daemon and name", 8 | 4, "com.maker.Tool", home("Library/Logs/Tool.log"), {}, kStrongAndWeak},
        {"daemon and container, limited to 1",
         8 | 32,
         "com.maker.Tool",
         containers("com.maker.Tool/Data/x"),
         {},
         1.0},
        {"a four-part identifier",
         2,
         "com.maker.tool.agent",
         preferences + "com.maker.tool.agent.plist",
         {},
         kWeak},
        {"a two-part identifier", 2, "maker.Tool", preferences + "maker.Tool.plist", {}, kWeak},
        {"a component that differs in case",
         2,
         "com.maker.Tool",
         home("Library/Caches/Com.Maker.Tool/x"),
         {},
         kWeak},
        {"only contained in a name",
         2,
         "com.maker.Tool",
         preferences + "com.maker.Tool.helper.plist",
         {},
         kWeak},
        {"no identifier", 2, "", preferences + "x.plist", {}, kWeak},
        {"the name", 4, "com.maker.Tool", preferences + "Tool Settings", {}, kWeak},
        {"a community file keeps the community's rating", 16 | 1, "com.maker.Tool", toolPath, 0.5, 0.5},
        {"a community file without one gets none", 16 | 4, "com.maker.Tool", preferences + "Tool", {}, {}},
        {"a rating already set stands", 4, "com.maker.Tool", preferences + "Tool", 0.7, 0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VTRLRelatedFilePtr file = record(c.path, c.source, c.preset);
        Search::updateRelatedFileRating(file, applicationRecord(toolPath, c.identifier));
        EXPECT_EQ(file->rating(), c.expected);
    }
}

TEST_F(RelatedFileRulesTest, TypesComeFromTheFolderAndTheContainer)
{
    struct Case
    {
        QString path;
        qint64 type;
        bool containerFile;
    };
    const Case cases[] = {
        {toolPath, 1, false},
        {containers("com.maker.Tool/Data/Library/Preferences/x.plist"), 256 | 4, true},
        {containers("COM.MAKER.TOOL/Data/Library/Caches/y"), 256 | 8, true},
        // The kind is read where a container's Library holds it, not in Data itself.
        {containers("com.maker.Tool/Data/Documents/r.pdf"), 256, true},
        {containers("com.maker.Tool/Data"), 256, true},
        {containers("com.other/Data/Library/Preferences/x.plist"), 0, false},
        {home("Library/Caches/x"), 8, false},
        {fx.path("/Library/Caches/x"), 8, false},
        {fx.path("/System/Library/Caches/x"), 8, false},
        {home("Library/Caches"), 0, false},
        {home("Library/Application Support/x"), 16, false},
        {fx.path("/Library/Application Support/x"), 0, false},
        {home("Library/Preferences/x"), 4, false},
        {home("Library/Saved Application State/x.savedState"), 32, false},
        {home("Documents/x"), 2, false},
        {home("Library/Logs/x"), 0, false},
        // The desktop's folders that play the roles of the system's own.
        {home(".config/x"), 4, false},
        {home(".config/autostart/x.desktop"), 4, false},
        {home(".cache/x"), 8, false},
        {home(".local/share/x"), 16, false},
        {fx.path("/usr/local/share/x"), 0, false},
        {home(".local/state/x"), 32, false},
        {home(".x"), 0, false},
        {home(".var/app/com.maker.Tool/config/x"), 256 | 4, true},
        {home(".var/app/com.maker.Tool/config"), 256 | 4, true},
        {home(".var/app/com.maker.Tool/data/x"), 256 | 16, true},
        {home(".var/app/com.maker.Tool/cache/x"), 256 | 8, true},
        {home(".var/app/com.maker.Tool/.local/state/x"), 256 | 32, true},
        {home(".var/app/com.maker.Tool/.local/x"), 256, true},
        {home(".var/app/com.maker.Tool/configuration"), 256, true},
        {home(".var/app/com.other/config/x"), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const VTRLRelatedFilePtr file = record(c.path, 4);
        search()->updateRelatedFileType(file, tool);
        EXPECT_EQ(file->type(), c.type);
        EXPECT_EQ(file->isContainerFile(), c.containerFile);
        EXPECT_EQ(file->source(), c.containerFile ? 4 | 32 : 4)
            << "the container bit comes with the container";
    }
}

TEST_F(RelatedFileRulesTest, TheFilterRefusesWhatMustNeverBeOffered)
{
    fx.writeFile(home(".local/share/Trash/files/Tool.zip"));
    fx.mkdir(home("Library/PreferencePanes/Tool.prefPane/Contents"));
    fx.writeFile(home("Library/PreferencePanes/Tool.prefPane/Contents/Info.plist"), "<plist/>");
    // A photo library: its insides are never offered item by item.
    const QString library = fx.mkdir(home("Pictures/Lib.aplibrary"));
    QFile::remove(library + "/Info.plist");
    ASSERT_TRUE(platform::PropertyList::writeFile(
        library + "/Info.plist", QVariantMap{{"CFBundleIdentifier", "com.apple.Aperture.library"}}));

    struct Case
    {
        QString path;
        bool refused;
    };
    const Case cases[] = {
        {fx.path("/.DocumentRevisions-V100/x"), true},
        {home("Library/Mail/V9/Tool Notes.txt"), true},
        {home("Library/Mail"), true},
        {home("Library/Mailbox Tool"), false},
        {home("Library/Keychains/Tool.keychain"), true},
        {home("Library/Keychains"), true},
        {fx.path("/Library/Keychains/Tool.keychain"), true},
        {fx.path("/Library/Frameworks/ToolKit.framework/Versions/A/ToolKit"), true},
        {home(".Trash/Tool.zip"), true},
        {fx.path("/Volumes/X/.Trashes/501/Tool.zip"), true},
        {home(".local/share/Trash/files/Tool.zip"), true},
        {home("Library/Mobile Documents/Tool"), true},
        {home("Library/Mobile Documents"), true},
        {library + "/Masters/Tool.jpg", true},
        {containers("com.maker.Tool"), true},
        {containers("com.maker.Tool/Data/Library/Preferences/x"), false},
        {containers("com.other"), false},
        {toolPath + "/Contents/MacOS/Tool", true},
        {home("Library/PreferencePanes/Tool.prefPane/Contents/Info.plist"), true},
        {home("Library/PreferencePanes/Tool.prefPane"), false},
        {toolPath, false},
        {home("Library/Caches/com.maker.Tool"), false},
        // The home folder, what holds it, and the standard folders themselves.
        {fx.home(), true},
        {fx.path("/Users"), true},
        {fx.root(), true},
        {"/", true},
        {home("Documents"), true},
        {home("Desktop"), true},
        {home("Downloads"), true},
        {home("Movies"), true},
        {home("Music"), true},
        {home("Pictures"), true},
        {home("Public"), true},
        {home("Library"), true},
        {home("Library/Preferences"), true},
        {home("Library/Caches"), true},
        {home("Library/Application Support"), true},
        {home("Library/Containers"), true},
        {home("Library/Logs"), true},
        {home("Library/Saved Application State"), true},
        {home("Library/PreferencePanes"), true},
        {home("Applications"), true},
        {fx.path("/Applications"), true},
        {fx.path("/Applications/Utilities"), true},
        {home("Documents/Tool Report.pdf"), false},
        // The desktop's secrets and shared settings, and what Flatpak installed.
        {home(".local/share/keyrings/Tool.keyring"), true},
        {home(".local/share/keyrings"), true},
        {home(".gnupg/Tool"), true},
        {home(".ssh/Tool"), true},
        {home(".pki/nssdb/Tool"), true},
        {home(".config/dconf/user"), true},
        {home(".local/share/flatpak/app/com.maker.Tool"), true},
        {fx.path("/var/lib/flatpak/app/com.maker.Tool"), true},
        {home(".config/mimeapps.list"), true},
        {home(".config/user-dirs.dirs"), true},
        {home(".local/share/recently-used.xbel"), true},
        {home(".config/Tool/mimeapps.list"), false},
        // The desktop's folders themselves; what lies in them is offered.
        {home(".config"), true},
        {home(".config/autostart"), true},
        {home(".config/systemd/user"), true},
        {home(".cache"), true},
        {home(".local"), true},
        {home(".local/share"), true},
        {home(".local/state"), true},
        {home(".local/share/icons"), true},
        {home(".local/share/fonts"), true},
        {fx.path("/usr/local/share"), true},
        {fx.path("/usr/share/fonts"), true},
        {home(".var"), true},
        {home(".var/app"), true},
        {home(".var/app/com.maker.Tool"), true},
        {home(".var/app/com.maker.Tool/config"), false},
        {home(".var/app/com.other"), false},
        {home(".config/Tool"), false},
        {home(".Tool"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(search()->shouldIgnoreRelateFile(record(c.path), tool), c.refused);
    }
}

TEST_F(RelatedFileRulesTest, TheStandardFoldersAreWhereTheDesktopPlacesThem)
{
    fx.writeFile(home(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                 "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
    Manager::destroy(); // the rules are read when a controller is made
    const struct
    {
        QString path;
        bool refused;
    } cases[] = {
        {home("Dokumente"), true},
        {home("Videos"), true},
        {home("Dokumente/Tool Report.pdf"), false},
        {home("Pictures"), true}, // not named in the file: the system's own name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(search()->shouldIgnoreRelateFile(record(c.path), tool), c.refused);
    }
}

TEST_F(RelatedFileRulesTest, ARefusalIsRememberedForTheControllersLife)
{
    const QString excluded = fx.mkdir(home("Excluded"));
    const VTRLRelatedFilePtr file = record(fx.writeFile(excluded + "/Tool.txt"));
    Search* s = search();
    const std::shared_ptr<VTRLDirectoryExclusionManager> exclusions =
        VTRLPathProtectionRevisor::revisor()->directoryExclusionManager();
    exclusions->setExcludedDirectoryURLs(QSet<QUrl>{QUrl::fromLocalFile(excluded)});
    EXPECT_TRUE(s->shouldIgnoreRelateFile(file, tool)) << "excluded";
    exclusions->setExcludedDirectoryURLs(QSet<QUrl>{});
    EXPECT_TRUE(s->shouldIgnoreRelateFile(file, tool)) << "refused before";
    Manager::destroy();
    EXPECT_FALSE(search()->shouldIgnoreRelateFile(file, tool)) << "a new controller asks afresh";
}

TEST_F(RelatedFileRulesTest, TheContainerIsOnlyEverOneFolderBelowTheContainersFolder)
{
    struct Case
    {
        QString identifier;
        QString container;
    };
    const Case cases[] = {
        {"com.maker.Tool", containers("com.maker.Tool")},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"../../Documents", ""},
        {"com.maker/Tool", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(search()->containerPathOfApplication(*applicationRecord(toolPath, c.identifier)),
                  c.container);
    }
}

// ---- The tree --------------------------------------------------------------------------------

TEST_F(RelatedFileRulesTest, TheTreeHangsRecordsBelowTheirFoldersAndGroupsTheRest)
{
    const QString base = fx.home();
    const QString logs = home("Library/Logs");
    Search::RelatedFileSet set{
        record(logs + "/Tool", 4, kWeak),
        record(logs + "/Tool/Tool-1.log", 4, 0.5),
        record(logs + "/Tool/x", 4, 0.6),
        record(logs + "/Tool/x/y/z", 4, 0.3),
        record(logs + "/Tool/q/r", 4, 0.4),
        record(logs + "/Tool/m/n/o", 4, 0.7),
        record(home("Library/Preferences/com.maker.Tool.plist"), 2 | 4, kStrongAndWeak),
    };
    search()->buildRelatedFilesHierarchie(set);
    const QStringList expected{
        "~/Library/Logs/Tool parent=- source=4 type=0 rating=" + rating(kWeak),
        "~/Library/Logs/Tool/Tool-1.log parent=~/Library/Logs/Tool source=4 type=0 rating=0.5",
        "~/Library/Logs/Tool/x parent=~/Library/Logs/Tool source=4 type=0 rating=0.59999999999999998",
        "~/Library/Logs/Tool/x/y parent=~/Library/Logs/Tool/x source=64 type=0 rating=" +
            rating(double(0.3f)),
        "~/Library/Logs/Tool/x/y/z parent=~/Library/Logs/Tool/x/y source=4 type=0 rating=0.29999999999999999",
        "~/Library/Logs/Tool/q parent=~/Library/Logs/Tool source=64 type=0 rating=" + rating(double(0.4f)),
        "~/Library/Logs/Tool/q/r parent=~/Library/Logs/Tool/q source=4 type=0 rating=0.40000000000000002",
        "~/Library/Logs/Tool/m/n parent=~/Library/Logs/Tool source=64 type=0 rating=" + rating(double(0.7f)),
        "~/Library/Logs/Tool/m/n/o parent=~/Library/Logs/Tool/m/n source=4 type=0 rating=0.69999999999999996",
        "~/Library/Preferences/com.maker.Tool.plist parent=- source=6 type=0 rating=" +
            rating(kStrongAndWeak),
    };
    EXPECT_EQ(describeTree(VTRLSortedMembers(set), base), expected);
}

TEST_F(RelatedFileRulesTest, TheCorrectionMarksTheApplicationAndLowersFoldersToTheirWeakestContent)
{
    const QString base = fx.home();
    Search::RelatedFileSet set{
        // A cache folder holding something weaker takes its rating and shows it.
        record(home("Library/Caches/com.maker.Tool"), 2 | 4, kStrongAndWeak, 8),
        record(home("Library/Caches/com.maker.Tool/Tool.db"), 4, kWeak, 8),
        // One whose content rates as high shows collapsed.
        record(home("Library/Application Support/Tool"), 4, kWeak, 16),
        record(home("Library/Application Support/Tool/a"), 8, kStrong, 16),
        // A folder of another kind is left as it is.
        record(home("Library/Logs/Tool"), 4, kWeak, 0),
        record(home("Library/Logs/Tool/a.log"), 8, kStrong, 0),
        // The application inside a folder marks the top of its branch.
        record(home("Apps"), 4, kWeak, 0),
        record(home("Apps/Tool.app"), 1, 1.0, 1),
    };
    Search* s = search();
    s->buildRelatedFilesHierarchie(set);
    Search::correctRatingsAndUpdateAppContainerType(set);
    const QStringList expected{
        "~/Apps parent=- source=4 type=512 rating=" + rating(kWeak),
        "~/Apps/Tool.app parent=~/Apps source=1 type=1 rating=1",
        "~/Library/Application Support/Tool parent=- source=4 type=16 rating=" + rating(kWeak) + " hidden",
        "~/Library/Application Support/Tool/a parent=~/Library/Application Support/Tool source=8 type=16 "
        "rating=" +
            rating(kStrong),
        "~/Library/Caches/com.maker.Tool parent=- source=6 type=8 rating=" + rating(kWeak),
        "~/Library/Caches/com.maker.Tool/Tool.db parent=~/Library/Caches/com.maker.Tool source=4 type=8 "
        "rating=" +
            rating(kWeak),
        "~/Library/Logs/Tool parent=- source=4 type=0 rating=" + rating(kWeak),
        "~/Library/Logs/Tool/a.log parent=~/Library/Logs/Tool source=8 type=0 rating=" + rating(kStrong),
    };
    EXPECT_EQ(describeTree(VTRLSortedMembers(set), base), expected);
}

// ---- The search ------------------------------------------------------------------------------

// The fixture application and its files, with the fake logging daemon installed and running.
class RelatedFilesSearchTest : public RelatedFilesTestBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(daemon.problem().isEmpty()) << daemon.problem().toStdString();
        VTRLDaemonManager::setRequestTimeout(std::chrono::seconds(10));
        const FixtureTree& fx = daemon.tree();
        home = fx.home();
        toolPath = fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool");
        fx.writeFile(fx.homePath("Library/Preferences/com.maker.Tool.plist"));
        fx.writeFile(fx.homePath("Library/Logs/Tool/a.log"));
        fx.writeFile(fx.homePath("Library/Logs/Tool/Tool-1.log"));
        const QString container = fx.homePath("Library/Containers/com.maker.Tool/Data");
        fx.writeFile(container + "/Library/Caches/x.db", "12345");
        QFile::link(container + "/Library/Caches/x.db", container + "/Library/Caches/link");
        fx.writeFile(container + "/Library/Preferences/com.maker.Tool.plist");
        fx.writeFile(fx.homePath("Library/Caches/com.maker.Tool/Tool.db"));
        fx.writeFile(fx.homePath("Library/Application Support/Foo/data.bin"));
        fx.writeFile(fx.homePath("Library/Keychains/Tool.keychain"));
        fx.writeFile(fx.homePath("Library/Mail/V9/Tool Notes.txt"));
        fx.mkdir(fx.homePath("Documents"));
        fx.writeFile(fx.homePath("Unrelated.txt"));
        // What the daemon recorded for the application: one file elsewhere, one gone, one
        // in the keychains.
        daemon.setTable(QVariantMap{
            {"RelatedFiles",
             QVariantMap{{toolPath,
                          QVariantList{
                              QVariantMap{{"path", fx.homePath("Library/Application Support/Foo/data.bin")}},
                              QVariantMap{{"path", fx.homePath("Library/Gone.txt")}},
                              QVariantMap{{"path", fx.homePath("Library/Keychains/Tool.keychain")}},
                          }}}}});
        ASSERT_TRUE(daemon.installStartAndConnect());
    }

    void TearDown() override
    {
        RelatedFilesTestBase::TearDown();
        VTRLDaemonManager::setRequestTimeout({});
    }

    int fetches() const
    {
        int count = 0;
        for (const QString& member : daemon.requestedMembers())
            if (member.startsWith(QLatin1String("FetchRelatedFilesOfApplicationAtPath")))
                ++count;
        return count;
    }

    DaemonInstallation daemon{DaemonInstallation::Daemon::Fake};
    QString home;
    QString toolPath;
};

TEST_F(RelatedFilesSearchTest, TheApplicationsFilesAreFoundRatedAndArrangedInATree)
{
    const VTRLApplicationBundlePtr tool =
        search()->addApplicationWithURL(QUrl::fromLocalFile(toolPath), true);
    int starts = 0;
    ASSERT_TRUE(searchAndWait(tool, &starts));
    EXPECT_EQ(starts, 1);
    const QString containerCaches = "~/Library/Containers/com.maker.Tool/Data/Library/Caches";
    const QString containerPreferences = "~/Library/Containers/com.maker.Tool/Data/Library/Preferences";
    const QStringList expected{
        daemon.tree().path("/Applications/Tool.app") + " parent=- source=1 type=513 rating=1",
        "~/Library/Application Support/Foo/data.bin parent=- source=8 type=16 rating=" + rating(kStrong),
        "~/Library/Caches/com.maker.Tool parent=- source=6 type=8 rating=" + rating(kWeak),
        "~/Library/Caches/com.maker.Tool/Tool.db parent=~/Library/Caches/com.maker.Tool source=4 type=8 "
        "rating=" +
            rating(kWeak),
        containerCaches + "/x.db parent=- source=32 type=264 rating=" + rating(kStrong),
        containerPreferences + "/com.maker.Tool.plist parent=- source=38 type=260 rating=1",
        "~/Library/Logs/Tool parent=- source=4 type=0 rating=" + rating(kWeak),
        "~/Library/Logs/Tool/Tool-1.log parent=~/Library/Logs/Tool source=4 type=0 rating=" + rating(kWeak),
        "~/Library/Preferences/com.maker.Tool.plist parent=- source=6 type=4 rating=" +
            rating(kStrongAndWeak),
    };
    EXPECT_EQ(describeTree(*tool, home), expected);
    EXPECT_EQ(fetches(), 1);
    // Each record is measured.
    for (const VTRLRelatedFilePtr& file : VTRLSortedMembers(*tool->relatedFiles())) {
        if (file->url().toLocalFile().endsWith("x.db")) {
            EXPECT_EQ(file->filesize(), 5u);
        }
    }

    // Asked again, it answers at once from what it found, without a search.
    bool done = false;
    int againStarts = 0;
    search()->searchRelatedFilesForApplication(
        tool, false, [&] { ++againStarts; }, [&] { done = true; });
    EXPECT_FALSE(done) << "the completion comes asynchronously";
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(againStarts, 0);
    EXPECT_EQ(fetches(), 1);
}

TEST_F(RelatedFilesSearchTest, StandardFoldersAndTheMailStoreAreNeverOfferedByName)
{
    struct Case
    {
        const char* name;
        QString refused;
    };
    const Case cases[] = {
        {"Documents", daemon.tree().homePath("Documents")},
        {"Mail", daemon.tree().homePath("Library/Mail")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = daemon.tree().makeApplication(daemon.tree().path("/Applications"), c.name,
                                                           QStringLiteral("com.maker.%1").arg(c.name));
        const VTRLApplicationBundlePtr application =
            applicationRecord(path, QStringLiteral("com.maker.") + c.name);
        ASSERT_TRUE(searchAndWait(application));
        ASSERT_TRUE(application->relatedFiles());
        QStringList found;
        for (const VTRLRelatedFilePtr& file : VTRLSortedMembers(*application->relatedFiles())) {
            found << file->url().toLocalFile();
            for (const VTRLRelatedFilePtr& below : Search::childrenOfRelatedFile(*file))
                found << below->url().toLocalFile();
        }
        EXPECT_TRUE(found.contains(path));
        EXPECT_FALSE(found.contains(c.refused)) << found.join(", ").toStdString();
        EXPECT_FALSE(std::any_of(found.cbegin(), found.cend(),
                                 [&](const QString& f) { return f.startsWith(c.refused + '/'); }));
    }
}

TEST_F(RelatedFilesSearchTest, ARelicIsListedAndNotSentToTheDaemon)
{
    const VTRLApplicationBundlePtr relic =
        applicationRecord(daemon.tree().path("/Applications/Gone.app"), "com.maker.Gone");
    relic->setIsRelic(true);
    daemon.clearRequests();
    ASSERT_TRUE(searchAndWait(relic));
    EXPECT_EQ(fetches(), 0);
    ASSERT_TRUE(relic->relatedFiles());
    EXPECT_TRUE(relic->relatedFiles()->empty());
    EXPECT_TRUE(search()->results().contains(relic)) << "listed";

    // The same search of an installed application asks the daemon.
    ASSERT_TRUE(searchAndWait(applicationRecord(toolPath, "com.maker.Tool")));
    EXPECT_EQ(fetches(), 1);
}

// ---- The desktop's folders beside the system's own --------------------------------------------

class LinuxLeftoversTest : public RelatedFilesTestBase
{
protected:
    LinuxLeftoversTest()
    {
        editorPath =
            fx.makeApplication(fx.path("/Applications"), "Sample Editor", "com.example.SampleEditor");
    }

    // Every record found for the application, children included, by path.
    QHash<QString, VTRLRelatedFilePtr> found(const VTRLApplicationBundle& application) const
    {
        QHash<QString, VTRLRelatedFilePtr> records;
        if (!application.relatedFiles())
            return records;
        for (const VTRLRelatedFilePtr& file : VTRLSortedMembers(*application.relatedFiles())) {
            records.insert(file->url().toLocalFile(), file);
            for (const VTRLRelatedFilePtr& below : Search::childrenOfRelatedFile(*file))
                records.insert(below->url().toLocalFile(), below);
        }
        return records;
    }

    FixtureTree fx;
    QString editorPath;
};

TEST_F(LinuxLeftoversTest, LeftoversInTheDesktopsFoldersGetTheTypesOfTheSystemsOwn)
{
    const struct
    {
        const char* path; // below the home; a file when it has an extension
        qint64 type;      // -1: never offered
        double rating;
        bool container;
    } cases[] = {
        {".config/Sample Editor", Search::kTypePreferences, kWeak, false},
        {".cache/com.example.SampleEditor", Search::kTypeCaches, kStrong, false},
        {".local/share/Sample Editor", Search::kTypeApplicationSupport, kWeak, false},
        {".local/state/com.example.SampleEditor", Search::kTypeSavedApplicationState, kStrong, false},
        {".Sample Editor", 0, kWeak, false},
        {".var/app/com.example.SampleEditor/config/prefs.ini",
         Search::kTypeContainer | Search::kTypePreferences, kStrong, true},
        {".var/app/com.example.SampleEditor/cache/x.db", Search::kTypeContainer | Search::kTypeCaches,
         kStrong, true},
        {".var/app/com.example.SampleEditor/.local/state/window",
         Search::kTypeContainer | Search::kTypeSavedApplicationState, kStrong, true},
        {".var/app/com.example.SampleEditor", -1, 0, false},
        {".local/share/keyrings/Sample Editor.keyring", -1, 0, false},
        {".ssh/Sample Editor", -1, 0, false},
        {".gnupg/Sample Editor", -1, 0, false},
        {".config/dconf/Sample Editor", -1, 0, false},
        {".config/mimeapps.list", -1, 0, false},
        {".config", -1, 0, false},
        {".var/app", -1, 0, false},
        {".local", -1, 0, false},
        // The same leftovers in the system's own folders keep their types and ratings.
        {"Library/Preferences/Sample Editor", Search::kTypePreferences, kWeak, false},
        {"Library/Caches/com.example.SampleEditor", Search::kTypeCaches, kStrong, false},
        {"Library/Application Support/Sample Editor", Search::kTypeApplicationSupport, kWeak, false},
        {"Library/Saved Application State/com.example.SampleEditor", Search::kTypeSavedApplicationState,
         kStrong, false},
        {"Library/Containers/com.example.SampleEditor/Data/Library/Preferences/prefs.plist",
         Search::kTypeContainer | Search::kTypePreferences, kStrong, true},
        {"Library/Containers/com.example.SampleEditor", -1, 0, false},
    };
    // Folders hold a file that matches no test; the rest are files.
    for (const char* folder :
         {".config/Sample Editor", ".local/share/Sample Editor", ".gnupg/Sample Editor",
          "Library/Preferences/Sample Editor", "Library/Application Support/Sample Editor"})
        fx.writeFile(fx.homePath(folder) + "/content", "12345");
    for (const char* file :
         {".cache/com.example.SampleEditor", ".local/state/com.example.SampleEditor", ".Sample Editor",
          ".var/app/com.example.SampleEditor/config/prefs.ini",
          ".var/app/com.example.SampleEditor/cache/x.db",
          ".var/app/com.example.SampleEditor/.local/state/window",
          ".local/share/keyrings/Sample Editor.keyring", ".ssh/Sample Editor", ".config/dconf/Sample Editor",
          ".config/mimeapps.list", "Library/Caches/com.example.SampleEditor",
          "Library/Saved Application State/com.example.SampleEditor",
          "Library/Containers/com.example.SampleEditor/Container.plist",
          "Library/Containers/com.example.SampleEditor/Data/Library/Preferences/prefs.plist"})
        fx.writeFile(fx.homePath(file), "12345");

    const VTRLApplicationBundlePtr editor = applicationRecord(editorPath, "com.example.SampleEditor");
    ASSERT_TRUE(searchAndWait(editor));
    const QHash<QString, VTRLRelatedFilePtr> records = found(*editor);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const VTRLRelatedFilePtr file = records.value(fx.homePath(c.path));
        if (c.type < 0) {
            EXPECT_EQ(file, nullptr) << "never offered";
            continue;
        }
        ASSERT_NE(file, nullptr) << QStringList(records.keys()).join(", ").toStdString();
        EXPECT_EQ(file->type(), c.type);
        ASSERT_TRUE(file->rating());
        EXPECT_DOUBLE_EQ(*file->rating(), c.rating);
        EXPECT_EQ(file->isContainerFile(), c.container);
    }
}

// ---- Requests, cancels and stops ------------------------------------------------------------

class RelatedFilesRequestTest : public RelatedFilesTestBase
{
protected:
    RelatedFilesRequestTest()
    {
        a = applicationRecord(fx.makeApplication(fx.path("/Applications"), "Alpha", "com.maker.Alpha"),
                              "com.maker.Alpha");
        b = applicationRecord(fx.makeApplication(fx.path("/Applications"), "Beta", "com.maker.Beta"),
                              "com.maker.Beta");
        fx.writeFile(fx.homePath("Library/Preferences/com.maker.Alpha.plist"));
    }

    // Holds the serial queue until release opens.
    void holdQueue()
    {
        search()->operationQueue()->addOperationWithBlock([this] {
            held.open();
            release.wait();
        });
        held.wait();
    }

    // A request whose blocks count their calls.
    struct Calls
    {
        std::atomic<int> starts{0};
        std::atomic<int> completions{0};
    };
    void request(const VTRLApplicationBundlePtr& application, Calls& calls)
    {
        search()->searchRelatedFilesForApplication(
            application, false, [&calls] { ++calls.starts; }, [&calls] { ++calls.completions; });
    }

    FixtureTree fx;
    VTRLApplicationBundlePtr a, b;
    platform::Latch held, release;
};

TEST_F(RelatedFilesRequestTest, SelectingABThenAAgainRunsEveryRequestAndOnlyTheLastFinds)
{
    Search* s = search();
    holdQueue();
    Calls firstA, onlyB, secondA;
    request(a, firstA);
    s->cancelRelatedFileSearch();
    request(b, onlyB);
    s->cancelRelatedFileSearch();
    request(a, secondA);
    EXPECT_EQ(s->relatedFilesSearches().size(), 3);
    release.open();
    ASSERT_TRUE(waitUntil([&] { return secondA.completions == 1 && s->relatedFilesSearches().isEmpty(); }));
    ASSERT_TRUE(serveWhatIsQueued());
    for (const Calls* calls : {&firstA, &onlyB, &secondA}) {
        EXPECT_EQ(calls->starts.load(), 1);
        EXPECT_EQ(calls->completions.load(), 1);
    }
    EXPECT_FALSE(b->relatedFiles()) << "a cancelled search leaves them absent";
    ASSERT_TRUE(a->relatedFiles());
    QStringList found;
    for (const VTRLRelatedFilePtr& file : VTRLSortedMembers(*a->relatedFiles()))
        found << file->url().toLocalFile();
    EXPECT_EQ(found, QStringList(
                         {a->url().toLocalFile(), fx.homePath("Library/Preferences/com.maker.Alpha.plist")}));
}

TEST_F(RelatedFilesRequestTest, AStopLeavesQueuedSearchesToRunAndCallTheirBlocks)
{
    struct Case
    {
        const char* what;
        std::function<void(Search*)> stop;
    };
    const Case cases[] = {
        {"other search volumes",
         [](Search* s) {
             s->setSearchVolumes(Search::SearchVolumes{{"no-such-volume", {}}});
         }},
        {"a stop without waiting", [](Search* s) { s->stopSearch(false); }},
        {"a stop that waits", [](Search* s) { s->stopSearch(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->setRelatedFiles(std::nullopt);
        platform::Latch caseHeld, caseRelease;
        search()->operationQueue()->addOperationWithBlock([&] {
            caseHeld.open();
            caseRelease.wait();
        });
        caseHeld.wait();
        Calls calls;
        request(a, calls);
        c.stop(search());
        caseRelease.open();
        ASSERT_TRUE(
            waitUntil([&] { return calls.completions == 1 && search()->relatedFilesSearches().isEmpty(); }));
        ASSERT_TRUE(serveWhatIsQueued());
        EXPECT_EQ(calls.starts.load(), 1);
        EXPECT_EQ(calls.completions.load(), 1);
        EXPECT_TRUE(a->relatedFiles());
    }
}

TEST_F(RelatedFilesRequestTest, DestroyingTheManagerEndsQueuedSearchesThroughTheirBlocks)
{
    // The queue is held until the queued search's context was cancelled (or, should that
    // never come, for long enough that the search then surely finds).
    platform::Latch queued;
    VTRLRelatedFilesSearchContextPtr context;
    search()->operationQueue()->addOperationWithBlock([&] {
        held.open();
        queued.wait();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!context->cancel() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    held.wait();
    Calls calls;
    request(a, calls);
    ASSERT_EQ(search()->relatedFilesSearches().size(), 1);
    context = search()->relatedFilesSearches().front();
    queued.open();
    Manager::destroy();
    ASSERT_TRUE(waitUntil([&] { return calls.completions == 1; }));
    EXPECT_EQ(calls.starts.load(), 1);
    EXPECT_FALSE(a->relatedFiles()) << "cancelled";
}

TEST_F(RelatedFilesRequestTest, NoApplicationMeansNoSearchButACompletion)
{
    Calls calls;
    request(nullptr, calls);
    EXPECT_TRUE(search()->relatedFilesSearches().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return calls.completions == 1; }));
    EXPECT_EQ(calls.starts.load(), 0);
}

TEST_F(RelatedFilesRequestTest, NamesAndIdentifiersMatchLiterally)
{
    // Wildcards, apostrophes and backslashes in a name are the name's own characters.
    struct Case
    {
        QString name;
        QString identifier;
        QStringList matching;
        QStringList other;
    };
    const Case cases[] = {
        {"***", "", {"a***b.txt"}, {"plain.txt", "a**b.txt"}},
        {"It's", "", {"It's notes"}, {"Its notes"}},
        {"Back\\slash", "com.maker.a*", {"com.maker.a*.plist", "back\\slash.log"}, {"com.maker.ab.plist"}},
        {"Why?", "", {"why?.txt"}, {"whyx.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString folder = fx.mkdir(fx.homePath("Case " + QString::number(&c - cases)));
        for (const QString& name : c.matching + c.other)
            fx.writeFile(folder + u'/' + name);
        const VTRLApplicationBundlePtr application =
            applicationRecord(fx.path("/Opt/") + c.name + ".app", c.identifier);
        ASSERT_TRUE(searchAndWait(application));
        ASSERT_TRUE(application->relatedFiles());
        QStringList found;
        for (const VTRLRelatedFilePtr& file : VTRLSortedMembers(*application->relatedFiles()))
            if (file->url().toLocalFile().startsWith(folder + u'/'))
                found << file->url().fileName();
        QStringList expected = c.matching;
        expected.sort();
        found.sort();
        EXPECT_EQ(found, expected);
    }
}

} // namespace
