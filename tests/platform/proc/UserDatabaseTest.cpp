/*
 * Looks up users and groups by id and by name, checks that both directions agree on root, and
 * expects an empty answer where no entry exists.
 */
#include "platform/proc/UserDatabase.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(UserDatabase, AnswersKnownEntriesAndNothingForUnknownOnes)
{
    // Every system has root as uid 0 in group 0; nobody has these ids or names.
    const auto root = UserDatabase::userWithID(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "root");
    EXPECT_EQ(root->gid, 0u);
    EXPECT_FALSE(root->home.isEmpty());
    const auto byName = UserDatabase::userNamed("root");
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->uid, 0u);
    EXPECT_EQ(byName->home, root->home);
    EXPECT_EQ(UserDatabase::groupIDNamed("root"), std::optional<gid_t>(0));
    EXPECT_EQ(UserDatabase::groupNameOfID(0), std::optional<QByteArray>("root"));

    // The id fits an unsigned 32-bit `uid_t` and lies below its highest value, which stands for
    // "no id" in calls such as `chown`.
    EXPECT_FALSE(UserDatabase::userWithID(4000000123u));
    EXPECT_FALSE(UserDatabase::groupNameOfID(4000000123u));
    // A newline separates entries in the passwd and group files, so a name holding one can match
    // no entry.
    for (const char* name : {"", "no-such-user-here", "a\nb"}) {
        EXPECT_FALSE(UserDatabase::userNamed(name)) << name;
        EXPECT_FALSE(UserDatabase::groupIDNamed(name)) << name;
    }
}
