// How the related-files outline words files of this desktop: groups named for the desktop's
// folders, paths as the user knows them, files of one name told apart.
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include "app/panes/uninstall/RelatedFileDisplay.h"
#include "app/panes/uninstall/VTRLApplicationsOutlineController.h"
#include "core/search/VTRLApplicationsSearchController.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Outline = VTRLApplicationsOutlineController;
using Search = VTRLApplicationsSearchController;

// Builds a related file by hand, with no search behind it. Both URLs get the same path, so the
// expected text is the same whichever of them the display code reads. The type is a set of
// Search::kType bits, and the default 0 stands for a file of no known kind. The path need not
// exist on disk.
VTRLRelatedFilePtr fileAt(const QString& path, qint64 type = 0)
{
    auto file = std::make_shared<VTRLRelatedFile>();
    file->setURL(QUrl::fromLocalFile(path));
    file->setLocalizedURL(QUrl::fromLocalFile(path));
    file->setType(type);
    return file;
}

// Each test gets a tree of its own, since gtest builds a new fixture object per test. Paths are
// made through it because the display rules depend on where a file lies below the home.
class RelatedFileDisplayTest : public testing::Test
{
protected:
    FixtureTree fx;
};

// The title needs both the type and the place of a group. Two rows may carry the same type and
// still differ: kTypePreferences below Library/Preferences reads as saved preferences, below
// .config as settings.
TEST_F(RelatedFileDisplayTest, GroupsOfTheDesktopsFoldersAreNamedForThemAndKeptApartFromTheSystemsOwn)
{
    struct Case
    {
        const char* item; // below the home
        // Bits can be combined. The .var/app rows carry kTypeContainer together with a kind, and
        // still get the title of the matching desktop folder, as plain .config and .local/share
        // files do.
        qint64 type;
        const char* titleKey;
    };
    const Case cases[] = {
        {"Library/Preferences/com.maker.Tool.plist", Search::kTypePreferences,
         "_APPLICATIONS_PANE_RELATED_FILE_TYPE_SAVED_PREFERENCE_FILES_STATE_"},
        {".config/LoomlyPaint", Search::kTypePreferences, "_APPLICATIONS_PANE_RELATED_FILE_PLACE_SETTINGS_"},
        {".config/autostart/tray.desktop", Search::kTypePreferences,
         "_APPLICATIONS_PANE_RELATED_FILE_PLACE_SETTINGS_"},
        {"Library/Caches/com.maker.Tool", Search::kTypeCaches, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_CACHE_"},
        {".cache/loomly-paint", Search::kTypeCaches, "_APPLICATIONS_PANE_RELATED_FILE_PLACE_CACHES_"},
        {"Library/Application Support/Tool", Search::kTypeApplicationSupport,
         "_APPLICATIONS_PANE_RELATED_FILE_TYPE_APPLICATION_SUPPORT_"},
        {".local/share/Loomly Paint", Search::kTypeApplicationSupport,
         "_APPLICATIONS_PANE_RELATED_FILE_PLACE_DATA_"},
        {".local/state/loomly_paint", Search::kTypeSavedApplicationState,
         "_APPLICATIONS_PANE_RELATED_FILE_PLACE_STATE_"},
        {".var/app/org.example.Painter/config/painter.conf",
         Search::kTypeContainer | Search::kTypePreferences,
         "_APPLICATIONS_PANE_RELATED_FILE_PLACE_SETTINGS_"},
        {".var/app/org.example.Painter/data/brushes.dat",
         Search::kTypeContainer | Search::kTypeApplicationSupport,
         "_APPLICATIONS_PANE_RELATED_FILE_PLACE_DATA_"},
        {"Documents/loomly-paint-test.c", Search::kTypeDocuments,
         "_APPLICATIONS_PANE_RELATED_FILE_TYPE_DOCUMENT_"},
        {".loomly-paint", 0, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_MISCELLANEOUS_"},
        // The application's own items keep its group wherever they lie.
        {".local/share/applications/loomly-paint.desktop", Search::kTypeApplication,
         "_APPLICATIONS_PANE_RELATED_FILE_TYPE_APPLICATION_"},
    };
    for (const Case& c : cases) {
        // All rows share one expectation, so the trace is what tells which path failed.
        SCOPED_TRACE(c.item);
        // A group of one file takes its type and place from that file alone, which keeps a row
        // from being influenced by another.
        const auto group = Outline::groupItemWithRelatedFiles({fileAt(fx.homePath(c.item), c.type)});
        EXPECT_EQ(RelatedFileDisplay::titleKey(group->type(), group->place()),
                  QString::fromLatin1(c.titleKey));
    }

    // The system's preferences and the desktop's settings are two groups, the system's first.
    const VTRLRelatedFilePtr settings = fileAt(fx.homePath(".config/LoomlyPaint"), Search::kTypePreferences);
    const VTRLRelatedFilePtr preferences =
        fileAt(fx.homePath("Library/Preferences/com.maker.Tool.plist"), Search::kTypePreferences);
    // Both files have the type kTypePreferences, so a split by type alone would give one list of
    // two. The settings are passed first, and the expected order is the reverse, which shows that
    // the result does not merely follow the input.
    const QList<QList<VTRLRelatedFilePtr>> split = Outline::splitRelatedFilesByType({settings, preferences});
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[0], QList<VTRLRelatedFilePtr>{preferences});
    EXPECT_EQ(split[1], QList<VTRLRelatedFilePtr>{settings});
}

// The home folder is shortened to a tilde, also when it is the whole path and nothing follows it.
TEST_F(RelatedFileDisplayTest, PathsReadAsTheUserKnowsThem)
{
    EXPECT_EQ(RelatedFileDisplay::displayPath(fx.homePath(".config/LoomlyPaint")), "~/.config/LoomlyPaint");
    EXPECT_EQ(RelatedFileDisplay::displayPath(fx.home()), "~");
    // Whatever the fixture puts in front of this path must not show: the text begins at the tree's
    // own root.
    EXPECT_EQ(RelatedFileDisplay::displayPath(fx.path("/opt/viewer/bin/viewer")), "/opt/viewer/bin/viewer");
    // A path below neither the home nor the fixture's root comes back unchanged.
    EXPECT_EQ(RelatedFileDisplay::displayPath("/elsewhere/file"), "/elsewhere/file");

    const VTRLRelatedFilePtr file = fileAt(fx.homePath(".config/LoomlyPaint"), Search::kTypePreferences);
    file->setFilesize(2048);
    // The file has a type and a size, and its tooltip is expected to have exactly two lines. Only
    // the first is held to its exact text, the shortened path.
    const QStringList lines = RelatedFileDisplay::tooltip(file).split(u'\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "~/.config/LoomlyPaint");
    EXPECT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
}

TEST_F(RelatedFileDisplayTest, FilesOfOneNameAreToldApartByTheirFolders)
{
    const QString icons = fx.homePath(".local/share/icons/hicolor");
    // Both icons share the folder icons/hicolor, so each is named by what follows it: 256x256/apps
    // for this one, 48x48/apps for the next.
    const VTRLRelatedFilePtr large = fileAt(icons + "/256x256/apps/editor.png", Search::kTypeApplication);
    const VTRLRelatedFilePtr small = fileAt(icons + "/48x48/apps/editor.png", Search::kTypeApplication);
    // The name is compared with its extension: "editor" is not "editor.png", so this row needs no
    // folder beside it.
    const VTRLRelatedFilePtr alone = fileAt(fx.homePath(".config/editor"), Search::kTypePreferences);
    // Below the other's folder: it lies where they part.
    const VTRLRelatedFilePtr top = fileAt(fx.homePath(".cache/state"), Search::kTypeCaches);
    // The two files part at .cache. What remains for this one is "editor"; for the other nothing
    // remains, so its whole folder is shown, as ~/.cache.
    const VTRLRelatedFilePtr deeper = fileAt(fx.homePath(".cache/editor/state"), Search::kTypeCaches);

    // Names can only be told apart against the whole list, so all rows are passed at once, and
    // this has to run before rowName is asked for any of them.
    RelatedFileDisplay::nameRows({large, small, alone, top, deeper});
    const auto name = [](const VTRLRelatedFilePtr& file) {
        return RelatedFileDisplay::rowName(VTRLModelObject::variant(file)).toString();
    };
    EXPECT_EQ(name(large), QStringLiteral("editor.png — 256x256/apps"));
    EXPECT_EQ(name(small), QStringLiteral("editor.png — 48x48/apps"));
    EXPECT_EQ(name(alone), QStringLiteral("editor"));
    EXPECT_EQ(name(top), QStringLiteral("state — ~/.cache"));
    EXPECT_EQ(name(deeper), QStringLiteral("state — editor"));

    // Once apart from the other, a file has its plain name again.
    RelatedFileDisplay::nameRows({large, alone});
    // The folder given by the first call does not stick: naming the shorter list replaces it, so
    // the rows have to be named again when the list changes.
    EXPECT_EQ(name(large), QStringLiteral("editor.png"));
}

} // namespace
