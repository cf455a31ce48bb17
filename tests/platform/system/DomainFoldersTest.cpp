#include "platform/system/DomainFolders.h"

#include "FileSystemFixtures.h"
#include "FixtureTree.h"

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
