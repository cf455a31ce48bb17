#include "core/model/VTRLContainer.h"
#include "core/model/VTRLDuplicate.h"
#include "core/model/VTRLLanguage.h"
#include "core/model/VTRLModelArchiving.h"
#include "core/model/VTRLModelObservation.h"
#include "core/model/VTRLRelatedFile.h"
#include "core/model/VTRLRelic.h"

#include <gtest/gtest.h>

// Stands in for the duplicates search's group, which only needs to be pointed at.
class VTRLDuplicatesGroup
{};

namespace {

template <class T> std::shared_ptr<T> make(const QString& path, std::optional<quint64> size = std::nullopt)
{
    auto object = std::make_shared<T>();
    object->setURL(QUrl::fromLocalFile(path));
    object->setFilesize(size);
    return object;
}

std::shared_ptr<VTRLContainerContent> part(qint64 type, const QString& folder)
{
    auto p = std::make_shared<VTRLContainerContent>();
    p->setType(type);
    p->setDirectoryURL(QUrl::fromLocalFile(folder));
    return p;
}

std::shared_ptr<VTRLLanguage> language(const QString& code, const QString& name)
{
    auto l = std::make_shared<VTRLLanguage>();
    l->setCode(code);
    l->setDisplayName(name);
    return l;
}

} // namespace

TEST(VTRLRelatedFile, ChildrenLoseTheirParentWhenItGoesAway)
{
    auto parent = make<VTRLRelatedFile>("/Users/x/Library/Application Support/Foo");
    auto a = make<VTRLRelatedFile>("/Users/x/Library/Application Support/Foo/a");
    auto b = make<VTRLRelatedFile>("/Users/x/Library/Application Support/Foo/b");
    for (const auto& child : {a, b}) {
        child->setParent(parent);
        parent->children().append(child);
    }
    EXPECT_EQ(a->parent(), parent);
    parent.reset();
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(a->value("parent"), QVariant());
}

TEST(VTRLRelatedFile, CopyCarriesItsFieldsAndCopiesOfItsChildren)
{
    auto node = make<VTRLRelatedFile>("/Users/x/Library/Foo", 10);
    node->setSource(1 | 8);
    node->setType(16);
    node->setDisplay(3);
    node->setRating(0.5);
    node->setIsContainerFile(true);
    node->setHideChildren(true);
    auto child = make<VTRLRelatedFile>("/Users/x/Library/Foo/bar");
    child->setParent(node);
    child->setDisplay(1);
    node->children().append(child);

    auto copy = VTRLCopyOf(*node);
    EXPECT_EQ(copy->source(), 9);
    EXPECT_EQ(copy->type(), 16);
    EXPECT_EQ(copy->display(), QVariant(3));
    EXPECT_EQ(copy->rating(), std::optional<double>(0.5));
    EXPECT_TRUE(copy->isContainerFile());
    EXPECT_TRUE(copy->hideChildren());
    ASSERT_EQ(copy->children().size(), 1);
    const auto childCopy = copy->children().first();
    EXPECT_NE(childCopy, child);
    EXPECT_TRUE(childCopy->isEqual(child));
    EXPECT_EQ(childCopy->display(), QVariant(1));
    EXPECT_EQ(childCopy->parent(), copy) << "copied children point back to the copy";
    EXPECT_EQ(child->parent(), node);
}

TEST(VTRLContainer, ReplacingContentsMovesTheBackReferencesAndIsAnnouncedOnce)
{
    auto container = make<VTRLContainer>("/Users/x/Library/Containers/com.example.foo");
    int notices = 0;
    VTRLModelObservation observation(container, "containerContents", [&](const QString&) { ++notices; });
    auto documents = part(VTRLContainerContent::Documents, "/c/Documents");
    auto caches = part(VTRLContainerContent::Caches, "/c/Caches");
    auto prefs = part(VTRLContainerContent::Preferences, "/c/Preferences");

    container->setContents({documents, caches});
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(documents->container(), container);
    container->setContents({caches, prefs});
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(documents->container(), nullptr) << "removed part";
    EXPECT_EQ(caches->container(), container);
    EXPECT_EQ(prefs->container(), container);
    // Handed its own contents, a container keeps them.
    container->setContents(container->contents());
    EXPECT_EQ(container->contents().size(), 2u);
    EXPECT_EQ(caches->container(), container);

    // A copy's parts are copies that point to the copy.
    container->setBundleIdentifier("com.example.foo");
    container->setApplication(QUrl::fromLocalFile("/Applications/Foo.app"));
    auto copy = VTRLCopyOf(*container);
    ASSERT_EQ(copy->contents().size(), 2u);
    for (const auto& p : copy->contents()) {
        EXPECT_NE(p, caches);
        EXPECT_NE(p, prefs);
        EXPECT_EQ(p->container(), copy);
    }
    EXPECT_EQ(caches->container(), container);
    EXPECT_EQ(copy->application(), container->application());

    // Contents outliving their container lose it.
    container.reset();
    EXPECT_EQ(caches->container(), nullptr);
}

TEST(VTRLContainerContent, SizeIsTheSumOfTheRootPathsUntilSet)
{
    auto p = part(VTRLContainerContent::Caches, "/c/Caches");
    EXPECT_FALSE(p->filesize().has_value());
    p->setRootPaths({make<VTRLPath>("/c/Caches/a", 10), make<VTRLPath>("/c/Caches/b", 20),
                     make<VTRLPath>("/c/Caches/unknown")});
    EXPECT_EQ(p->filesize(), std::optional<quint64>(30));
    p->setRootPaths({});
    EXPECT_EQ(p->filesize(), std::optional<quint64>(0));

    auto other = part(VTRLContainerContent::Other, "/c");
    other->setRootPaths({});
    other->setFilesize(500);
    auto copy = VTRLCopyOf(*other);
    EXPECT_EQ(copy->filesize(), std::optional<quint64>(500)) << "an explicitly set size is kept";
    EXPECT_EQ(copy->type(), VTRLContainerContent::Other);
    EXPECT_FALSE(copy->isEqual(other)) << "parts are equal only to themselves";
}

TEST(VTRLContainer, DecodedContainerHasNoApplicationAndOwnsItsParts)
{
    auto container = make<VTRLContainer>("/Users/x/Library/Containers/com.example.foo");
    container->setBundleIdentifier("com.example.foo");
    container->setName("Foo");
    container->setApplication(QUrl::fromLocalFile("/Applications/Foo.app"));
    auto documents = part(VTRLContainerContent::Documents, "/c/Documents");
    documents->setRootPaths({make<VTRLPath>("/c/Documents/a", 7)});
    container->setContents({documents});

    auto back =
        VTRLModelArchiving::unarchivedRoot<VTRLContainer>(VTRLModelArchiving::archivedData(container));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bundleIdentifier(), "com.example.foo");
    EXPECT_EQ(back->name(), "Foo");
    EXPECT_TRUE(back->application().isEmpty());
    ASSERT_EQ(back->contents().size(), 1u);
    const auto backPart = *back->contents().begin();
    EXPECT_EQ(backPart->container(), back);
    EXPECT_EQ(backPart->type(), VTRLContainerContent::Documents);
    EXPECT_EQ(backPart->filesize(), std::optional<quint64>(7));
    EXPECT_EQ(backPart->rootPaths().size(), 1u);
}

TEST(VTRLLanguage, EqualityIsByCode)
{
    auto german = language("de", "German");
    auto deutsch = language("de", "Deutsch");
    EXPECT_TRUE(german->isEqual(deutsch));
    EXPECT_TRUE(deutsch->isEqual(german));
    EXPECT_EQ(german->hash(), deutsch->hash());
    EXPECT_FALSE(german->isEqual(language("fr", "German")));
    EXPECT_FALSE(language(QString(), "x")->isEqual(language(QString(), "x"))) << "no code equals nothing";

    // A path is not a language, even one named like the code.
    auto path = std::make_shared<VTRLPath>();
    path->setURL(QUrl("de"));
    EXPECT_FALSE(german->isEqual(path));

    VTRLObjectSet<VTRLLanguage> set{german};
    EXPECT_TRUE(set.contains(deutsch));
}

TEST(VTRLLanguage, PacksAreAnnouncedAndSelectionIsNotArchived)
{
    auto german = language("de", "Deutsch");
    QStringList keys;
    VTRLModelObservation observation(german, {}, [&](const QString& key) { keys.append(key); });
    auto pack = make<VTRLPath>("/Applications/Foo.app/Contents/Resources/de.lproj", 100);
    german->setPacks({pack});
    EXPECT_EQ(keys, (QStringList{"packs", "languagePacks"}));
    german->setPacks(german->packs());
    EXPECT_EQ(german->packs().size(), 1u) << "handed its own packs, a language keeps them";
    german->setFilesize(100);
    german->setSelected(true);

    auto copy = VTRLCopyOf(*german);
    EXPECT_EQ(copy->selected(), std::optional<bool>(true));
    EXPECT_EQ(copy->packs().size(), 1u);
    EXPECT_EQ(copy->displayName(), "Deutsch");

    auto back = VTRLModelArchiving::unarchivedRoot<VTRLLanguage>(VTRLModelArchiving::archivedData(german));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->code(), "de");
    EXPECT_EQ(back->displayName(), "Deutsch");
    EXPECT_EQ(back->filesize(), std::optional<quint64>(100));
    EXPECT_FALSE(back->selected().has_value());
    ASSERT_EQ(back->packs().size(), 1u);
    EXPECT_TRUE((*back->packs().begin())->isEqual(pack));
}

TEST(VTRLRelic, CopyCarriesThePathAndItsApplications)
{
    auto relic = make<VTRLRelic>("/Users/x/Library/Preferences/com.example.old.plist", 50);
    auto app = std::make_shared<VTRLApplicationBundle>();
    app->setIdentifier("com.example.old");
    app->setIsRelic(true);
    relic->setApplications({app});
    relic->setIsPossibleRelic(true);
    relic->customAttributes().insert("linkURL", QUrl::fromLocalFile("/x"));

    auto copy = VTRLCopyOf(*relic);
    EXPECT_TRUE(copy->isEqual(relic));
    EXPECT_EQ(copy->filesize(), std::optional<quint64>(50));
    EXPECT_TRUE(copy->isPossibleRelic());
    ASSERT_EQ(copy->applications().size(), 1u);
    EXPECT_EQ(*copy->applications().begin(), app);

    // Only the path's keys are archived.
    auto back = VTRLModelArchiving::unarchivedRoot<VTRLRelic>(VTRLModelArchiving::archivedData(relic));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(relic));
    EXPECT_TRUE(back->applications().empty());
    EXPECT_FALSE(back->isPossibleRelic());
}

TEST(VTRLDuplicate, GroupIsABackReference)
{
    auto group = std::make_shared<VTRLDuplicatesGroup>();
    auto duplicate = std::make_shared<VTRLDuplicate>(group);
    duplicate->setURL(QUrl::fromLocalFile("/Users/x/a.jpg"));
    EXPECT_EQ(duplicate->group(), group);
    EXPECT_EQ(VTRLCopyOf(*duplicate)->group(), nullptr) << "a copy has no group";
    group.reset();
    EXPECT_EQ(duplicate->group(), nullptr);
}
