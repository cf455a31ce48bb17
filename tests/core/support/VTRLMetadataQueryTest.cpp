#include "support/VTRLMetadataQuery.h"

#include "FixtureTree.h"

#include "platform/FileDescriptor.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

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

TEST(VTRLMetadataQuery, CancelFromAnotherThreadEndsTheRunAndSpendsTheObject)
{
    FixtureTree fx;
    // Enough files that the walk is still far from its end when the test sees it begin.
    const QString folder = fx.mkdir(fx.path("/Many"));
    for (int i = 0; i < 3000; ++i)
        fx.writeFile(folder + QStringLiteral("/file%1").arg(i, 4, 10, QLatin1Char('0')), "some text\n");
    // The walk opens each file to learn its type: the first opening says it is under way.
    const platform::FileDescriptor opens(inotify_init1(IN_CLOEXEC));
    ASSERT_TRUE(opens);
    ASSERT_GE(inotify_add_watch(opens.get(), QFile::encodeName(folder).constData(), IN_OPEN), 0);

    // Every file matches: a run that ignored the cancel would answer them all.
    VTRLMetadataQuery query;
    query.setString("kMDItemContentTypeTree == 'public.data'");
    query.setAttributes({"kMDItemPath"});
    query.setSearchScopes(QStringList{folder});
    auto run = std::async(std::launch::async, [&] { return query.executeSynchronous(); });
    bool fileOpened = false;
    while (!fileOpened) {
        pollfd p{opens.get(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 30000), 1) << "the walk never began";
        alignas(inotify_event) char buffer[4096];
        const ssize_t got = ::read(opens.get(), buffer, sizeof buffer);
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            fileOpened = fileOpened || (event->len > 0 && !(event->mask & IN_ISDIR));
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    query.cancel();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(run.get().isEmpty());
    EXPECT_TRUE(query.isCancelled());

    // A cancelled object serves no further run.
    query.setString("kMDItemFSName == 'file0001'");
    EXPECT_TRUE(query.executeSynchronous().isEmpty());
}
