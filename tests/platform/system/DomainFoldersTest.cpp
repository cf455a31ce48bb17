#include "platform/system/DomainFolders.h"

#include "FileSystemFixtures.h"
#include "FixtureTree.h"
#include "ScopedEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace platform;

TEST(DomainFolders, FollowRootAndHome)
{
    FixtureTree fx;
    EXPECT_EQ(systemRoot(), fx.root());
    EXPECT_EQ(homeFolder(), fx.home());
    EXPECT_EQ(systemPath("/Library/LaunchDaemons"), fx.root() + "/Library/LaunchDaemons");
    EXPECT_EQ(systemPath("relative/x"), "relative/x");
    EXPECT_EQ(systemPath("/"), fx.root());
    EXPECT_EQ(unmapSystemPath(fx.root() + "/Library"), "/Library");
    EXPECT_EQ(unmapSystemPath(fx.root()), "/");
    EXPECT_EQ(unmapSystemPath("/elsewhere"), "/elsewhere");
    EXPECT_FALSE(isUnderSystemRoot(fx.root() + "x/y")) << "a sibling sharing the prefix is outside";

    EXPECT_EQ(searchPaths(Folder::ApplicationSupport, UserDomain | LocalDomain),
              (QStringList{fx.home() + "/Library/Application Support",
                           fx.root() + "/Library/Application Support"}));
    EXPECT_EQ(folderPath(Folder::Preferences, UserDomain), fx.home() + "/Library/Preferences");
    EXPECT_EQ(folderPath(Folder::LaunchDaemons, UserDomain), QString()) << "no user LaunchDaemons";
    EXPECT_EQ(folderPath(Folder::Applications, LocalDomain), fx.root() + "/Applications");
    EXPECT_EQ(volumesFolder(), fx.root() + "/Volumes");
}

TEST(DomainFolders, DefaultRootIsSlash)
{
    const QByteArray old = qgetenv("VANTREL_ROOT");
    qunsetenv("VANTREL_ROOT");
    EXPECT_EQ(systemRoot(), "/");
    EXPECT_EQ(systemPath("/Library"), "/Library");
    EXPECT_EQ(unmapSystemPath("/Library"), "/Library");
    qputenv("VANTREL_ROOT", "/some/root///");
    EXPECT_EQ(systemRoot(), "/some/root");
    if (old.isNull())
        qunsetenv("VANTREL_ROOT");
    else
        qputenv("VANTREL_ROOT", old);
}

TEST(DomainFolders, TableListsEveryDomainRowInStableOrder)
{
    FixtureTree fx;
    const auto rows = allDomainFolders();
    ASSERT_FALSE(rows.isEmpty());
    for (const auto& r : rows)
        EXPECT_TRUE(r.path.startsWith(fx.root())) << r.path.toStdString();
    const auto again = allDomainFolders();
    ASSERT_EQ(rows.size(), again.size());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].path, again[i].path);
}

TEST(DomainFolders, UserContentFoldersAreTheSystemsNamesThatExistInLookupOrder)
{
    FixtureTree fx;
    EXPECT_EQ(userContentFolders(), QStringList()) << "none exists yet";
    fx.mkdir(fx.homePath("Pictures"));
    fx.mkdir(fx.homePath("Desktop"));
    fx.mkdir(fx.homePath("Videos")); // the desktop's name for movies: not one of them
    fx.writeFile(fx.homePath("Music"), "a file, not a folder");
    fx.mkdir(fx.base() + "/elsewhere/Documents");
    ASSERT_TRUE(makeSymlink(fx.base() + "/elsewhere/Documents", fx.homePath("Documents")));
    ASSERT_TRUE(makeSymlink(fx.base() + "/missing", fx.homePath("Downloads")));
    EXPECT_EQ(userContentFolders(),
              (QStringList{fx.homePath("Desktop"), fx.homePath("Documents"), fx.homePath("Pictures")}))
        << "a link to a folder counts, a dangling one does not";
}

TEST(DomainFolders, UserFoldersAreWhereTheDesktopsUserDirsPlaceThem)
{
    FixtureTree fx;
    const QString dokumente = fx.homePath("Dokumente");
    const struct
    {
        const char* what;
        QByteArray line; // the file's line for the Documents folder
        QString documents;
    } cases[] = {
        {"relative to the home, quoted", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", dokumente},
        {"unquoted, trailing separator", "XDG_DOCUMENTS_DIR=$HOME/Dokumente/", dokumente},
        {"absolute", "XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(dokumente) + "\"", dokumente},
        {"escaped characters", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"", fx.homePath("My \"Docs\"")},
        {"the home itself: no folder of its own", "XDG_DOCUMENTS_DIR=\"$HOME/\"", fx.homePath("Documents")},
        {"relative to something else", "XDG_DOCUMENTS_DIR=\"$XDG_DATA_HOME/docs\"", fx.homePath("Documents")},
        {"relative without $HOME", "XDG_DOCUMENTS_DIR=\"Dokumente\"", fx.homePath("Documents")},
        {"an unbalanced quote", "XDG_DOCUMENTS_DIR=\"$HOME/Dok\"umente\"", fx.homePath("Documents")},
        {"the root", "XDG_DOCUMENTS_DIR=\"/\"", fx.homePath("Documents")},
        {"commented out", "# XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", fx.homePath("Documents")},
        {"another key sharing the prefix", "XDG_DOCUMENTS_DIRX=\"$HOME/Dokumente\"",
         fx.homePath("Documents")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx.writeFile(fx.homePath(".config/user-dirs.dirs"),
                     "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n" + c.line +
                         "\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
        EXPECT_EQ(folderPath(Folder::Documents, UserDomain), c.documents);
        EXPECT_EQ(folderPath(Folder::Desktop, UserDomain), fx.homePath("Schreibtisch"));
        EXPECT_EQ(folderPath(Folder::Movies, UserDomain), fx.homePath("Videos"));
        EXPECT_EQ(folderPath(Folder::Music, UserDomain), fx.homePath("Music"))
            << "not named: the system's name";
    }

    // Every caller sees the same folders: the searches' own list among them.
    fx.writeFile(fx.homePath(".config/user-dirs.dirs"),
                 "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
    for (const char* folder : {"Dokumente", "Documents", "Videos", "Movies", "Music"})
        fx.mkdir(fx.homePath(folder));
    EXPECT_EQ(userContentFolders(), (QStringList{dokumente, fx.homePath("Videos"), fx.homePath("Music")}));

    // $XDG_CONFIG_HOME, when set, holds the file.
    ScopedEnvironment environment("XDG_CONFIG_HOME", QFile::encodeName(fx.base() + "/config"));
    EXPECT_EQ(folderPath(Folder::Documents, UserDomain), fx.homePath("Documents")) << "no file there";
    fx.writeFile(fx.base() + "/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
    EXPECT_EQ(folderPath(Folder::Documents, UserDomain), fx.homePath("Elsewhere"));

    // A file far larger than the desktop writes is not read at all.
    fx.writeFile(fx.base() + "/config/user-dirs.dirs",
                 "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n" + QByteArray(1 << 20, '#'));
    EXPECT_EQ(folderPath(Folder::Documents, UserDomain), fx.homePath("Documents"));
}
