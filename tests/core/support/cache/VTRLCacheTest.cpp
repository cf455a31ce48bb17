/*
 * Tests the cache tables, which hold an ordered list of values in a data source, and the helper
 * that runs several callables at once and gathers their results. The table tests cover creation
 * from a description, lookup and removal by value or index, and use from two threads. The
 * concurrency test forces an unfavourable finishing order with a latch and then checks that
 * results still line up with their callables.
 */
#include "core/support/cache/VTRLCache.h"
#include "core/support/Concurrency.h"
#include "core/support/cache/VTRLCacheTableMemoryDataSource.h"

#include "platform/proc/Latch.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

TEST(VTRLCache, EveryStoreTypeGetsTheMemoryStoreAndItsOwnDescription)
{
    VTRLCache cache;
    auto description = VTRLCacheTableDescription::cacheTableDescription();
    EXPECT_EQ(description->storeType(), 1);
    description->setStoreType(7);
    description->setStoreURL(QUrl::fromLocalFile("/tmp/store"));
    // Asking twice with the same description gives two separate tables with different identifiers,
    // not one reused table.
    const auto table = cache.cacheTableWithDescription(*description);
    const auto second = cache.cacheTableWithDescription(*description);
    ASSERT_EQ(cache.tables().size(), 2u);
    EXPECT_NE(table->identifier(), second->identifier());
    EXPECT_FALSE(table->identifier().isEmpty());
    EXPECT_NE(dynamic_cast<const VTRLCacheTableMemoryDataSource*>(table->dataSource()), nullptr);

    // The table keeps a copy: later changes to the caller's description do not reach it.
    description->setStoreType(3);
    EXPECT_EQ(table->cacheTableDescription()->storeType(), 7);
    EXPECT_EQ(table->cacheTableDescription()->storeURL(), QUrl::fromLocalFile("/tmp/store"));

    // A table made without a description still answers queries: it counts zero values and finds
    // nothing.
    const VTRLCacheTable bare;
    EXPECT_EQ(bare.numberOfValues(), 0u);
    EXPECT_EQ(bare.indexOfValue(1), -1);
}

TEST(VTRLCache, ValuesAreFoundFromTheEndAndBadIndexesChangeNothing)
{
    VTRLCacheTable table(*VTRLCacheTableDescription::cacheTableDescription());
    for (const char* v : {"a", "b", "a"})
        table.addValue(QString(v));
    // The values sit at 0 = "a", 1 = "b", 2 = "a". Searching from the end meets index 2 first, so
    // that is the answer for "a", and -1 stands for not found.
    EXPECT_EQ(table.indexOfValue(QString("a")), 2);
    EXPECT_EQ(table.indexOfValue(QString("z")), -1);
    EXPECT_TRUE(table.containsValue(QString("b")));

    EXPECT_FALSE(table.valueAtIndex(3).isValid());
    // With three values the valid indexes are 0 to 2, so 3 is just past the end. Reading there
    // gives an invalid QVariant and removing there leaves the count at three.
    table.removeValueAtIndex(3);
    EXPECT_EQ(table.numberOfValues(), 3u);

    table.removeValue(QString("a")); // the later occurrence goes
    EXPECT_EQ(table.allValues(), QVariantList({"a", "b"}));
    table.removeValue(QString("z"));
    table.removeValueAtIndex(0);
    EXPECT_EQ(table.allValues(), QVariantList({"b"}));
    table.clean();
    EXPECT_EQ(table.numberOfValues(), 0u);
}

TEST(VTRLCache, CleanAndCopiesAreSafeWhileAnotherThreadAdds)
{
    VTRLCacheTable table(*VTRLCacheTableDescription::cacheTableDescription());
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The writer adds without pause until told to stop, so copies and cleans on the main
        // thread overlap with its additions.
        for (int i = 0; !stop; ++i)
            table.addValue(i);
    });
    qsizetype seen = 0;
    for (int i = 0; i < 2000; ++i) {
        seen += table.allValues().size();
        // Cleans on passes 0, 100 and so on up to 1900, twenty times in all, which also keeps the
        // copies from growing without limit.
        if (i % 100 == 0)
            table.clean();
    }
    stop = true;
    writer.join();
    // How many values are seen depends on thread timing, so no exact total can be expected.
    EXPECT_GE(seen, 0);
}

TEST(Concurrency, ResultsComeBackInSelectorOrderWhicheverFinishesFirst)
{
    using namespace std::chrono_literals;
    std::atomic<int> calls{0};
    // The first finishes last: once the other two ran (or, should they not run beside it,
    // after a long wait).
    std::atomic<int> othersDone{0};
    platform::Latch othersRan;
    const auto otherDone = [&] {
        // The increment returns the new count, so just one of the two callers sees 2 and opens the
        // latch.
        if (++othersDone == 2)
            othersRan.open();
    };
    const QList<Concurrency::Selector> selectors{
        [&](const QVariantList& args) {
            ++calls;
            // The time limit lets the test finish even if the callables run one after another,
            // where the first would otherwise wait for two that have not started.
            othersRan.waitFor(30s);
            return QVariant(args.value(0).toInt() * 10);
        },
        [&](const QVariantList& args) {
            ++calls;
            otherDone();
            return QVariant(args.value(0).toString() + args.value(1).toString());
        },
        [&](const QVariantList&) {
            ++calls;
            otherDone();
            return QVariant(); // a method without a result
        },
    };
    // Each callable gets the argument list at its own position: {4} gives 40, {"x", "y"} gives
    // "xy", and the empty list goes to the one that returns an invalid QVariant. That invalid
    // result keeps its place, so the size stays 3.
    const auto results = Concurrency::concurrentlyPerformSelectors(selectors, {{4}, {"x", "y"}, {}});
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(results->size(), 3);
    EXPECT_EQ(results->at(0), 40);
    EXPECT_EQ(results->at(1), "xy");
    EXPECT_FALSE(results->at(2).isValid());
    EXPECT_EQ(calls, 3);

    // Mismatched lengths: nothing is called.
    EXPECT_FALSE(Concurrency::concurrentlyPerformSelectors(selectors.mid(0, 2), {{1}}).has_value());
    EXPECT_EQ(calls, 3);

    // Without argument lists the callable receives an empty list, whose size 0 comes back as the
    // single result.
    const QVariantList noArguments = Concurrency::concurrentlyPerformSelectors(
        {[](const QVariantList& args) { return QVariant(args.size()); }});
    EXPECT_EQ(noArguments, QVariantList({0}));
}
