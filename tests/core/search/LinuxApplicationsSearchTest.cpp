// The applications search on a Linux desktop: desktop entries, AppImages and Flatpak
// deployments are listed once each, under their own item, with their versions, sizes and
// protection.
#include "core/search/VTRLApplicationsSearchController.h"

#include "tests/core/search/SearchTestKit.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLApplicationRegistry.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/support/community/CommunityService.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "platform/plist/Bundle.h"
#include "platform/query/FileMetadataItem.h"
#include "platform/query/MetadataPredicate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Manager = VTRLPathSearchControllerManager;
using Search = VTRLApplicationsSearchController;
using Revisor = VTRLPathProtectionRevisor;

// Sets mode 0755. setPermissions replaces all the bits, so the read and write ones are listed too.
void makeExecutable(const QString& path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// Bytes in one file, and 0 if it does not exist. Expected totals are added up from these.
qint64 sizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

// What a stock Debian desktop holds: a package's application, a helper entry that is not
// shown, a system Flatpak, a user's own entry and program, and an AppImage the desktop
// integrated.
struct DebianDesktop
{
    QString viewer, viewerProgram; // the package's entry and program
    QString helper;                // NoDisplay, nobody's
    QString painter;               // the Flatpak deployment
    QString notes, notesProgram;   // the user's entry and program
    // The three files that belong to one AppImage application. They are kept apart because its
    // expected size is their sum, while only the AppImage itself is listed.
    QString editor, editorEntry, editorIcon;

    // Writes the files in the order their contents need: a program or AppImage comes before the
    // entry whose Exec line holds its full path.
    explicit DebianDesktop(const FixtureTree& fx)
    {
        const QString systemApplications = fx.path("/usr/share/applications");
        // Exec gives a bare program name here, unlike the user's entry below, so the program has
        // to be looked up by name.
        viewer = fx.makeDesktopEntry(systemApplications, "org.example.SampleViewer",
                                     {{"Type", "Application"},
                                      {"Name", "Sample Viewer"},
                                      {"Exec", "sample-viewer %F"},
                                      {"Icon", "org.example.SampleViewer"}});
        viewerProgram = fx.writeFile(fx.path("/usr/bin/sample-viewer"), "#!/bin/sh\nexit 0\n");
        makeExecutable(viewerProgram);
        // The package claims both the entry and the program. Its version and its size of 1200 are
        // what the record must show, not figures taken from the two small files.
        fx.addDebPackage(
            "sample-viewer", "1:2.4-1", 1200,
            {"/usr/share/applications/org.example.SampleViewer.desktop", "/usr/bin/sample-viewer"});
        // Starts the same program as the viewer, but no package lists this entry and NoDisplay
        // hides it, so it must not appear as a second application.
        helper = fx.makeDesktopEntry(systemApplications, "helper",
                                     {{"Type", "Application"},
                                      {"Name", "Helper"},
                                      {"Exec", "sample-viewer --helper"},
                                      {"NoDisplay", "true"}});

        painter = fx.makeFlatpak(fx.path("/var/lib/flatpak"), "org.example.Painter", "Painter", "3.1");

        // The program's path is kept because the entry's Exec line uses it in full and the
        // expected size includes the file.
        notesProgram = fx.writeFile(fx.homePath(".local/bin/notes-app"), "#!/bin/sh\necho notes\n");
        makeExecutable(notesProgram);
        notes =
            fx.makeDesktopEntry(fx.homePath(".local/share/applications"), "notes",
                                {{"Type", "Application"}, {"Name", "Notes"}, {"Exec", notesProgram + " %U"}});

        editor = fx.makeAppImage(fx.homePath("Applications"), "Sample_Editor-2.1-x86_64", false).file;
        // The hash is taken over the AppImage's path, not its contents, so moving or renaming the
        // file would break the tie to the entry and icon named after it.
        const QString md5 =
            QString::fromLatin1(QCryptographicHash::hash(editor.toUtf8(), QCryptographicHash::Md5).toHex());
        // The same name goes into the icon's file name and the entry's Icon key. The icon is
        // found, and counted in the size, only if the two agree.
        const QString iconName = "appimagekit_" + md5 + "_sample-editor";
        editorIcon =
            fx.writeFile(fx.homePath(".local/share/icons/hicolor/256x256/apps/" + iconName + ".png"), "png");
        // Two things point back to the AppImage: the hash in the entry's name and the full path in
        // Exec.
        editorEntry = fx.makeDesktopEntry(fx.homePath(".local/share/applications"),
                                          "appimagekit_" + md5 + "-Sample_Editor",
                                          {{"Type", "Application"},
                                           {"Name", "Sample Editor"},
                                           {"Exec", editor + " %U"},
                                           {"Icon", iconName}});
    }
};

// A fixture root with its own mount table (the root's file system is the active system
// volume) holding the Debian desktop.
class LinuxApplicationsSearchTest : public testing::Test
{
protected:
    // Drops a volume manager left over from before, so the next one asked for is built while this
    // fixture's mount table stands.
    LinuxApplicationsSearchTest() : mounts(fx), desktop(fx) { VTRLVolumeManager::destroyVolumeManager(); }
    // The searches go before the volume manager they use, and both go while the fixture's files
    // and mounts still exist, since members are destroyed after this body.
    ~LinuxApplicationsSearchTest() override
    {
        Manager::destroy();
        VTRLVolumeManager::destroyVolumeManager();
    }

    static QString systemVolume() { return VTRLVolumeManager::volumeManager()->activeSystemVolume()->uuid(); }
    static Search* search() { return VTRLBasePathSearchController::controller<Search>(); }
    static bool queueIdle() { return Manager::manager()->ioOperationQueue()->operationCount() == 0; }

    // Sets the volumes, runs the search and waits until the list is complete and sized.
    static void run(Search* s, RecordingDelegate& told, const std::optional<Search::SearchVolumes>& volumes)
    {
        // The recorder is only borrowed. The caller must remove it from the search before it goes
        // out of scope.
        s->addDelegate(&told);
        s->setSearchVolumes(volumes);
        s->startSearch();
        // The end of the search alone is not enough: gathering and queued work, such as sizing,
        // may still go on. The recorder must be new, as an old "stop" in it would satisfy the
        // first condition at once.
        ASSERT_TRUE(waitUntil([&] {
            return told.count("stop") > 0 && !s->isRunning() && !s->isGatheringApplications() && queueIdle();
        }));
        ASSERT_TRUE(serveWhatIsQueued());
    }

    static QList<VTRLApplicationBundlePtr> listed(const Search* s)
    {
        // Results of other kinds are left out by the cast, and the sorted members give a stable
        // order.
        QList<VTRLApplicationBundlePtr> applications;
        for (const VTRLModelObjectPtr& result : VTRLSortedMembers(s->results()))
            if (const auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result))
                applications << application;
        return applications;
    }

    // Members are built in this order whatever the initializer list says: the tree must come
    // before the mounts and the desktop, which both take it.
    FixtureTree fx;
    MountFixture mounts;
    ScopedEnvironment noService{kVTRLCommunityServiceURLEnvironment, std::nullopt};
    DebianDesktop desktop;
};

} // namespace

// Runs the same expectations over two choices of volumes, each with a new search and recorder. The
// list of paths is checked first, then the facts of each record.
TEST_F(LinuxApplicationsSearchTest, TheDesktopsApplicationsAreListedOnceEachWithTheirFacts)
{
    struct Expected
    {
        QString path;
        platform::Bundle::Kind kind;
        QString displayName, identifier, versionsString, version;
        // Both effects are tested through one flag: the package's viewer and the system Flatpak
        // have it, while the user's own files must have no protection at all.
        bool fromPackageManager; // protected as a system path and marked as from the store
        qint64 size;             // -1: not checked here
    };
    using Kind = platform::Bundle::Kind;
    // The sizes show three rules. The AppImage counts its entry and icon as well, the user's
    // application is its entry plus its program, and the packaged viewer takes the package's 1200
    // KiB, which is 1228800 bytes. The viewer's version "1:2.4-1" is shown as "2.4", without the
    // epoch "1:" and the revision "-1".
    const Expected expected[] = {
        {desktop.editor,
         Kind::AppImage,
         "Sample Editor",
         "",
         "2.1",
         {},
         false,
         sizeOf(desktop.editor) + sizeOf(desktop.editorEntry) + sizeOf(desktop.editorIcon)},
        {desktop.notes,
         Kind::DesktopEntry,
         "Notes",
         "notes",
         "",
         {},
         false,
         sizeOf(desktop.notes) + sizeOf(desktop.notesProgram)},
        {desktop.viewer, Kind::DesktopEntry, "Sample Viewer", "org.example.SampleViewer", "2.4", "1:2.4-1",
         true, 1200 * 1024},
        {desktop.painter, Kind::Flatpak, "Painter", "org.example.Painter", "3.1", {}, true, -1},
    };
    // The volumes come from a function, so the volume's identifier is asked for only when its case
    // runs.
    const struct
    {
        const char* what;
        std::function<std::optional<Search::SearchVolumes>()> volumes;
    } cases[] = {
        {"the query's default scopes", [] { return std::nullopt; }},
        {"the whole system volume, its applications folders scanned",
         [] {
             // The volume is named with an empty list of folders, which stands for the whole
             // volume. That differs from nullopt, where no volumes are set.
             return Search::SearchVolumes{{systemVolume(), {}}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Search* s = search();
        RecordingDelegate told;
        run(s, told, c.volumes());
        // Sorted lists are compared, not sets, so an application listed twice fails the test.
        QStringList paths;
        for (const VTRLApplicationBundlePtr& application : listed(s))
            paths << application->url().toLocalFile();
        paths.sort();
        QStringList wanted;
        for (const Expected& e : expected)
            wanted << e.path;
        wanted.sort();
        // Neither the helper entry nor the AppImage's integration entry is a record.
        EXPECT_EQ(paths, wanted);

        for (const Expected& e : expected) {
            SCOPED_TRACE(e.path.toStdString());
            // Looked up by URL, because the order of the results is not part of what is tested. It
            // stays null if nothing matches, and the assertion below then ends the test.
            VTRLApplicationBundlePtr application;
            for (const VTRLApplicationBundlePtr& candidate : listed(s))
                if (candidate->url() == QUrl::fromLocalFile(e.path))
                    application = candidate;
            ASSERT_TRUE(application);
            EXPECT_EQ(platform::Bundle::atURL(application->url()).kind(), e.kind);
            EXPECT_EQ(application->displayName(), e.displayName);
            EXPECT_EQ(application->identifier(), e.identifier);
            EXPECT_EQ(application->versionsString(), e.versionsString);
            // Null means that the case makes no claim about the raw version. Only the viewer has
            // one here.
            if (!e.version.isNull()) {
                EXPECT_EQ(application->version(), e.version);
            }
            // A set of flags: the packaged kinds are tested bit by bit and may carry others, while
            // the rest must be exactly 0.
            const int protection = application->pathProtection();
            if (e.fromPackageManager) {
                EXPECT_TRUE(protection & Revisor::SystemPath) << protection;
                EXPECT_TRUE(protection & Revisor::AppStoreApp) << protection;
            } else {
                EXPECT_EQ(protection, 0);
            }
            if (e.size >= 0) {
                EXPECT_EQ(application->filesize(), quint64(e.size));
            } else {
                // A missing size counts as 0 here and fails, so the deployment must have been
                // sized even though its exact total is not fixed.
                EXPECT_GT(application->filesize().value_or(0), 0u);
            }
        }
        // The recorder ends with this pass, so it is taken off first. Destroying the manager then
        // makes the next pass start with a new search; s must not be used after that.
        s->removeDelegate(&told);
        Manager::destroy();
    }
}

// Hands single paths to the search without running it, and checks which item the returned record
// stands for.
TEST_F(LinuxApplicationsSearchTest, AnEntryThatLeadsToAnApplicationMakesTheApplicationsRecord)
{
    // A user's copy of the package's entry, which the desktop shows in its place.
    const QString copy = fx.makeDesktopEntry(
        fx.homePath(".local/share/applications"), "org.example.SampleViewer",
        {{"Type", "Application"}, {"Name", "My Viewer"}, {"Exec", "sample-viewer --mine %F"}});
    // One search serves all the cases, so their records add up and the count at the end can show
    // duplicates.
    Search* s = search();
    const struct
    {
        const char* what;
        QString found;
        QString recorded; // empty: no record
    } cases[] = {
        {"an AppImage's integration entry: the AppImage", desktop.editorEntry, desktop.editor},
        {"a user's copy of a package's entry: the package's entry", copy, desktop.viewer},
        {"an entry the desktop does not show: none", desktop.helper, {}},
        {"a deployment's exported entry: none",
         desktop.painter + "/current/active/export/share/applications/org.example.Painter.desktop",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VTRLApplicationBundlePtr application =
            s->addApplicationWithURL(QUrl::fromLocalFile(c.found), false);
        // An empty path asks for a null result. The loop then moves on, as there is no record to
        // look at.
        if (c.recorded.isEmpty()) {
            EXPECT_FALSE(application);
            continue;
        }
        ASSERT_TRUE(application);
        EXPECT_EQ(application->url(), QUrl::fromLocalFile(c.recorded));
    }
    // Found again through its own item, each is still one record.
    s->addApplicationWithURL(QUrl::fromLocalFile(desktop.editor), false);
    s->addApplicationWithURL(QUrl::fromLocalFile(desktop.viewer), false);
    // Adding may leave work on the queue, so the results are read only once it is empty.
    ASSERT_TRUE(waitUntil([&] { return queueIdle(); }));
    QStringList paths;
    for (const VTRLApplicationBundlePtr& application : listed(s))
        paths << application->url().toLocalFile();
    paths.sort();
    // Four cases and two repeats must leave just these two records.
    QStringList expected{desktop.editor, desktop.viewer};
    expected.sort();
    EXPECT_EQ(paths, expected);
}

// Evaluates the query's predicate on single paths without a search, so a wrong answer here lies in
// the query or the metadata, not in the gathering.
TEST_F(LinuxApplicationsSearchTest, TheApplicationsQueryTakesTheLinuxKindsAndNothingBesideThem)
{
    const auto predicate = platform::MetadataPredicate::parse(QLatin1String(Search::kApplicationsQuery));
    ASSERT_TRUE(predicate);
    // Made in the usual way and then renamed, so the contents stay those of an AppImage and only
    // the name differs.
    const QString lowerCase = fx.makeAppImage(fx.homePath("Applications"), "tool", false).file;
    const QString lowerCaseName = fx.homePath("Applications/tool.appimage");
    ASSERT_TRUE(QFile::rename(lowerCase, lowerCaseName));
    // The counterpart: the same kind of contents, but with an extension that must not match.
    const QString unnamed = fx.makeAppImage(fx.homePath("Applications"), "other", false).file;
    const QString unnamedName = fx.homePath("Applications/other.bin");
    ASSERT_TRUE(QFile::rename(unnamed, unnamedName));
    const QString bundle = fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool");
    // The rejected paths lie close to accepted ones: the program behind an accepted entry, and the
    // folders just below and just above the Flatpak deployment.
    const struct
    {
        QString path;
        bool application;
    } cases[] = {
        {bundle, true},
        {desktop.viewer, true},
        {desktop.notes, true},
        {desktop.editor, true},
        {lowerCaseName, true}, // the extension in any case
        {desktop.painter, true},
        {desktop.helper, false},
        {unnamedName, false},                 // an AppImage's contents under another name
        {desktop.notesProgram, false},        // a program
        {desktop.painter + "/x86_64", false}, // inside a deployment
        {fx.path("/var/lib/flatpak/app"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(predicate->evaluate(platform::FileMetadataItem(c.path)), c.application);
    }
}

// Asks for each identifier in three ways, which must agree: a lookup of its own, a lookup in
// applications queried beforehand, and the single-URL form.
TEST_F(LinuxApplicationsSearchTest, TheRegistryAnswersTheLinuxKindsByTheirIdentifiers)
{
    // A user's copy of the package's entry answers under the package's entry.
    fx.makeDesktopEntry(
        fx.homePath(".local/share/applications"), "org.example.SampleViewer",
        {{"Type", "Application"}, {"Name", "My Viewer"}, {"Exec", "sample-viewer --mine %F"}});
    // Nothing listed: the query over the default scopes answers.
    search();
    const struct
    {
        QString identifier;
        // An empty list means the identifier is unknown, as for the hidden helper.
        QList<QUrl> urls;
    } cases[] = {
        {"org.example.Painter", {QUrl::fromLocalFile(desktop.painter)}},
        {"org.example.SampleViewer", {QUrl::fromLocalFile(desktop.viewer)}},
        {"notes", {QUrl::fromLocalFile(desktop.notes)}},
        {"helper", {}},
    };
    // Queried once, after the user's copy was written, and used for all the cases.
    const VTRLApplicationRegistry::QueriedApplications queried =
        VTRLApplicationRegistry::queriedApplications();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(VTRLApplicationRegistry::applicationURLsForBundleIdentifier(c.identifier), c.urls);
        EXPECT_EQ(VTRLApplicationRegistry::applicationURLsForBundleIdentifier(c.identifier, queried), c.urls);
        // The single form gives the first URL of the list. For "helper", value(0) on the empty
        // list yields an empty URL, so that is what is expected.
        EXPECT_EQ(VTRLApplicationRegistry::applicationURLForBundleIdentifier(c.identifier), c.urls.value(0));
    }
}
