/*
 * Checks how file URLs become localized path components and localized URLs, both in caches made
 * for one test and in the shared one. Lookups build a tree of nodes below a root component, and
 * several tests read that tree afterwards to see what a lookup left behind. Expected values use
 * the startup volume's name as the running system gives it. The shared cache and the log sink
 * outlive a single test, so a test that needs an empty shared cache destroys it first, and a sink
 * is unset before the list it fills goes away.
 */
#include "core/support/VTRLURLLocalizationCache.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemLog.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// Asks for the localized name of the root folder instead of fixing a name, so the expectations
// hold whatever the startup volume of the machine is called.
QString startupName()
{
    return VTRLLanguageAuxiliaries::localizedLastPathComponent(url("/"));
}

} // namespace

TEST(VTRLURLLocalizationCache, ComponentsBeginWithTheRootAndTheStartupVolume)
{
    FixtureTree fx;
    ASSERT_FALSE(startupName().isEmpty());
    VTRLURLLocalizationCache cache;
    EXPECT_EQ(cache.localizedPathComponents(url("/")), (QStringList{"/", startupName()}));
    EXPECT_EQ(cache.localizedPathComponents(url("/usr/lib/")),
              (QStringList{"/", startupName(), "usr", "lib"}));
    EXPECT_EQ(cache.localizedURL(url("/usr/lib")), url("/" + startupName() + "/usr/lib"));

    // Beneath the volumes folder an item is on another volume: no startup volume name.
    const QString onVolume = platform::volumesFolder() + "/Backup Disk/Documents";
    QStringList expected = StringAdditions::pathComponents(onVolume);
    EXPECT_EQ(cache.localizedPathComponents(url(onVolume)), expected);
    EXPECT_EQ(cache.localizedPathComponents(url(platform::volumesFolder())).value(1), startupName())
        << "the volumes folder itself is on the startup volume";
}

TEST(VTRLURLLocalizationCache, PathsWithClimbsArePlainAndUncached)
{
    VTRLURLLocalizationCache cache;
    EXPECT_EQ(cache.localizedPathComponents(QUrl::fromLocalFile("/a/../b")),
              (QStringList{"/", "a", "..", "b"}));
    EXPECT_EQ(cache.localizedPathComponents(QUrl::fromLocalFile("/a/b/..")),
              (QStringList{"/", "a", "b", ".."}));
    // The root node is made by the first lookup that is cached, so a null root after two lookups
    // shows that neither path with ".." left a node behind.
    EXPECT_EQ(cache.rootComponent(), nullptr) << "nothing was cached";
    EXPECT_EQ(cache.localizedPathComponents(QUrl("https://example.org/a")), QStringList{});
    EXPECT_EQ(cache.localizedURL(QUrl("https://example.org/a")), std::nullopt);
}

TEST(VTRLURLLocalizationCache, ConcurrentLookupsBelowANewFolderMakeOneNode)
{
    FixtureTree fx;
    VTRLURLLocalizationCache cache;
    const QString folder = fx.base() + "/shared";
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&cache, folder, i] {
            // Each thread repeats one item of its own, so the threads compete to create the parent
            // folders they have in common. The repeats after the first round ask for nodes that
            // should already exist.
            for (int round = 0; round < 50; ++round)
                cache.localizedPathComponents(QUrl::fromLocalFile(folder + "/item" + QString::number(i)));
        });
    for (auto& t : threads)
        t.join();

    // The nodes are read through plain pointers into the cache. That works here because all
    // threads have been joined and the cache outlives the walk.
    const VTRLLocalizedPathComponent* node = cache.rootComponent();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name(), "/");
    EXPECT_EQ(node->localizedName(), startupName());
    // The walk starts at the root node, so the leading "/" is skipped with mid(1). The startup
    // volume's name has no node of its own: it is the root's localized name, and the first real
    // folder hangs directly below the root. Exactly one child per level means no thread added a
    // second branch.
    for (const QString& name : StringAdditions::pathComponents(folder).mid(1)) {
        ASSERT_EQ(node->childs().size(), 1u) << qPrintable(name);
        const auto* child = node->childs().at(name).get();
        EXPECT_EQ(child->parent(), node);
        node = child;
    }
    EXPECT_EQ(node->childs().size(), size_t(kThreads));
}

TEST(VTRLURLLocalizationCache, TheSharedCacheCanBeDestroyed)
{
    const auto first = VTRLURLLocalizationCache::URLLocalizationCache();
    EXPECT_EQ(VTRLURLLocalizationCache::URLLocalizationCache(), first);
    first->localizedPathComponents(url("/usr"));

    VTRLURLLocalizationCache other;
    other.clean();
    EXPECT_EQ(VTRLURLLocalizationCache::URLLocalizationCache(), first)
        << "clean of another cache does nothing";

    // Cleaning the cache that is currently shared makes the next request hand out a new, empty
    // one. The old object lives on through the pointer held in first, tree included.
    first->clean();
    const auto second = VTRLURLLocalizationCache::URLLocalizationCache();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->rootComponent(), nullptr);
    EXPECT_NE(first->rootComponent(), nullptr) << "a holder keeps the old cache";

    VTRLURLLocalizationCache::destroyURLLocalizationCache();
    EXPECT_NE(VTRLURLLocalizationCache::URLLocalizationCache(), second);
}

TEST(VTRLURLLocalizationCache, LocalizedFileURLsGoThroughTheSharedCache)
{
    // Starting without a shared cache makes the root check below meaningful: a node found there
    // must come from this test's own lookup.
    VTRLURLLocalizationCache::destroyURLLocalizationCache();
    EXPECT_EQ(VTRLLanguageAuxiliaries::localizedFileURL(url("/usr/lib")),
              url("/" + startupName() + "/usr/lib"));
    EXPECT_NE(VTRLURLLocalizationCache::URLLocalizationCache()->rootComponent(), nullptr);

    QStringList log;
    platform::setSystemLogSink([&log](const QString& line) { log << line; });
    EXPECT_EQ(VTRLLanguageAuxiliaries::localizedFileURL(QUrl("https://example.org/a")), std::nullopt);
    // The sink refers to the local list, so it has to be removed before that list is destroyed.
    platform::setSystemLogSink({});
    EXPECT_EQ(log.size(), 2) << "the URL and the result, one line each";
}

TEST(VTRLURLLocalizationCache, AKeptLocalizedURLIsTheLocalizedURL)
{
    FixtureTree fx;
    auto cache = std::make_shared<VTRLURLLocalizationCache>();
    const QList<QUrl> urls{
        url("/usr/lib"),
        url("/usr/lib/"),
        url("/"),
        url(fx.base() + "/a b/100% c/Ünïcode"),
        url(platform::volumesFolder() + "/Backup Disk/Documents"),
        url(platform::volumesFolder()),
        url("/a/../b"),
        QUrl::fromLocalFile("relative/name"),
        QUrl("https://example.org/a"),
    };
    std::vector<VTRLCachedLocalizedURL> kept;
    for (const QUrl& given : urls) {
        SCOPED_TRACE(given.toString().toStdString());
        kept.push_back(cache->cachedLocalizedURL(given));
        // A missing localized URL counts as an empty QUrl here, so the same comparison serves file
        // URLs and the https one.
        EXPECT_EQ(kept.back().url(), cache->localizedURL(given).value_or(QUrl()));
    }
    // This relies on the https URL being the last entry of the list; an entry added after it would
    // break the check.
    EXPECT_TRUE(kept.back().isEmpty()) << "no localized URL for a URL that is not a file's";

    // What was kept outlives every other holder of the cache.
    const QUrl expected = cache->localizedURL(urls.at(3)).value_or(QUrl());
    // Drops the test's own pointer, so the kept object must still give its URL with no other
    // holder left. Index 3 is the path with a space, a percent sign and non-ASCII letters.
    cache.reset();
    EXPECT_EQ(kept.at(3).url(), expected);

    VTRLURLLocalizationCache unshared;
    EXPECT_EQ(unshared.cachedLocalizedURL(url("/usr/lib")).url(), url("/" + startupName() + "/usr/lib"))
        << "a cache not held by a shared pointer gives the URL itself";
}
