/*
 * Builds small file trees and checks which paths `searchMetadata` returns, in which order, and
 * which attributes `FileMetadataItem` reads from a path. A search first reduces its scopes with
 * `normalizedMetadataSearchScopes`, then walks them one after another and tests the items it meets
 * against the predicate. Results are compared as exact lists in most places, so the order of the
 * scopes and the walk order within them are part of what is checked.
 */
#include "platform/query/MetadataSearch.h"
#include "platform/query/FileMetadataItem.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace platform;

namespace {

// With no scopes given the search uses the default ones, and a limit of 0 means no limit. A query
// that does not parse fails the test and returns an empty list, so the predicate is not
// dereferenced.
QStringList search(const QString& query, const QStringList& scopes = {}, qsizetype limit = 0)
{
    const auto predicate = MetadataPredicate::parse(query);
    EXPECT_TRUE(predicate.has_value()) << query.toStdString();
    if (!predicate)
        return {};
    MetadataSearchOptions options;
    options.scopes = scopes;
    options.limit = limit;
    return searchMetadata(*predicate, options);
}

} // namespace

TEST(MetadataSearch, DefaultScopeIsHomeApplicationsAndLibraryWithoutHiddenItemsOrPackageInsides)
{
    FixtureTree fx;
    // One match in each default scope. The second has its extension in capitals, so it also needs
    // the `c` flag of the query to be found.
    const QString inHome = fx.writeFile(fx.homePath("Documents/a.vxa"));
    const QString inApplications = fx.writeFile(fx.path("/Applications/b.VXA"));
    const QString inLibrary = fx.writeFile(fx.path("/Library/Archives/c.vxa"));
    fx.writeFile(fx.path("/Other/d.vxa"));      // outside every default scope
    fx.writeFile(fx.homePath(".hidden/e.vxa")); // beneath a hidden folder
    fx.writeFile(fx.homePath(".f.vxa"));        // hidden itself
    fx.writeFile(fx.homePath("g.vxa.bak"));     // the name only contains it
    const QString app = fx.makeApplication(fx.path("/Applications"), "Tool", "com.example.tool");
    // The application folder is an item that can match, but the walk does not go into it, so this
    // file stays out although its name fits.
    fx.writeFile(app + "/Contents/Resources/h.vxa"); // inside a package

    EXPECT_EQ(normalizedMetadataSearchScopes({}),
              QStringList({fx.home(), fx.path("/Applications"), fx.path("/Library")}));
    // The result follows the order of the scopes, home first, and not the alphabetical order of
    // the paths.
    EXPECT_EQ(search("kMDItemFSName == '*.vxa'c"), QStringList({inHome, inApplications, inLibrary}));
}

TEST(MetadataSearch, ScopesAreCleanedAndNestedOnesDropped)
{
    FixtureTree fx;
    const QString a = fx.mkdir(fx.path("/A"));
    const QString ab = fx.mkdir(fx.path("/A/B"));
    const QString c = fx.mkdir(fx.path("/C"));
    // `a + "/"` is cleaned to the same path as `a`, the two count once, `ab` falls away because it
    // lies in `a`, and the empty string is dropped. That leaves two of the five.
    EXPECT_EQ(normalizedMetadataSearchScopes({ab, a + "/", c, a, ""}), QStringList({a, c}));
    // The root ends in a slash itself, so a cleanup that cuts trailing slashes has to keep it, and
    // it still covers every path below it.
    EXPECT_EQ(normalizedMetadataSearchScopes({"/", a}), QStringList({"/"}));

    const QString x = fx.writeFile(ab + "/x.txt");
    // A nested scope does not find its items twice; the scope folder itself is no result.
    EXPECT_EQ(search("kMDItemFSName == '*'", {ab, a}), QStringList({ab, x}));
    // A scope that does not exist adds nothing and does not stop the search.
    EXPECT_EQ(search("kMDItemFSName == '*'", {fx.path("/missing")}), QStringList());
}

// The folders below `.local` lie in the home folder but behind a hidden one, which the walk from
// home skips. They therefore need scopes of their own, and having them yields no item twice. The
// last check applies the same rule to scopes given by the caller: `data/applications` is dropped
// because home reaches it, while `x/.y/z` stays because `.y` is hidden.
TEST(MetadataSearch, DefaultScopesAddTheApplicationsFoldersOfTheDesktopThatExistEachWalkedByItself)
{
    FixtureTree fx;
    const QString userApps = fx.mkdir(fx.homePath(".local/share/applications"));
    const QString systemApps = fx.mkdir(fx.path("/usr/share/applications"));
    const QString userFlatpak = fx.mkdir(fx.homePath(".local/share/flatpak/app"));
    const QString systemFlatpak = fx.mkdir(fx.path("/var/lib/flatpak/app"));
    // /usr/local/share/applications does not exist: no scope.
    const QString inUserApps = fx.writeFile(userApps + "/user.vxa");
    const QString inSystemApps = fx.writeFile(systemApps + "/system.vxa");
    // One folder deeper than the scope, so the walk must descend within a scope that itself lies
    // behind a hidden folder.
    const QString inUserFlatpak = fx.writeFile(userFlatpak + "/a/b.vxa");
    const QString inSystemFlatpak = fx.writeFile(systemFlatpak + "/c.vxa");
    fx.writeFile(userApps + "/.hidden.vxa");               // hidden inside a scope
    fx.writeFile(fx.homePath(".local/share/other/d.vxa")); // beneath the hidden folder, no scope
    fx.writeFile(fx.path("/usr/share/e.vxa"));             // beside a scope

    // `/usr/local/share/applications` was not created and is absent here. The desktop folders
    // follow the three main scopes, with the user's folder before the system's in each pair.
    EXPECT_EQ(normalizedMetadataSearchScopes({}),
              QStringList({fx.home(), fx.path("/Applications"), fx.path("/Library"), userApps, systemApps,
                           userFlatpak, systemFlatpak}));
    // Each item once, scope by scope.
    EXPECT_EQ(search("kMDItemFSName == '*.vxa'"),
              QStringList({inUserApps, inSystemApps, inUserFlatpak, inSystemFlatpak}));

    // A scope that the walk of another reaches is dropped; one behind a hidden folder of
    // the other is not.
    EXPECT_EQ(normalizedMetadataSearchScopes(
                  {fx.home(), fx.homePath("data/applications"), userFlatpak + "/a", fx.homePath("x/.y/z")}),
              QStringList({fx.home(), userFlatpak + "/a", fx.homePath("x/.y/z")}));
}

TEST(MetadataSearch, LimitStopsTheWalkInWalkOrder)
{
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.path("/Items"));
    QStringList all;
    // The numbers have one digit, so the order of creation is also the order by name; with
    // `item10` the two would differ.
    for (int i = 0; i < 10; ++i)
        all << fx.writeFile(folder + QStringLiteral("/item%1.txt").arg(i));
    // Three of ten matches, and they must be the first three of the walk: `item0`, `item1` and
    // `item2`. A limit of 20 exceeds the ten matches and changes nothing.
    EXPECT_EQ(search("kMDItemFSName == 'item*'", {folder}, 3), all.mid(0, 3));
    EXPECT_EQ(search("kMDItemFSName == 'item*'", {folder}, 0), all);
    EXPECT_EQ(search("kMDItemFSName == 'item*'", {folder}, 20), all);
}

TEST(MetadataSearch, FileAttributesOfApplicationsFilesAndFolders)
{
    FixtureTree fx;
    const QString app = fx.makeApplication(fx.path("/Applications"), "Tool", "com.example.tool", "1.0",
                                           {{"CFBundleDisplayName", "Tool Deluxe"}});
    const QString file = fx.writeFile(fx.path("/Applications/notes.txt"), "twelve bytes");
    const QString folder = fx.mkdir(fx.path("/Applications/Folder"));

    const FileMetadataItem appItem(app);
    // The file system name keeps its `.app` ending, while the display name below comes from the
    // `CFBundleDisplayName` entry given above.
    EXPECT_EQ(appItem.value(MetadataAttribute::kFSName), "Tool.app");
    EXPECT_EQ(appItem.value(MetadataAttribute::kPath), app);
    EXPECT_EQ(appItem.value(MetadataAttribute::kDisplayName), "Tool Deluxe");
    EXPECT_EQ(appItem.value(MetadataAttribute::kContentType), "com.apple.application-bundle");
    // The content type is the most specific one; the more general `com.apple.application` appears
    // in the tree, which is why the application queries compare the tree.
    EXPECT_TRUE(
        appItem.value(MetadataAttribute::kContentTypeTree).toStringList().contains("com.apple.application"));
    EXPECT_EQ(appItem.value(MetadataAttribute::kCFBundleIdentifier), "com.example.tool");
    // An application is a folder on disk, so it has no size of its own, and a size comparison
    // would fail for it.
    EXPECT_FALSE(appItem.value(MetadataAttribute::kFSSize).isValid());
    EXPECT_TRUE(appItem.value(MetadataAttribute::kFSCreationDate).toDateTime().isValid());

    const FileMetadataItem fileItem(file);
    // The text `twelve bytes` is 12 characters long, one byte each.
    EXPECT_EQ(fileItem.value(MetadataAttribute::kFSSize).toLongLong(), 12);
    EXPECT_EQ(fileItem.value(MetadataAttribute::kDisplayName), "notes.txt");
    EXPECT_FALSE(fileItem.value(MetadataAttribute::kCFBundleIdentifier).isValid());
    EXPECT_FALSE(
        fileItem.value(MetadataAttribute::kContentTypeTree).toStringList().contains("com.apple.application"));
    // Compared in whole seconds, so a difference in the fraction of a second does not matter.
    EXPECT_EQ(fileItem.value(MetadataAttribute::kFSContentChangeDate).toDateTime().toSecsSinceEpoch(),
              QFileInfo(file).lastModified().toSecsSinceEpoch());
    EXPECT_TRUE(fileItem.value(MetadataAttribute::kLastUsedDate).toDateTime().isValid());

    // `allValues` leaves out an attribute the item lacks instead of listing it with an invalid
    // value, so `contains` is enough to ask for it.
    const QVariantMap all = FileMetadataItem(folder).allValues();
    EXPECT_EQ(all.value(MetadataAttribute::kContentType), "public.folder");
    EXPECT_FALSE(all.contains(MetadataAttribute::kFSSize));
    EXPECT_FALSE(all.contains(MetadataAttribute::kCFBundleIdentifier));

    // Gone: only what the path itself says.
    const FileMetadataItem gone(fx.path("/Applications/gone.txt"));
    // The name can be cut from the path without touching the disk; size and type need the file and
    // come back invalid.
    EXPECT_EQ(gone.value(MetadataAttribute::kFSName), "gone.txt");
    EXPECT_FALSE(gone.value(MetadataAttribute::kFSSize).isValid());
    EXPECT_FALSE(gone.value(MetadataAttribute::kContentType).isValid());
}

TEST(MetadataSearch, QueriesTheSearchesRun)
{
    FixtureTree fx;
    const QString apps = fx.path("/Applications");
    const QString tool = fx.makeApplication(apps, "Tool", "com.example.tool");
    const QString other = fx.makeApplication(apps, "Other", "com.example.other");
    // It carries `Tool` in its name and the other identifier as a prefix of its own, so it tells
    // an exact identifier match from a prefix match.
    const QString helper =
        fx.makeApplication(fx.homePath("Applications"), "Tool Helper", "com.example.tool.helper");
    const QString prefs = fx.writeFile(fx.homePath("Library/Preferences/com.example.tool.plist"));
    const QString support = fx.mkdir(fx.homePath("Library/Application Support/Tool"));
    const QString cache = fx.writeFile(fx.homePath("Library/Caches/com.example.tool/cache.db"));
    const QString unrelated = fx.writeFile(fx.homePath("Library/Preferences/com.example.other.plist"));
    const QString script = fx.writeFile(fx.path("/Library/Scripts/run-me"), "#!/bin/sh\n");
    // The script has no extension that would give its type away. The last query expects it as
    // `public.unix-executable`, so the owner may execute it.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The applications search.
    EXPECT_EQ(search("(kMDItemContentTypeTree == 'com.apple.application')"),
              QStringList({helper, other, tool}));
    // An exact identifier.
    EXPECT_EQ(
        search("kMDItemCFBundleIdentifier == '" + MetadataPredicate::escapeValue("com.example.tool") + "'"),
        QStringList({tool}));
    // Related files: not an application, named after the identifier or the name.
    const QString related = "(kMDItemContentTypeTree != 'com.apple.application') && ((kMDItemFSName == '" +
                            MetadataPredicate::escapeValue("com.example.tool") +
                            "*'c) || (kMDItemFSName == '*" + MetadataPredicate::escapeValue("Tool") + "*'c))";
    // The two name patterns find different things: `com.example.tool*` takes the preferences file
    // and the cache folder, `*Tool*` also the support folder, whose name lacks the identifier.
    const QStringList found = search(related);
    EXPECT_TRUE(found.contains(prefs));
    EXPECT_TRUE(found.contains(support));
    EXPECT_TRUE(found.contains(fx.homePath("Library/Caches/com.example.tool")));
    // A match is decided by the item's own name, so a file in a matching folder is not found
    // through its parent.
    EXPECT_FALSE(found.contains(cache)); // its own name says nothing
    EXPECT_FALSE(found.contains(unrelated));
    // `Tool.app` and `Tool Helper.app` both fit `*Tool*`; the condition on the type tree is what
    // keeps them out.
    EXPECT_FALSE(found.contains(tool));
    EXPECT_FALSE(found.contains(helper));
    // Universal binaries: applications, executables and frameworks in chosen folders.
    const QString framework = fx.mkdir(fx.path("/Library/Frameworks/Kit.framework"));
    // The helper is missing because the home folder is not among the scopes given. `/Applications`
    // is walked first, then `/Library`, where `Frameworks` comes before `Scripts`.
    EXPECT_EQ(search("(kMDItemContentTypeTree == 'com.apple.application') || (kMDItemContentTypeTree == "
                     "'public.unix-executable') || (kMDItemContentTypeTree == 'com.apple.framework')",
                     {apps, fx.path("/Library")}),
              QStringList({other, tool, framework, script}));
}
