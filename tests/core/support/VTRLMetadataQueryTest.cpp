#include "support/VTRLMetadataQuery.h"

#include "FixtureTree.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <future>
#include <thread>

namespace {

QStringList paths(const QVariantList& results)
{
    QStringList list;
    for (const QVariant& v : results)
        list.append(v.toString());
    return list;
}

QVariantList runOnThread(VTRLMetadataQuery& query)
{
    return std::async(std::launch::async, [&] { return query.executeSynchronous(); }).get();
}

} // namespace

TEST(VTRLMetadataQuery, ResultShapesFollowTheAttributesAskedFor)
{
    FixtureTree fx;
    const QString a = fx.writeFile(fx.homePath("Archives/A.VXA"), "abc");
    const QString b = fx.writeFile(fx.homePath("Archives/b.vxa"));
    fx.writeFile(fx.homePath("Archives/c.vxa.bak"));

    VTRLMetadataQuery onePath;
    onePath.setString("kMDItemFSName == '*.vxa'c");
    onePath.setAttributes({"kMDItemPath"});
    EXPECT_EQ(paths(onePath.executeSynchronous()), QStringList({a, b}));

    VTRLMetadataQuery two;
    two.setString("kMDItemFSName == '*.vxa'c");
    two.setAttributes({"kMDItemPath", "kMDItemFSName"});
    const QVariantList pairs = two.executeSynchronous();
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0].toMap(), QVariantMap({{"kMDItemPath", a}, {"kMDItemFSName", "A.VXA"}}));

    // One attribute an item lacks: the null object in its place.
    VTRLMetadataQuery missing;
    missing.setString("kMDItemFSName == '*.vxa'c");
    missing.setAttributes({"kMDItemCFBundleIdentifier"});
    const QVariantList nulls = missing.executeSynchronous();
    ASSERT_EQ(nulls.size(), 2);
    EXPECT_TRUE(nulls[0].isValid());
    EXPECT_TRUE(nulls[0].isNull());

    // No attributes: everything the item has.
    VTRLMetadataQuery all;
    all.setString("kMDItemFSName == 'A.VXA'");
    const QVariantList everything = all.executeSynchronous();
    ASSERT_EQ(everything.size(), 1);
    const QVariantMap values = everything[0].toMap();
    EXPECT_EQ(values.value("kMDItemPath"), a);
    EXPECT_EQ(values.value("kMDItemFSSize").toLongLong(), 3);
    EXPECT_TRUE(values.contains("kMDItemContentTypeTree"));
    EXPECT_FALSE(values.contains("kMDItemCFBundleIdentifier"));
}

// Results are handed over as their items are found, not gathered first: a handler can
// end the run, and what it does meanwhile is seen by the rest of the walk.
TEST(VTRLMetadataQuery, ResultsAreHandedOverAsTheyAreFound)
{
    FixtureTree fx;
    QStringList expected;
    for (const char* name : {"a/1.txt", "a/2.txt", "b/3.txt", "b/4.txt", "c/5.txt"})
        expected.append(fx.writeFile(fx.homePath(QStringLiteral("Scope/") + name), "x"));
    fx.mkdir(fx.homePath("Scope/z"));
    const QString scope = fx.homePath("Scope");
    auto query = [&](VTRLMetadataQuery& q) {
        q.setString("kMDItemFSName == '*.txt'");
        q.setAttributes({"kMDItemPath"});
        q.setSearchScopes(QStringList{scope});
    };

    VTRLMetadataQuery whole;
    query(whole);
    QStringList handed;
    EXPECT_TRUE(whole.executeWithResultHandler([&](const QVariant& path) {
        handed.append(path.toString());
        // Made while the walk is at "a": the walk reaches "z" later and finds it.
        if (handed.size() == 1)
            fx.writeFile(scope + "/z/6.txt", "late");
        return true;
    }));
    EXPECT_EQ(handed, expected + QStringList{scope + "/z/6.txt"});

    VTRLMetadataQuery stopped;
    query(stopped);
    int count = 0;
    EXPECT_TRUE(stopped.executeWithResultHandler([&](const QVariant&) { return ++count < 2; }));
    EXPECT_EQ(count, 2) << "the handler ended the run";

    VTRLMetadataQuery limited;
    query(limited);
    limited.setMaximumNumberOfResults(3);
    count = 0;
    EXPECT_TRUE(limited.executeWithResultHandler([&](const QVariant&) { return ++count, true; }));
    EXPECT_EQ(count, 3);

    // A cancel between results ends the run: what was handed over stands, the run answers
    // that it did not finish, and executeSynchronous would answer nothing.
    VTRLMetadataQuery cancelled;
    query(cancelled);
    count = 0;
    EXPECT_FALSE(cancelled.executeWithResultHandler([&](const QVariant&) {
        if (++count == 2)
            cancelled.cancel();
        return true;
    }));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(cancelled.executeSynchronous().isEmpty());
}

TEST(VTRLMetadataQuery, EmptyOrBrokenTextLimitsAndThreads)
{
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.path("/Items"));
    for (int i = 0; i < 10; ++i)
        fx.writeFile(folder + QStringLiteral("/item%1").arg(i));

    VTRLMetadataQuery empty;
    EXPECT_TRUE(empty.executeSynchronous().isEmpty());
    VTRLMetadataQuery broken;
    broken.setString("kMDItemFSName == 'item*"); // unterminated
    EXPECT_TRUE(broken.executeSynchronous().isEmpty());

    for (const auto& [limit, expected] : {std::pair{3u, 3}, std::pair{0u, 10}}) {
        VTRLMetadataQuery query;
        query.setString("kMDItemFSName == 'item*'");
        query.setAttributes({"kMDItemPath"});
        query.setSearchScopes(QList<QUrl>{QUrl::fromLocalFile(folder)});
        query.setMaximumNumberOfResults(limit);
        EXPECT_EQ(query.executeSynchronous().size(), expected) << limit;
    }

    // The main thread and another thread get the same answer; no match does not hang.
    VTRLMetadataQuery onMain, onThread, nothing;
    for (VTRLMetadataQuery* q : {&onMain, &onThread, &nothing}) {
        q->setString("kMDItemFSName == 'item?'"); // "?" is no wildcard
        q->setAttributes({"kMDItemPath"});
        q->setSearchScopes(QStringList{folder});
    }
    onMain.setString("kMDItemFSName == 'item*'");
    onThread.setString("kMDItemFSName == 'item*'");
    EXPECT_EQ(onMain.executeSynchronous(), runOnThread(onThread));
    EXPECT_TRUE(runOnThread(nothing).isEmpty());
}

TEST(VTRLMetadataQuery, BundleIdentifierQueriesFindFixtureApplicationsWithHostileNamesSafely)
{
    FixtureTree fx;
    const QString apps = fx.path("/Applications");
    const QString plain = fx.makeApplication(apps, "Plain", "com.example.plain");
    const QString star = fx.makeApplication(apps, "Star", "com.example.*");
    const QString quote = fx.makeApplication(apps, "Quote", "com.example.it's");
    const QString slash = fx.makeApplication(apps, "Slash", "com.example.back\\slash");
    fx.makeApplication(apps, "Wide", "com.example.widened");

    struct Case
    {
        QString identifier;
        QStringList expected;
    };
    const Case cases[] = {
        {"com.example.plain", {plain}},
        {"com.example.*", {star}}, // not every com.example application
        {"com.example.it's", {quote}},
        {"com.example.back\\slash", {slash}},
        {"com.example.missing", {}},
    };
    for (const Case& c : cases) {
        VTRLMetadataQuery query;
        query.setString("kMDItemCFBundleIdentifier == '" + VTRLMetadataQuery::escapeString(c.identifier) + "'");
        query.setAttributes({"kMDItemPath"});
        EXPECT_EQ(paths(query.executeSynchronous()), c.expected) << c.identifier.toStdString();
    }
    EXPECT_EQ(VTRLMetadataQuery::escapeString("a\\'*"), "a\\\\\\'\\*");
}

TEST(VTRLMetadataQuery, CancelFromAnotherThreadReturnsPromptlyAndSpendsTheObject)
{
    FixtureTree fx;
    // Enough files that reading each one's type takes far longer than the wait below.
    const QString folder = fx.mkdir(fx.path("/Many"));
    for (int i = 0; i < 3000; ++i)
        fx.writeFile(folder + QStringLiteral("/file%1").arg(i), "some text\n");

    // Load the type database first, so the wait below measures the walk, not its start.
    VTRLMetadataQuery warmUp;
    warmUp.setString("kMDItemContentTypeTree == 'public.data'");
    fx.writeFile(fx.path("/One/file"), "text\n");
    warmUp.setSearchScopes(QStringList{fx.path("/One")});
    ASSERT_EQ(warmUp.executeSynchronous().size(), 1);

    // Every file matches: a run that ignored the cancel would answer them all.
    VTRLMetadataQuery query;
    query.setString("kMDItemContentTypeTree == 'public.data'");
    query.setAttributes({"kMDItemPath"});
    query.setSearchScopes(QStringList{folder});
    auto run = std::async(std::launch::async, [&] { return query.executeSynchronous(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto cancelledAt = std::chrono::steady_clock::now();
    query.cancel();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto returnedAfter = std::chrono::steady_clock::now() - cancelledAt;
    EXPECT_TRUE(run.get().isEmpty());
    EXPECT_LT(returnedAfter, std::chrono::milliseconds(250));
    EXPECT_TRUE(query.isCancelled());

    // A cancelled object serves no further run.
    query.setString("kMDItemFSName == 'file1'");
    EXPECT_TRUE(query.executeSynchronous().isEmpty());
}
