/*
 * Checks the folders that xdgFolders reports against places below the fixture's home and root.
 * Each test builds its FixtureTree first, then sets one variable through ScopedEnvironment and
 * calls xdgFolders while that object is alive. The home folders and the shared lists are run as
 * tables, in which a pointer to member picks the field of the result that a row is about. Uid 0 is
 * asked beside an ordinary uid because the home variables count for one and not for the other,
 * while the shared lists agree.
 */
#include "platform/system/XdgFolders.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/ScopedEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace platform;

namespace {

// An ordinary uid, for which the home variables count; the tests set it against uid 0.
constexpr uid_t kUser = 1000;

} // namespace

TEST(XdgFolders, HomeVariablesCountOnlyWhenAbsolute)
{
    FixtureTree fx;
    const struct
    {
        const char* variable;
        QString XdgFolders::*member;
        const char* fallback; // below the home
    } variables[] = {
        {"XDG_CONFIG_HOME", &XdgFolders::configHome, ".config"},
        {"XDG_DATA_HOME", &XdgFolders::dataHome, ".local/share"},
        {"XDG_CACHE_HOME", &XdgFolders::cacheHome, ".cache"},
        {"XDG_STATE_HOME", &XdgFolders::stateHome, ".local/state"},
    };
    const struct
    {
        const char* what;
        std::optional<QByteArray> value;
        bool taken; // the value itself, else the default
    } values[] = {
        {"unset", std::nullopt, false},
        {"empty", QByteArray(), false},
        {"relative", "rel", false},
        {"relative with a dot", "./x", false},
        {"absolute", "/elsewhere/folder", true},
        {"absolute, not clean", "/elsewhere//folder/", true},
    };
    for (const auto& variable : variables) {
        for (const auto& value : values) {
            SCOPED_TRACE(std::string(variable.variable) + ": " + value.what);
            ScopedEnvironment environment(variable.variable, value.value);
            // Both accepted rows expect the same text, so "/elsewhere//folder/" has to come back
            // without its doubled and trailing slashes. The path is not moved below the fixture's
            // root, unlike the entries of the shared lists.
            const QString expected =
                value.taken ? QStringLiteral("/elsewhere/folder") : fx.homePath(variable.fallback);
            EXPECT_EQ(xdgFolders(kUser).*variable.member, expected);
            EXPECT_EQ(xdgFolders(0).*variable.member, fx.homePath(variable.fallback))
                << "root works on a home, not on whoever started it";
        }
    }
    EXPECT_EQ(xdgFolders(kUser).binHome, fx.homePath(".local/bin"));
}

TEST(XdgFolders, SharedListsKeepAbsoluteEntriesMappedThroughTheRoot)
{
    FixtureTree fx;
    const struct
    {
        const char* what;
        const char* variable;
        std::optional<QByteArray> value;
        QStringList XdgFolders::*member;
        // Compared as a list, so the order of the variable's entries has to survive.
        // "/a::relative:/b/" splits into "/a", "", "relative" and "/b/", of which the first and
        // last stay; "relative:also" leaves nothing, and the defaults come back.
        QStringList expected;
    } cases[] = {
        {"data: unset",
         "XDG_DATA_DIRS",
         std::nullopt,
         &XdgFolders::dataDirs,
         {fx.path("/usr/local/share"), fx.path("/usr/share")}},
        {"data: empty",
         "XDG_DATA_DIRS",
         QByteArray(),
         &XdgFolders::dataDirs,
         {fx.path("/usr/local/share"), fx.path("/usr/share")}},
        {"data: empty and relative entries dropped",
         "XDG_DATA_DIRS",
         "/a::relative:/b/",
         &XdgFolders::dataDirs,
         {fx.path("/a"), fx.path("/b")}},
        {"data: relative only",
         "XDG_DATA_DIRS",
         "relative:also",
         &XdgFolders::dataDirs,
         {fx.path("/usr/local/share"), fx.path("/usr/share")}},
        {"data: below the home, not mapped",
         "XDG_DATA_DIRS",
         QFile::encodeName(fx.homePath("shared")) + ":/a",
         &XdgFolders::dataDirs,
         {fx.homePath("shared"), fx.path("/a")}},
        {"config: unset", "XDG_CONFIG_DIRS", std::nullopt, &XdgFolders::configDirs, {fx.path("/etc/xdg")}},
        {"config: relative", "XDG_CONFIG_DIRS", "rel", &XdgFolders::configDirs, {fx.path("/etc/xdg")}},
        {"config: set",
         "XDG_CONFIG_DIRS",
         "/etc/xdg/desk:/etc/xdg",
         &XdgFolders::configDirs,
         {fx.path("/etc/xdg/desk"), fx.path("/etc/xdg")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment environment(c.variable, c.value);
        EXPECT_EQ(xdgFolders(kUser).*c.member, c.expected);
        EXPECT_EQ(xdgFolders(0).*c.member, c.expected) << "the shared folders are the same for root";
    }
}

TEST(XdgFolders, RootProcessUsesTheDefaultsOfItsHome)
{
    FixtureTree fx;
    ScopedEnvironment environment("XDG_CONFIG_HOME", "/somewhere/else");
    EXPECT_EQ(xdgFolders(0).configHome, fx.homePath(".config"));
    // Without an argument the uid is the process's own, so the expected folder depends on who runs
    // the tests.
    if (::getuid() == 0)
        EXPECT_EQ(xdgFolders().configHome, fx.homePath(".config")) << "this process is root";
    else
        EXPECT_EQ(xdgFolders().configHome, "/somewhere/else");
}
