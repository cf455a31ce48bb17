/*
 * Checks where UserDefaults looks for a value and what it writes, using real property lists in a
 * FixtureTree. The first test adds layers from the weakest up (registered default, global
 * preferences file, the domain's own file) and takes the strongest away again at the end. The
 * second shows how the domain's name decides where its file lies and whether setValue() may write
 * it.
 */
#include "platform/plist/UserDefaults.h"
#include "platform/plist/PropertyList.h"

#include "tests/support/FixtureTree.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace platform;

TEST(UserDefaults, StoresAtomicallyAndFallsBackToGlobalAndRegistered)
{
    FixtureTree fx;
    UserDefaults defaults("com.orbecksoftware.test");
    EXPECT_FALSE(defaults.value("A").isValid());
    defaults.registerDefaults({{"A", 3}});
    EXPECT_EQ(defaults.integerValue("A"), 3);
    // Written after 3 has already been read, so the lookup has to notice a file that newly
    // appears: its 2 hides the registered 3.
    fx.writeFile(fx.homePath("Library/Preferences/.GlobalPreferences.plist"),
                 PropertyList::toData(QVariantMap{{"A", 2}}, PropertyList::Format::Xml));
    EXPECT_EQ(defaults.integerValue("A"), 2);
    ASSERT_TRUE(defaults.setValue("A", 1));
    EXPECT_EQ(defaults.integerValue("A"), 1);
    // Read past UserDefaults, so the 1 is known to be on disk and not just in memory.
    EXPECT_EQ(PropertyList::readFile(fx.homePath(".config/vantrel/com.orbecksoftware.test.plist"))
                  .toMap()
                  .value("A")
                  .toInt(),
              1);

    // Another writer changes the file: the next read sees it.
    PropertyList::writeFile(defaults.filePath(), QVariantMap{{"A", 5}, {"B", "yes"}});
    EXPECT_EQ(defaults.integerValue("A"), 5);
    EXPECT_TRUE(defaults.boolValue("B"));
    ASSERT_TRUE(defaults.remove("A"));
    // With the 5 gone from the domain's own file, A falls back to the global 2, ahead of the
    // registered 3.
    EXPECT_EQ(defaults.integerValue("A"), 2);
}

// This program's settings lie in its own folder, made 0700 at the first write and never
// by a read; another program's are read where that program keeps them and never written.
TEST(UserDefaults, OwnDomainsLiveInTheConfigurationFolderOthersAreReadOnly)
{
    FixtureTree fx;
    const QString own = fx.homePath(".config/vantrel");
    UserDefaults ours("com.orbecksoftware.Vantrel");
    EXPECT_EQ(ours.filePath(), own + "/com.orbecksoftware.Vantrel.plist");
    EXPECT_FALSE(ours.value("A").isValid());
    EXPECT_FALSE(QFileInfo::exists(own)) << "a read makes nothing";
    ASSERT_TRUE(ours.setValue("A", 1));
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &status), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so the mode has to be
    // exactly 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_FALSE(QFileInfo::exists(fx.homePath("Library"))) << "nothing in the other system's folders";

    const QString theirs =
        fx.writeFile(fx.homePath("Library/Preferences/com.example.editor.plist"),
                     PropertyList::toData(QVariantMap{{"B", 2}}, PropertyList::Format::Xml));
    UserDefaults other("com.example.editor");
    EXPECT_EQ(other.filePath(), theirs);
    EXPECT_EQ(other.integerValue("B"), 2);
    EXPECT_FALSE(other.setValue("B", 3));
    EXPECT_EQ(PropertyList::readFile(theirs).toMap().value("B").toInt(), 2);
}
