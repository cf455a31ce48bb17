#include "platform/plist/UserDefaults.h"
#include "platform/plist/PropertyList.h"

#include "FixtureTree.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(UserDefaults, StoresAtomicallyAndFallsBackToGlobalAndRegistered)
{
    FixtureTree fx;
    UserDefaults defaults("com.example.test");
    EXPECT_FALSE(defaults.value("A").isValid());
    defaults.registerDefaults({{"A", 3}});
    EXPECT_EQ(defaults.integerValue("A"), 3);
    fx.writeFile(fx.homePath("Library/Preferences/.GlobalPreferences.plist"),
                 PropertyList::toData(QVariantMap{{"A", 2}}, PropertyList::Format::Xml));
    EXPECT_EQ(defaults.integerValue("A"), 2);
    ASSERT_TRUE(defaults.setValue("A", 1));
    EXPECT_EQ(defaults.integerValue("A"), 1);
    EXPECT_EQ(PropertyList::readFile(fx.homePath("Library/Preferences/com.example.test.plist"))
                  .toMap()
                  .value("A")
                  .toInt(),
              1);

    // Another writer changes the file: the next read sees it.
    PropertyList::writeFile(defaults.filePath(), QVariantMap{{"A", 5}, {"B", "yes"}});
    EXPECT_EQ(defaults.integerValue("A"), 5);
    EXPECT_TRUE(defaults.boolValue("B"));
    ASSERT_TRUE(defaults.remove("A"));
    EXPECT_EQ(defaults.integerValue("A"), 2);
}
