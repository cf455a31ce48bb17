/*
 * Checks how application bundles and kernel extensions compare, announce changes, copy themselves
 * and come back from an archive. Two helpers build objects from a plain path; the tests set
 * properties through the ordinary setters and then look at the result of a comparison, a notice
 * count, a copy or an archive round trip. Each test makes its own objects, so none depends on
 * another having run.
 */
#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLKernelExtension.h"
#include "core/model/VTRLModelArchiving.h"
#include "core/model/VTRLModelObservation.h"
#include "core/model/VTRLRelatedApplication.h"

#include <gtest/gtest.h>

namespace {

// Sets the URL and leaves every other property at its default, so a test states whatever else it
// relies on. T must be default constructible and take a QUrl in setURL.
template <class T> std::shared_ptr<T> make(const QString& path)
{
    auto object = std::make_shared<T>();
    object->setURL(QUrl::fromLocalFile(path));
    return object;
}

std::shared_ptr<VTRLApplicationBundle> application(const QString& path, const QString& identifier, bool relic)
{
    auto app = make<VTRLApplicationBundle>(path);
    app->setIdentifier(identifier);
    app->setIsRelic(relic);
    return app;
}

} // namespace

// Equality here is not symmetric: the object on the left picks the rule. A relic compares
// identifiers, a non-relic compares URLs. Since the hash follows the URL either way, two equal
// objects can have different hashes, and a hash lookup cannot be relied on to find a relic's
// equal.
TEST(VTRLApplicationBundle, RelicsAreEqualByIdentifierButHashByUrl)
{
    auto relic = application("/Applications/Old.app", "com.example.old", true);
    auto elsewhere = application("/Users/x/Applications/Old.app", "com.example.old", false);
    auto other = application("/Applications/Other.app", "com.example.other", true);

    EXPECT_TRUE(relic->isEqual(elsewhere));
    EXPECT_FALSE(elsewhere->isEqual(relic)) << "not a relic: the URL decides";
    EXPECT_FALSE(relic->isEqual(other));
    EXPECT_NE(relic->hash(), elsewhere->hash());

    // Two missing identifiers do not count as a match, otherwise all relics without one would be
    // equal to each other.
    auto noIdentifier = application("/Applications/A.app", QString(), true);
    EXPECT_FALSE(noIdentifier->isEqual(application("/Applications/B.app", QString(), false)));

    // Not of the relic's class: the path rule, by URL.
    auto plainBundle = make<VTRLBundle>("/Applications/Old.app");
    plainBundle->setIdentifier("com.example.old");
    EXPECT_FALSE(relic->isEqual(plainBundle));
    // Same pair, other way round: the plain bundle on the left compares URLs, and both have the
    // path /Applications/Old.app.
    EXPECT_TRUE(plainBundle->isEqual(relic));
}

TEST(VTRLApplicationBundle, RelatedFilesAreAnnouncedOnlyWhenTheyChange)
{
    auto app = application("/Applications/Foo.app", "com.example.foo", false);
    int notices = 0;
    // The callback holds a reference to the counter, so the counter is declared first and outlives
    // the observation. The counts are read straight after each setter, which requires notices to
    // arrive before the setter returns.
    VTRLModelObservation observation(app, "relatedFiles", [&](const QString&) { ++notices; });
    auto prefs = make<VTRLRelatedFile>("/Users/x/Library/Preferences/com.example.foo.plist");
    auto caches = make<VTRLRelatedFile>("/Users/x/Library/Caches/com.example.foo");

    EXPECT_FALSE(app->relatedFiles().has_value());
    app->setRelatedFiles(std::nullopt);
    EXPECT_EQ(notices, 0) << "nil over nil";

    app->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{prefs, caches});
    EXPECT_EQ(notices, 1);
    // Other objects with the same URLs: the same members.
    app->setRelatedFiles(
        VTRLApplicationBundle::RelatedFiles{make<VTRLRelatedFile>(caches->url().toLocalFile()),
                                            make<VTRLRelatedFile>(prefs->url().toLocalFile())});
    // The two files were also passed in reverse order, so neither order nor object identity counts
    // as a change.
    EXPECT_EQ(notices, 1);
    app->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{prefs});
    EXPECT_EQ(notices, 2);
    // The type is spelled out to pass a set with no members; nullopt, used below, means the files
    // are not known. Moving between these two states is a change as well.
    app->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{});
    EXPECT_EQ(notices, 3) << "known to be empty differs from one file";
    app->setRelatedFiles(std::nullopt);
    EXPECT_EQ(notices, 4);
    EXPECT_FALSE(app->relatedFiles().has_value());

    // A copy holds a set of its own.
    app->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{prefs});
    auto copy = VTRLCopyOf(*app);
    ASSERT_TRUE(copy->relatedFiles().has_value());
    EXPECT_EQ(copy->relatedFiles()->size(), 1u);
    app->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{prefs, caches});
    EXPECT_EQ(copy->relatedFiles()->size(), 1u);
}

TEST(VTRLApplicationBundle, MainExecutableIsNamedLikeTheBundle)
{
    // The dot inside the name matters: only the final .app is dropped, giving Foo.Bar. Cutting at
    // the first dot would give Foo and match nothing.
    auto app = application("/Applications/Foo.Bar.app", "com.example.foo", false);
    EXPECT_EQ(app->mainExecutable(), nullptr) << "no executables";
    auto tool = make<VTRLExecutableFile>("/Applications/Foo.Bar.app/Contents/MacOS/Tool");
    auto main = make<VTRLExecutableFile>("/Applications/Foo.Bar.app/Contents/MacOS/Foo.Bar");
    app->setExecutableFiles({main, tool});
    EXPECT_EQ(app->mainExecutable(), main);
    app->setExecutableFiles({tool});
    EXPECT_EQ(app->mainExecutable(), nullptr);

    // The last match wins.
    auto again = make<VTRLExecutableFile>("/Applications/Foo.Bar.app/Contents/MacOS/Foo.Bar");
    // Both matches have the same path, so only the pointer comparison shows which one was
    // returned.
    app->setExecutableFiles({main, tool, again});
    EXPECT_EQ(app->mainExecutable(), again);
}

TEST(VTRLApplicationBundle, DecodedRecordsDropWhatIsNotArchived)
{
    auto related = application("/Applications/Foo.app", "com.example.foo", true);
    auto app = std::make_shared<VTRLRelatedApplication>();
    app->setURL(QUrl::fromLocalFile("/Applications/Foo.app"));
    app->setIdentifier("com.example.foo");
    app->setIsRelic(true);
    app->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{make<VTRLRelatedFile>("/Users/x/Library/Foo")});
    app->setIconDownloadURL(QUrl("https://example.org/icon.png"));
    app->setDisplayNames({{"en", "Foo"}});
    // Source becomes 6 and the rating 0.75, both unlike the values expected after decoding, so a
    // field that was archived by mistake would show.
    app->setSource(2 | 4);
    app->setRating(0.75);
    auto exe = make<VTRLExecutableFile>("/Applications/Foo.app/Contents/MacOS/Foo");
    exe->setArchitectures({"x86_64", "arm64"});
    exe->setDeletableArchitectures({"x86_64"});
    exe->setMD5Hash("d41d8cd98f00b204e9800998ecf8427e");
    app->setExecutableFiles({exe});

    auto back =
        VTRLModelArchiving::unarchivedRoot<VTRLRelatedApplication>(VTRLModelArchiving::archivedData(app));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->identifier(), "com.example.foo");
    EXPECT_FALSE(back->isRelic());
    EXPECT_FALSE(back->relatedFiles().has_value());
    EXPECT_TRUE(back->iconDownloadURL().isEmpty());
    EXPECT_TRUE(back->displayNames().isEmpty());
    EXPECT_EQ(back->source(), 0);
    EXPECT_FALSE(back->rating().has_value());
    ASSERT_EQ(back->executableFiles().size(), 1);
    const auto backExe = back->executableFiles().first();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(backExe->architectures(), (QSet<QString>{"x86_64", "arm64"}));
    EXPECT_EQ(backExe->deletableArchitectures(), (QSet<QString>{"x86_64"}));
    EXPECT_EQ(backExe->md5Hash(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(back->mainExecutable(), backExe);
}

TEST(VTRLKernelExtension, CopySharesChildrenInASetOfItsOwn)
{
    auto parent = make<VTRLKernelExtension>("/System/Library/Extensions/A.kext");
    parent->setIndex(12);
    auto child = make<VTRLKernelExtension>("/System/Library/Extensions/B.kext");
    // The accessor hands out the set itself, so this insert changes the parent directly.
    parent->children().insert(child);

    auto copy = VTRLCopyOf(*parent);
    EXPECT_EQ(copy->index(), std::optional<qint64>(12));
    ASSERT_EQ(copy->children().size(), 1u);
    EXPECT_EQ(*copy->children().begin(), child) << "the same child object";
    copy->children().insert(make<VTRLKernelExtension>("/System/Library/Extensions/C.kext"));
    EXPECT_EQ(parent->children().size(), 1u);

    auto back =
        VTRLModelArchiving::unarchivedRoot<VTRLKernelExtension>(VTRLModelArchiving::archivedData(parent));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->index(), std::optional<qint64>(12));
    ASSERT_EQ(back->children().size(), 1u);
    // Decoding builds new objects, so the child is recognised by its URL here, not by its pointer
    // as in the copy.
    EXPECT_EQ((*back->children().begin())->url(), child->url());
}
