/*
 * Runs metadata queries over small file trees and checks what they find, in which shape, and how a
 * run ends. A query object is given its text, attributes, scopes and limit first and is then
 * executed, either gathering results into a list or handing them one by one to a handler. The
 * handler's return value, the limit or a cancel can end the walk early, and a cancel also makes
 * the object useless for later runs. The last tests build range clauses as text, then parse them
 * or run them against files of known size and date.
 */
#include "core/support/VTRLMetadataQuery.h"

#include "platform/query/MetadataPredicate.h"

#include "tests/support/FixtureTree.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QStringList paths(const QVariantList& results)
{
    QStringList list;
    for (const QVariant& v : results)
        list.append(v.toString());
    return list;
}

// launch::async forces a second thread. The query can be captured by reference because get() waits
// for the run before this function returns.
QVariantList runOnThread(VTRLMetadataQuery& query)
{
    return std::async(std::launch::async, [&] { return query.executeSynchronous(); }).get();
}

} // namespace

TEST(VTRLMetadataQuery, ResultShapesFollowTheAttributesAskedFor)
{
    FixtureTree fx;
    // The names differ in case, which the "c" after the quoted pattern allows for. "c.vxa.bak"
    // must stay out, since the pattern covers the whole name and not just a part of it.
    const QString a = fx.writeFile(fx.homePath("Archives/A.VXA"), "abc");
    const QString b = fx.writeFile(fx.homePath("Archives/b.vxa"));
    fx.writeFile(fx.homePath("Archives/c.vxa.bak"));

    VTRLMetadataQuery onePath;
    onePath.setString("kMDItemFSName == '*.vxa'c");
    // A single attribute gives its bare value per item; asking for two, as below, gives a map per
    // item.
    onePath.setAttributes({"kMDItemPath"});
    EXPECT_EQ(paths(onePath.executeSynchronous()), QStringList({a, b}));

    VTRLMetadataQuery two;
    two.setString("kMDItemFSName == '*.vxa'c");
    two.setAttributes({"kMDItemPath", "kMDItemFSName"});
    const QVariantList pairs = two.executeSynchronous();
    // An ASSERT, because the next line indexes into the list.
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0].toMap(), QVariantMap({{"kMDItemPath", a}, {"kMDItemFSName", "A.VXA"}}));

    // One attribute an item lacks: the null object in its place.
    VTRLMetadataQuery missing;
    missing.setString("kMDItemFSName == '*.vxa'c");
    missing.setAttributes({"kMDItemCFBundleIdentifier"});
    const QVariantList nulls = missing.executeSynchronous();
    ASSERT_EQ(nulls.size(), 2);
    // Valid but null: the slot is filled, so results keep their count even where the attribute is
    // missing.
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
    // In the map form without named attributes an absent one has no key at all, unlike the null
    // object above.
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
    // Created empty before the walk and last in name order, so a file put in it during the run is
    // still ahead of the walk.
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
    // Returning true asks for the next result.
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
    // The first call compares 1 < 2 and goes on, the second compares 2 < 2 and stops. Ending
    // through the handler still counts as a finished run, hence the true result.
    EXPECT_TRUE(stopped.executeWithResultHandler([&](const QVariant&) { return ++count < 2; }));
    EXPECT_EQ(count, 2) << "the handler ended the run";

    VTRLMetadataQuery limited;
    query(limited);
    limited.setMaximumNumberOfResults(3);
    count = 0;
    // The comma expression counts and then returns true, so it is the limit of 3 that ends the
    // run, with five files matching.
    EXPECT_TRUE(limited.executeWithResultHandler([&](const QVariant&) { return ++count, true; }));
    EXPECT_EQ(count, 3);

    // A cancel between results ends the run: what was handed over stands, the run answers
    // that it did not finish, and executeSynchronous would answer nothing.
    VTRLMetadataQuery cancelled;
    query(cancelled);
    count = 0;
    // The handler returns true even after the cancel, so the cancel alone accounts for the stop
    // and for the false result.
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

    // A query without text finds nothing; it does not match everything.
    VTRLMetadataQuery empty;
    EXPECT_TRUE(empty.executeSynchronous().isEmpty());
    VTRLMetadataQuery broken;
    broken.setString("kMDItemFSName == 'item*"); // unterminated
    EXPECT_TRUE(broken.executeSynchronous().isEmpty());

    // A limit of 0 means no limit, so all ten items come back.
    for (const auto& [limit, expected] : {std::pair{3u, 3}, std::pair{0u, 10}}) {
        VTRLMetadataQuery query;
        query.setString("kMDItemFSName == 'item*'");
        query.setAttributes({"kMDItemPath"});
        // Scopes are accepted as URLs here and as plain paths in the other tests.
        query.setSearchScopes(QList<QUrl>{QUrl::fromLocalFile(folder)});
        query.setMaximumNumberOfResults(limit);
        EXPECT_EQ(query.executeSynchronous().size(), expected) << limit;
    }

    // The main thread and another thread get the same answer; no match does not hang.
    VTRLMetadataQuery onMain, onThread, nothing;
    // All three start with the text that matches nothing. Two of them get a new text afterwards,
    // which replaces the first one, and "nothing" keeps it.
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
    // Unescaped, this identifier would act as a pattern and match the other com.example
    // applications as well.
    const QString star = fx.makeApplication(apps, "Star", "com.example.*");
    const QString quote = fx.makeApplication(apps, "Quote", "com.example.it's");
    const QString slash = fx.makeApplication(apps, "Slash", "com.example.back\\slash");
    // Serves as a decoy that no case expects, so its path is not kept.
    fx.makeApplication(apps, "Wide", "com.example.widened");

    struct Case
    {
        QString identifier;
        QStringList expected;
    };
    const Case cases[] = {
        {"com.example.plain", {plain}}, {"com.example.*", {star}}, // not every com.example application
        {"com.example.it's", {quote}},  {"com.example.back\\slash", {slash}},
        {"com.example.missing", {}},
    };
    for (const Case& c : cases) {
        VTRLMetadataQuery query;
        // The value alone is escaped. The quotes around it belong to the query text and have to
        // stay as they are.
        query.setString("kMDItemCFBundleIdentifier == '" + VTRLMetadataQuery::escapeString(c.identifier) +
                        "'");
        query.setAttributes({"kMDItemPath"});
        EXPECT_EQ(paths(query.executeSynchronous()), c.expected) << c.identifier.toStdString();
    }
    EXPECT_EQ(VTRLMetadataQuery::escapeString("a\\'*"), "a\\\\\\'\\*");
}

TEST(VTRLMetadataQuery, CancelFromAnotherThreadEndsTheRunAndSpendsTheObject)
{
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.path("/Many"));
    // Padded to three digits, giving file000 to file099; the last query of this test asks for one
    // of these names.
    for (int i = 0; i < 100; ++i)
        fx.writeFile(folder + QStringLiteral("/file%1").arg(i, 3, 10, QLatin1Char('0')), "some text\n");

    // Every file matches; the run waits in its first result until the cancel was made, so
    // the cancel lands in the middle of the run whatever the machine's speed.
    VTRLMetadataQuery query;
    query.setString("kMDItemContentTypeTree == 'public.data'");
    query.setAttributes({"kMDItemPath"});
    query.setSearchScopes(QStringList{folder});
    // One promise reports that the run has started, the other holds it there. Both are declared
    // before the future of the run, so they outlive its thread.
    std::promise<void> firstResult, cancelled;
    int handed = 0;
    auto run = std::async(std::launch::async, [&] {
        return query.executeWithResultHandler([&](const QVariant&) {
            // A promise can be fulfilled once, so just the first result may touch it.
            if (++handed == 1) {
                firstResult.set_value();
                cancelled.get_future().wait();
            }
            return true;
        });
    });
    ASSERT_EQ(firstResult.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The order matters: the cancel has to be made before the handler is released, otherwise the
    // run could hand over more results first.
    query.cancel();
    cancelled.set_value();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // get() also makes it sound to read handed on this thread, since the run that changes it has
    // ended.
    EXPECT_FALSE(run.get());
    EXPECT_EQ(handed, 1); // nothing after the cancel
    EXPECT_TRUE(query.isCancelled());

    // A cancelled object serves no further run.
    query.setString("kMDItemFSName == 'file001'");
    EXPECT_TRUE(query.executeSynchronous().isEmpty());
}

TEST(VTRLMetadataQuery, RangePredicatesAreTheClausesOfTheirBounds)
{
    // QTimeZone takes an offset in seconds: 3600 is +0100, 5 * 3600 + 1800 is +0530 and -(3 * 3600
    // + 1800) is -0330. The 678 milliseconds do not appear in the expected text, which stops at
    // whole seconds.
    const QDateTime berlin(QDate(2024, 1, 2), QTime(3, 4, 5, 678), QTimeZone(3600));
    const QDateTime kolkata(QDate(2023, 12, 31), QTime(23, 30, 0), QTimeZone(5 * 3600 + 1800));
    const QDateTime west(QDate(2020, 6, 1), QTime(0, 0, 0), QTimeZone(-(3 * 3600 + 1800)));
    struct Case
    {
        const char* what;
        QString attribute;
        QVariant lower;
        QVariant upper;
        QString text;
    };
    // Whole numbers are written as they are and 2.5 with six decimals. A missing or null bound
    // drops its half of the clause. A bound that is text or infinite, or an attribute that is not
    // a plain name, gives an empty string, so brackets and operators inside an argument cannot
    // become part of the query.
    const QList<Case> cases{
        {"a lower size", "kMDItemFSSize", quint64(104857600), {}, "(kMDItemFSSize >= 104857600)"},
        {"an upper date",
         "kMDItemFSCreationDate",
         {},
         berlin,
         "(kMDItemFSCreationDate <= $time.iso(2024-01-02 03:04:05 +0100))"},
        {"both", "kMDItemFSSize", -5, 2.5, "(kMDItemFSSize >= -5 && kMDItemFSSize <= 2.500000)"},
        {"zones with minutes", "kMDItemFSContentChangeDate", kolkata, west,
         "(kMDItemFSContentChangeDate >= $time.iso(2023-12-31 23:30:00 +0530) && "
         "kMDItemFSContentChangeDate <= $time.iso(2020-06-01 00:00:00 -0330))"},
        {"no bound", "kMDItemFSSize", {}, {}, ""},
        {"a null bound is none", "kMDItemFSSize", QVariant::fromValue(nullptr), 7, "(kMDItemFSSize <= 7)"},
        {"a text bound", "kMDItemFSSize", QStringLiteral("1) || (kMDItemFSSize >= 0"), {}, ""},
        {"a bound that is no number", "kMDItemFSSize", std::numeric_limits<double>::infinity(), {}, ""},
        {"an attribute that is no name", "kMDItemFSSize >= 0) || (kMDItemFSSize", 1, {}, ""},
        {"an empty attribute", "", 1, {}, ""},
    };
    for (const Case& c : cases) {
        const QString text = VTRLMetadataQuery::rangePredicate(c.attribute, c.lower, c.upper);
        EXPECT_EQ(text, c.text) << c.what;
        // An empty text stands for no clause, so just the others have to be readable by the
        // predicate parser.
        if (!text.isEmpty()) {
            EXPECT_TRUE(platform::MetadataPredicate::parse(text)) << c.what << ": " << text.toStdString();
        }
    }
}

TEST(VTRLMetadataQuery, RangePredicatesFindWhatLiesInTheirRange)
{
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.homePath("Range"));
    // Offset 0, so base is noon UTC whatever zone the machine is in.
    const QDateTime base(QDate(2022, 1, 1), QTime(12, 0), QTimeZone(0));
    struct File
    {
        const char* name;
        qsizetype size;
        int days; // modified this many days after base
    };
    for (const File& f : {File{"small", 10, -365}, File{"middle", 100, 0}, File{"large", 1000, 365}}) {
        const QString path = fx.writeFile(folder + '/' + f.name, QByteArray(f.size, 'x'));
        // Whole seconds with no nanoseconds, so the modification time of "middle" equals base
        // exactly and the bounds below can be tested to the second.
        const timespec when{base.addDays(f.days).toSecsSinceEpoch(), 0};
        const timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    const auto names = [&](const QString& clause) {
        VTRLMetadataQuery query;
        // The scope folder can itself satisfy a size or date clause, so it is excluded by name.
        query.setString(clause + QStringLiteral(" && (kMDItemFSName != 'Range')"));
        query.setSearchScopes(QStringList{folder});
        query.setAttributes({"kMDItemFSName"});
        QStringList found = paths(query.executeSynchronous());
        // Sorted because these checks are about which files match and not about the order in which
        // they are found.
        found.sort();
        return found;
    };
    // Bounds included; dates compared across zones to the second.
    EXPECT_EQ(names(VTRLMetadataQuery::rangePredicate("kMDItemFSSize", 100)),
              (QStringList{"large", "middle"}));
    EXPECT_EQ(names(VTRLMetadataQuery::rangePredicate("kMDItemFSSize", {}, 100)),
              (QStringList{"middle", "small"}));
    // The bounds lie just inside the other two sizes: 10 < 11 and 999 < 1000 leave the file of 100
    // bytes.
    EXPECT_EQ(names(VTRLMetadataQuery::rangePredicate("kMDItemFSSize", 11, 999)), QStringList{"middle"});
    // Noon UTC written as 04:00 at -0800. "middle" has to match this upper bound, which it would
    // miss if the clock times were compared without their offsets.
    const QDateTime sameInstantElsewhere = base.toOffsetFromUtc(-8 * 3600);
    EXPECT_EQ(
        names(VTRLMetadataQuery::rangePredicate("kMDItemFSContentChangeDate", {}, sameInstantElsewhere)),
        (QStringList{"middle", "small"}));
    // One second past base is enough to drop "middle", leaving the file dated a year later.
    EXPECT_EQ(names(VTRLMetadataQuery::rangePredicate("kMDItemFSContentChangeDate", base.addSecs(1))),
              QStringList{"large"});
}
