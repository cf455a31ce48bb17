// The application search paths without widgets: folders' paths relative to their volumes,
// and what stored rows hand the applications search.
#include "app/preferences/model/ApplicationSearchPaths.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace ApplicationSearchPaths;

// Each case is a round trip: the folder and its volume give a relative path, and that same result,
// not the expected text, is resolved against the next mount point. So /media/u/A/Apps on
// /media/u/A becomes /Apps, which on /mnt/B leads to /mnt/B/Apps.
TEST(ApplicationSearchPathsRules, RelativePathsFollowTheVolumeToAnotherMountPoint)
{
    // The system rows take home and root from this tree, so the "~" row passes only if the
    // conversion takes tree.home() for the user's home.
    FixtureTree tree;
    const QString home = tree.home();
    const QString root = tree.root();
    struct Case
    {
        QString folder;
        QString mountedAt;
        // Goes to both conversions; a path written for the system volume has to be read back as
        // one.
        bool system;
        QString relative;
        QString mountedNextAt; // where the same relative path leads next
        QString next;
    };
    // Two edge cases: a folder that is the mount point itself gives "/", not an empty path, and
    // comes back without a trailing slash. In the last row the system volume is at "/" but the
    // folder is reached through /Volumes/X, and that prefix is dropped.
    const Case cases[] = {
        // Any other volume: the path below its mount point, wherever it is mounted.
        {"/media/u/A/Apps", "/media/u/A", false, "/Apps", "/mnt/B", "/mnt/B/Apps"},
        {"/run/media/u/USB/x/Tools", "/run/media/u/USB", false, "/x/Tools", "/media/u/USB",
         "/media/u/USB/x/Tools"},
        {root + "/Volumes/X/Apps", root + "/Volumes/X", false, "/Apps", root + "/Volumes/Y",
         root + "/Volumes/Y/Apps"},
        {"/Volumes/X/Apps", "/Volumes/X", false, "/Apps", "/Volumes/X", "/Volumes/X/Apps"},
        {"/mnt/B", "/mnt/B", false, "/", "/mnt/C", "/mnt/C"},
        // The active system volume: the folder's own path, the home written "~".
        {home + "/Applications", root, true, "~/Applications", root, home + "/Applications"},
        {root + "/Applications", root, true, root + "/Applications", root, root + "/Applications"},
        {"/Volumes/X/Apps/Tools", "/", true, "/Apps/Tools", "/", "/Apps/Tools"},
    };
    for (const Case& c : cases) {
        const QString relative =
            relativePathFromURL(QUrl::fromLocalFile(c.folder), QUrl::fromLocalFile(c.mountedAt), c.system);
        EXPECT_EQ(relative, c.relative) << c.folder.toStdString();
        EXPECT_EQ(urlFromRelativePath(relative, QUrl::fromLocalFile(c.mountedNextAt), c.system),
                  QUrl::fromLocalFile(c.next))
            << c.folder.toStdString();
    }
}

// A row is kept when its uuid is in the second argument and it is either enabled or the active
// system volume.
TEST(ApplicationSearchPathsRules, SearchVolumesKeepSearchedRowsOfMountedVolumes)
{
    const auto row = [](const QString& uuid, bool enabled, bool system, const QStringList& folders) {
        QVariantList entries;
        for (const QString& folder : folders)
            entries.append(QVariantMap{{"url", QUrl::fromLocalFile(folder)}, {"relativePath", folder}});
        // "mounted" is true in every row, UNMOUNTED included, so what drops that row is its
        // absence from the uuid list, not this stored value.
        return QVariantMap{{"uuid", uuid},
                           {"enabled", enabled},
                           {"activeSystemVolume", system},
                           {"mounted", true},
                           {"paths", entries}};
    };
    const QVariantList rows = {
        row("ENABLED", true, false, {"/mnt/a/Apps", "/mnt/a/Tools"}),
        row("UNMOUNTED", true, false, {"/mnt/b/Apps"}),
        row("SYSTEM", false, true, {"/Applications"}),
        row("WHOLE", true, false, {}),
        row("OFF", false, false, {"/mnt/c/Apps"}),
    };
    // SYSTEM stays although it is disabled. WHOLE stays with an empty folder list, so a volume
    // without folders must not be skipped.
    const SearchVolumes expected = {
        {"ENABLED", {QUrl::fromLocalFile("/mnt/a/Apps"), QUrl::fromLocalFile("/mnt/a/Tools")}},
        {"SYSTEM", {QUrl::fromLocalFile("/Applications")}},
        {"WHOLE", {}},
    };
    EXPECT_EQ(searchVolumes(rows, {"ENABLED", "SYSTEM", "WHOLE", "OFF"}), expected);
}
