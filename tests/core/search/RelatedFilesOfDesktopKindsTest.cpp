// The related files of the desktop's own kinds of applications: an AppImage with what its
// integration added, a Flatpak deployment with its container, a packaged entry.
#include "core/search/VTRLApplicationsSearchController.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "core/daemon/VTRLDaemonManager.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/support/community/CommunityService.h"

#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>

namespace {

using Search = VTRLApplicationsSearchController;

constexpr double kStrong = 0.800000011920929;
constexpr double kWeak = 0.10000000149011612;
// A leftover named exactly like the application: the identifier's strong match and the name's.
constexpr double kExact = kStrong + kWeak;
constexpr qint64 kNeverOffered = -1;

class RelatedFilesOfDesktopKindsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        VTRLPathSearchControllerManager::destroy();
        VTRLDaemonManager::destroy();
    }

    static Search* search() { return VTRLBasePathSearchController::controller<Search>(); }

    // Lists the application at the path as the uninstall does, searches its related files
    // and answers every record found, children included, by path.
    static QHash<QString, VTRLRelatedFilePtr> relatedFilesOf(const QString& path)
    {
        QHash<QString, VTRLRelatedFilePtr> records;
        const VTRLApplicationBundlePtr application =
            search()->addApplicationWithURL(QUrl::fromLocalFile(path), true);
        if (!application)
            return records;
        bool done = false;
        search()->searchRelatedFilesForApplication(application, false, {}, [&done] { done = true; });
        if (!waitUntil([&done] { return done; }) || !application->relatedFiles())
            return records;
        for (const VTRLRelatedFilePtr& file : VTRLSortedMembers(*application->relatedFiles())) {
            records.insert(file->url().toLocalFile(), file);
            for (const VTRLRelatedFilePtr& below : Search::childrenOfRelatedFile(*file))
                records.insert(below->url().toLocalFile(), below);
        }
        return records;
    }

    static std::string described(const QHash<QString, VTRLRelatedFilePtr>& records)
    {
        QStringList lines;
        for (auto it = records.cbegin(); it != records.cend(); ++it)
            lines << QStringLiteral("%1 source=%2 type=%3 rating=%4")
                         .arg(it.key())
                         .arg(it.value()->source())
                         .arg(it.value()->type())
                         .arg(it.value()->rating().value_or(-1), 0, 'g', 17);
        lines.sort();
        return lines.join(u'\n').toStdString();
    }

    ScopedEnvironment noService{kVTRLCommunityServiceURLEnvironment, std::nullopt};
    FixtureTree fx;
};

struct Expected
{
    QString path;
    qint64 type; // kNeverOffered: not among the records
    double rating = 0;
};

// Each expected record is there with its type and rating, and nothing else is offered.
void expectExactly(const QHash<QString, VTRLRelatedFilePtr>& records, const QList<Expected>& expected,
                   const std::string& all)
{
    QStringList offered;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path.toStdString());
        const VTRLRelatedFilePtr file = records.value(e.path);
        if (e.type == kNeverOffered) {
            EXPECT_EQ(file, nullptr) << all;
            continue;
        }
        offered << e.path;
        ASSERT_NE(file, nullptr) << all;
        EXPECT_EQ(file->type(), e.type);
        ASSERT_TRUE(file->rating());
        EXPECT_EQ(*file->rating(), e.rating);
    }
    QStringList found = records.keys();
    found.sort();
    offered.sort();
    EXPECT_EQ(found, offered) << all;
}

TEST_F(RelatedFilesOfDesktopKindsTest, AnAppImageOffersItsIntegrationAndTheLeftoversItsNamesMatch)
{
    const FixtureTree::AppImage editor =
        fx.makeAppImage(fx.homePath("Applications"), "Sample_Editor-2.1-x86_64", true);
    // The integration names the application as its own entry does.
    const QFileInfo entry(editor.entry);
    fx.makeDesktopEntry(entry.path(), entry.completeBaseName(),
                        {{"Type", "Application"},
                         {"Name", "Sample Editor"},
                         {"Exec", editor.file},
                         {"Icon", QFileInfo(editor.icon).completeBaseName()}});
    for (const char* folder :
         {".config/sample-editor", ".cache/sample_editor", ".local/share/SampleEditor", ".sample-editor"})
        fx.writeFile(fx.homePath(folder) + "/state", "1");
    fx.writeFile(fx.homePath(".local/state/sample-editor"), "1");
    // Another application's, and the name's first word alone.
    fx.writeFile(fx.homePath(".config/sample-viewer/state"), "1");
    fx.writeFile(fx.homePath(".cache/sample/state"), "1");

    const QHash<QString, VTRLRelatedFilePtr> records = relatedFilesOf(editor.file);
    expectExactly(records,
                  {
                      {editor.file, Search::kTypeApplication | Search::kTypeHoldsApplication, 1.0},
                      {editor.entry, Search::kTypeApplication, 1.0},
                      {editor.icon, Search::kTypeApplication, 1.0},
                      // Named exactly like it: as sure as a match of an identifier, and
                      // their names hold its name as well.
                      {fx.homePath(".config/sample-editor"), Search::kTypePreferences, kExact},
                      {fx.homePath(".cache/sample_editor"), Search::kTypeCaches, kExact},
                      {fx.homePath(".local/share/SampleEditor"), Search::kTypeApplicationSupport, kExact},
                      {fx.homePath(".local/state/sample-editor"), Search::kTypeSavedApplicationState, kExact},
                      {fx.homePath(".sample-editor"), 0, kExact},
                      {fx.homePath(".config/sample-viewer"), kNeverOffered},
                      {fx.homePath(".cache/sample"), kNeverOffered},
                  },
                  described(records));
    // Found by its parts' source as well as by name: it counts as the application's.
    ASSERT_TRUE(records.value(editor.entry));
    EXPECT_TRUE(records.value(editor.entry)->source() & Search::kSourceApplication);
    ASSERT_TRUE(records.value(editor.icon));
    EXPECT_TRUE(records.value(editor.icon)->source() & Search::kSourceApplication);
}

TEST_F(RelatedFilesOfDesktopKindsTest, ABundleNamedLikeTheLeftoversStillMatchesOnlyItsOwnName)
{
    // A bundle keeps exactly its file name and identifier: the desktop's spellings are
    // not looked for.
    const QString bundle =
        fx.makeApplication(fx.homePath("Applications"), "Sample Editor", "com.example.SampleEditor");
    fx.writeFile(fx.homePath(".config/sample-editor/state"), "1");
    fx.writeFile(fx.homePath(".config/Sample Editor/state"), "1");
    const QHash<QString, VTRLRelatedFilePtr> records = relatedFilesOf(bundle);
    expectExactly(records,
                  {
                      {bundle, Search::kTypeApplication | Search::kTypeHoldsApplication, 1.0},
                      {fx.homePath(".config/Sample Editor"), Search::kTypePreferences, kWeak},
                      {fx.homePath(".config/sample-editor"), kNeverOffered},
                  },
                  described(records));
}

TEST_F(RelatedFilesOfDesktopKindsTest, AFlatpakOffersItsContainersContentsNeverItself)
{
    const QString painter =
        fx.makeFlatpak(fx.path("/var/lib/flatpak"), "org.example.Painter", "Painter", "3.0");
    const QString container = fx.homePath(".var/app/org.example.Painter");
    fx.writeFile(container + "/config/settings.ini", "1");
    fx.writeFile(container + "/data/brushes.dat", "1");
    fx.writeFile(container + "/cache/thumbnails.db", "1");
    fx.writeFile(fx.homePath(".config/painter/state"), "1");
    // The maker's other application: the identifier's first components name no one.
    fx.writeFile(fx.homePath(".config/org.example.Viewer/state"), "1");
    fx.writeFile(fx.homePath(".var/app/org.example.Viewer/config/settings.ini"), "1");

    const QHash<QString, VTRLRelatedFilePtr> records = relatedFilesOf(painter);
    expectExactly(
        records,
        {
            {painter, kNeverOffered},
            {container, kNeverOffered},
            {container + "/config/settings.ini", Search::kTypeContainer | Search::kTypePreferences, kStrong},
            {container + "/data/brushes.dat", Search::kTypeContainer | Search::kTypeApplicationSupport,
             kStrong},
            {container + "/cache/thumbnails.db", Search::kTypeContainer | Search::kTypeCaches, kStrong},
            {fx.homePath(".config/painter"), Search::kTypePreferences, kExact},
            {fx.homePath(".config/org.example.Viewer"), kNeverOffered},
        },
        described(records));
}

TEST_F(RelatedFilesOfDesktopKindsTest, APackagedEntryOffersTheUsersLeftoversNeverThePackagesFiles)
{
    const QString entry = fx.makeDesktopEntry(fx.path("/usr/share/applications"), "sample-viewer",
                                              {{"Type", "Application"},
                                               {"Name", "Sample Viewer"},
                                               {"Exec", "sample-viewer %F"},
                                               {"Icon", "sample-viewer"}});
    const QString program = fx.writeFile(fx.path("/usr/bin/sample-viewer"), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString data = fx.writeFile(fx.path("/usr/share/sample-viewer/sample-viewer.dat"), "1");
    fx.addDebPackage("sample-viewer", "1.2-1", 120,
                     {"/usr/bin/sample-viewer", "/usr/share/applications/sample-viewer.desktop",
                      "/usr/share/sample-viewer", "/usr/share/sample-viewer/sample-viewer.dat"});
    fx.writeFile(fx.homePath(".config/sample-viewer/state"), "1");

    const QHash<QString, VTRLRelatedFilePtr> records = relatedFilesOf(entry);
    expectExactly(records,
                  {
                      {entry, kNeverOffered},
                      {program, kNeverOffered},
                      {data, kNeverOffered},
                      // Named exactly after the entry's ID (the identifier) and after the
                      // application.
                      {fx.homePath(".config/sample-viewer"), Search::kTypePreferences, kExact},
                  },
                  described(records));
}

// A user's program: its entry ~/.local/share/applications/<id>.desktop runs
// ~/.local/bin/<program>.
struct UsersProgram
{
    QString entry;
    QString program;
};

UsersProgram makeUsersProgram(const FixtureTree& fx, const QString& id, const QString& name,
                              const QString& program)
{
    const QString path = fx.writeFile(fx.homePath(".local/bin/" + program), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString entry =
        fx.makeDesktopEntry(fx.homePath(".local/share/applications"), id,
                            {{"Type", "Application"}, {"Name", name}, {"Exec", path + " %F"}});
    return {entry, path};
}

TEST_F(RelatedFilesOfDesktopKindsTest, ANameCountsAsAWordAndALeftoverNamedExactlyLikeTheApplicationIsSure)
{
    const UsersProgram kiln = makeUsersProgram(fx, "kiln", "Kiln", "kiln");
    struct Case
    {
        const char* item; // below the home; a name with an extension is a file, else a folder
        qint64 type;
        double rating;
    };
    const Case cases[] = {
        {".config/kiln", Search::kTypePreferences, kExact},
        {".cache/Kiln", Search::kTypeCaches, kExact},
        {".local/share/kiln.db", Search::kTypeApplicationSupport, kExact},
        {".local/state/KILN", Search::kTypeSavedApplicationState, kExact},
        {".kiln", 0, kExact},
        // The name as a word: the identifier's and the name's weak matches.
        {".config/kiln-tray.conf", Search::kTypePreferences, kWeak + kWeak},
        {".local/state/old_kiln", Search::kTypeSavedApplicationState, kWeak + kWeak},
        // Exactly its name, but deeper than where a program keeps what it leaves.
        {".local/share/games/kiln", kNeverOffered, 0},
        // Another program's, holding the name inside a word.
        {".config/kilnworks", kNeverOffered, 0},
        {".cache/bakekiln", kNeverOffered, 0},
        {".local/share/kilnx.db", kNeverOffered, 0},
    };
    QList<Expected> expected{
        {kiln.entry, Search::kTypeApplication | Search::kTypeHoldsApplication, 1.0},
        {kiln.program, Search::kTypeApplication, 1.0},
    };
    for (const Case& c : cases) {
        const QString item = fx.homePath(QString::fromLatin1(c.item));
        if (QFileInfo(item).suffix().isEmpty() || QFileInfo(item).fileName().startsWith(u'.'))
            fx.writeFile(item + "/state", "1");
        else
            fx.writeFile(item, "1");
        expected.append({item, c.type, c.rating});
    }
    const QHash<QString, VTRLRelatedFilePtr> records = relatedFilesOf(kiln.entry);
    expectExactly(records, expected, described(records));
}

TEST_F(RelatedFilesOfDesktopKindsTest, WhatLiesInTheUsersOwnFoldersIsTheUsersAndAtMostAWeakGuess)
{
    // A bundle's preference file in Documents would rate as a match of its identifier; a
    // desktop program's name in a download or a folder of pictures as its name.
    const QString tool = fx.makeApplication(fx.homePath("Applications"), "Tool", "com.maker.Tool");
    const UsersProgram kiln = makeUsersProgram(fx, "kiln", "Kiln", "kiln");
    const QString preferences = fx.writeFile(fx.homePath("Library/Preferences/com.maker.Tool.plist"), "1");
    const QString copy = fx.writeFile(fx.homePath("Documents/com.maker.Tool.plist"), "1");
    const QString download = fx.writeFile(fx.homePath("Downloads/kiln-1.0.tar.gz"), "1");
    const QString album = fx.mkdir(fx.homePath("Pictures/Kiln"));
    fx.writeFile(album + "/first.png", "1");
    // An application kept there is its own.
    const QString tracer = fx.makeAppImage(fx.homePath("Downloads"), "Tracer_x86_64", false).file;

    struct Case
    {
        const char* name;
        QString application;
        QString file;
        qint64 type;
        double rating;
        bool usersOwn;
    };
    const Case cases[] = {
        {"the bundle's preference file", tool, preferences, Search::kTypePreferences, kExact, false},
        {"a copy in Documents", tool, copy, Search::kTypeDocuments, kWeak, true},
        {"a download", kiln.entry, download, 0, kWeak, true},
        {"a folder of pictures named exactly like it", kiln.entry, album, 0, kWeak, true},
        {"an AppImage in Downloads", tracer, tracer, Search::kTypeApplication | Search::kTypeHoldsApplication,
         1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QHash<QString, VTRLRelatedFilePtr> records = relatedFilesOf(c.application);
        const VTRLRelatedFilePtr file = records.value(c.file);
        ASSERT_NE(file, nullptr) << described(records);
        EXPECT_EQ(file->type(), c.type);
        EXPECT_EQ(file->rating().value_or(-1), c.rating);
        EXPECT_EQ(file->isUsersOwnFile(), c.usersOwn);
    }
}

TEST_F(RelatedFilesOfDesktopKindsTest, ADesktopEntryIsOfferedOnlyForTheApplicationItRuns)
{
    const UsersProgram kiln = makeUsersProgram(fx, "kiln", "Kiln", "kiln");
    const UsersProgram safe = makeUsersProgram(fx, "safe", "Safe", "safe");
    const QString applications = fx.homePath(".local/share/applications");
    // The user hid another entry of that name from the menu; another program's entry; the
    // program's own second entry, which menus do not show; an entry started with the session.
    const QString hidden =
        fx.writeFile(applications + "/kiln-remote.desktop", "[Desktop Entry]\nHidden=true\n");
    const QString other = fx.makeDesktopEntry(applications, "kiln-viewer",
                                              {{"Type", "Application"},
                                               {"Name", "Kiln Viewer"},
                                               {"Exec", fx.path("/usr/bin/kiln-viewer")},
                                               {"NoDisplay", "true"}});
    const QString safeMode = fx.makeDesktopEntry(applications, "kiln-safe",
                                                 {{"Type", "Application"},
                                                  {"Name", "Kiln (safe mode)"},
                                                  {"Exec", kiln.program + " --safe-mode"},
                                                  {"NoDisplay", "true"}});
    const QString autostart =
        fx.makeDesktopEntry(fx.homePath(".config/autostart"), "kiln",
                            {{"Type", "Application"}, {"Name", "Kiln"}, {"Exec", "kiln"}});
    ScopedEnvironment path{"PATH", QFile::encodeName(fx.homePath(".local/bin")) + ":/usr/bin:/bin"};

    // Safe's search meets the kiln program's entry first: refusing it there leaves it to
    // Kiln.
    const QHash<QString, VTRLRelatedFilePtr> ofSafe = relatedFilesOf(safe.entry);
    EXPECT_FALSE(ofSafe.contains(safeMode)) << described(ofSafe);

    const QHash<QString, VTRLRelatedFilePtr> records = relatedFilesOf(kiln.entry);
    expectExactly(records,
                  {
                      {kiln.entry, Search::kTypeApplication | Search::kTypeHoldsApplication, 1.0},
                      {kiln.program, Search::kTypeApplication, 1.0},
                      {autostart, Search::kTypeApplication, 1.0},
                      {safeMode, Search::kTypeApplicationSupport, kWeak + kWeak},
                      {hidden, kNeverOffered},
                      {other, kNeverOffered},
                  },
                  described(records));
}

} // namespace
