/*
 * Checks named attributes on files, and the alias files built from them, on the file system
 * beneath a FixtureTree. The attribute tests write, read, list and remove values and show the
 * difference between a link and its target. The alias tests go through createAlias(), or write the
 * item information and the target as two raw attributes, and then ask isAlias() and aliasTarget().
 * The tests skip themselves where user attributes are not supported.
 */
#include "platform/fs/ExtendedAttributes.h"
#include "platform/fs/Alias.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace platform;

namespace {

// A macro and not a function because GTEST_SKIP() returns from the function it stands in, which
// must be the test body.
#define SKIP_WITHOUT_ATTRIBUTES(path)                                                                        \
    do {                                                                                                     \
        if (!ExtendedAttributes::supported(path))                                                            \
            GTEST_SKIP() << "the file system of " << qPrintable(path) << " has no user extended attributes"; \
    } while (false)

} // namespace

TEST(ExtendedAttributes, SetGetListRemove)
{
    FixtureTree fx;
    const QString file = fx.writeFile(fx.base() + "/file", "contents");
    SKIP_WITHOUT_ATTRIBUTES(file);

    EXPECT_EQ(ExtendedAttributes::list(file), QStringList{});
    // The explicit length is needed because the value begins with a NUL. The literal has 14
    // characters, so 15 also takes in its terminating NUL, and the value has one at both ends.
    const QByteArray binary("\0\x01\xff with a NUL", 15);
    ASSERT_TRUE(ExtendedAttributes::set(file, "com.apple.ResourceFork", binary));
    ASSERT_TRUE(ExtendedAttributes::set(file, "com.apple.FinderInfo", QByteArray(32, 'i')));
    // An attribute with an empty value still exists: get() answers an empty array for it, and
    // std::nullopt once it is removed.
    ASSERT_TRUE(ExtendedAttributes::set(file, "empty", QByteArray()));
    EXPECT_EQ(ExtendedAttributes::get(file, "com.apple.ResourceFork"), binary);
    EXPECT_EQ(ExtendedAttributes::get(file, "empty"), QByteArray());
    EXPECT_EQ(ExtendedAttributes::list(file),
              (QStringList{"com.apple.FinderInfo", "com.apple.ResourceFork", "empty"}))
        << "sorted, without the kernel's namespace";

    ASSERT_TRUE(ExtendedAttributes::set(file, "empty", "replaced"));
    EXPECT_EQ(ExtendedAttributes::get(file, "empty"), "replaced");

    EXPECT_TRUE(ExtendedAttributes::remove(file, "empty"));
    EXPECT_TRUE(ExtendedAttributes::remove(file, "empty")) << "removing what is gone succeeds";
    EXPECT_EQ(ExtendedAttributes::get(file, "empty"), std::nullopt);
    EXPECT_EQ(ExtendedAttributes::list(file)->size(), 2);

    const QString missing = fx.base() + "/missing";
    // A missing file gives no list at all, while an existing file without attributes gives an
    // empty one.
    EXPECT_EQ(ExtendedAttributes::list(missing), std::nullopt);
    EXPECT_EQ(ExtendedAttributes::get(missing, "x"), std::nullopt);
    EXPECT_FALSE(ExtendedAttributes::set(missing, "x", "y"));
}

TEST(ExtendedAttributes, LinksAreFollowedOnlyWhenAsked)
{
    FixtureTree fx;
    const QString target = fx.writeFile(fx.base() + "/target", "");
    const QString link = fx.base() + "/link";
    ASSERT_TRUE(makeSymlink(target, link));
    SKIP_WITHOUT_ATTRIBUTES(target);

    // Without the last argument the call addresses the link itself; true sends it on to the
    // target.
    EXPECT_FALSE(ExtendedAttributes::set(link, "tag", "on the link")) << "links carry no user attributes";
    ASSERT_TRUE(ExtendedAttributes::set(link, "tag", "through the link", true));
    EXPECT_EQ(ExtendedAttributes::get(target, "tag"), "through the link");
    EXPECT_EQ(ExtendedAttributes::get(link, "tag"), std::nullopt);
    EXPECT_EQ(ExtendedAttributes::get(link, "tag", true), "through the link");
    EXPECT_EQ(ExtendedAttributes::list(link), QStringList{});
    EXPECT_EQ(ExtendedAttributes::list(link, true), QStringList{"tag"});
    EXPECT_TRUE(ExtendedAttributes::remove(link, "tag", true));
    EXPECT_EQ(ExtendedAttributes::list(target), QStringList{});
}

TEST(Alias, CreateReadAndRecognise)
{
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.base() + "/aliases");
    SKIP_WITHOUT_ATTRIBUTES(folder);
    const QString target = fx.writeFile(folder + "/Target Document", "x");
    const QString alias = folder + "/Target Document alias";

    ASSERT_EQ(Alias::createAlias(alias, target), 0);
    EXPECT_TRUE(Alias::isAlias(alias));
    EXPECT_EQ(Alias::aliasTarget(alias), target);
    const QByteArray info = *ExtendedAttributes::get(alias, Alias::kFinderInfoAttribute);
    EXPECT_EQ(info.size(), Alias::kFinderInfoSize);
    EXPECT_TRUE(info.startsWith("alis"));
    // The first four bytes hold the type, and byte 8 carries the alias flag in its top bit. The
    // cast is there because a signed char of that value would compare as -128 and not as 0x80.
    EXPECT_EQ(quint8(info.at(8)), 0x80);

    // Passes a different target, so that the next line can tell an untouched alias from an
    // overwritten one.
    EXPECT_EQ(Alias::createAlias(alias, folder), EEXIST) << "an existing item is never replaced";
    EXPECT_EQ(Alias::aliasTarget(alias), target);

    // The relative target below is resolved against this directory. No folder named sub is
    // created, so the .. has to be taken out of the path as text.
    QDir::setCurrent(folder);
    ASSERT_EQ(Alias::createAlias(folder + "/relative alias", "sub/../Target Document"), 0);
    EXPECT_EQ(Alias::aliasTarget(folder + "/relative alias"), target)
        << "targets are stored absolute and clean";

    EXPECT_FALSE(Alias::isAlias(target));
    EXPECT_EQ(Alias::aliasTarget(target), std::nullopt);
    EXPECT_FALSE(Alias::isAlias(folder + "/missing"));
}

TEST(Alias, ItemInformationFromElsewhere)
{
    // Aliases copied or unpacked from archives carry the type, the flag, or both.
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.base() + "/foreign");
    SKIP_WITHOUT_ATTRIBUTES(folder);
    // Full item information is 32 bytes: 4 of type plus 28 zeros, or for the flag 4 + 4 + 1 + 23
    // with 0x80 at index 8. The four bytes alis alone are too few to make an alias. isAlias and
    // hasTarget differ where the information is right but the target is relative, not valid UTF-8
    // or absent.
    const struct
    {
        const char* name;
        QByteArray info;
        QByteArray target;
        bool isAlias;
        bool hasTarget;
    } cases[] = {
        {"type only", QByteArray("alis") + QByteArray(28, '\0'), "/a/b", true, true},
        {"flag only", QByteArray("fold") + QByteArray(4, '\0') + "\x80" + QByteArray(23, '\0'), "/a", true,
         true},
        {"plain info", QByteArray("TEXT") + QByteArray(28, '\0'), "/a", false, false},
        {"too short", "alis", "/a", false, false},
        {"relative target", QByteArray("alis") + QByteArray(28, '\0'), "a/b", true, false},
        {"broken target", QByteArray("alis") + QByteArray(28, '\0'), "/\xff\xfe", true, false},
        {"no target", QByteArray("alis") + QByteArray(28, '\0'), {}, true, false},
    };
    for (const auto& c : cases) {
        const QString path = fx.writeFile(folder + "/" + c.name, "");
        ASSERT_TRUE(ExtendedAttributes::set(path, Alias::kFinderInfoAttribute, c.info));
        // A null target means that the attribute is not written at all, as in the last case.
        if (!c.target.isNull()) {
            ASSERT_TRUE(ExtendedAttributes::set(path, Alias::kTargetAttribute, c.target));
        }
        EXPECT_EQ(Alias::isAlias(path), c.isAlias) << c.name;
        EXPECT_EQ(Alias::aliasTarget(path).has_value(), c.hasTarget) << c.name;
    }
    // A folder carrying the same information is no alias file.
    const QString dir = fx.mkdir(folder + "/a folder");
    ASSERT_TRUE(
        ExtendedAttributes::set(dir, Alias::kFinderInfoAttribute, QByteArray("alis") + QByteArray(28, '\0')));
    EXPECT_FALSE(Alias::isAlias(dir));
}
