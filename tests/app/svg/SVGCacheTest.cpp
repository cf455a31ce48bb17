#include "tests/app/svg/SVGTestDocuments.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/svg/SVGCache.h"

#include "platform/plist/Bundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A bundle of tiny icons "Icon0.svg" ... as the main bundle, and a cache whose clock the
// test sets.
class SVGCacheTest : public testing::Test
{
protected:
    static constexpr int kIcons = 60;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString resources = m_dir.filePath(QStringLiteral("Fixture.app/Contents/Resources"));
        ASSERT_TRUE(QDir().mkpath(resources));
        for (int i = 0; i < kIcons; ++i) {
            write(resources + QStringLiteral("/Icon%1.svg").arg(i),
                  R"svg(<svg viewBox="0 0 24 24"><defs><solidColor id="main_color" xml:id="main_color"
                  solid-color="#000000"/></defs><rect width="24" height="24" fill="url(#main_color)"/></svg>)svg");
        }
        write(resources + QStringLiteral("/NotAnIcon.svg"), "<html><body/></html>");
        write(resources + QStringLiteral("/Broken.svg"), "<svg");
        platform::Bundle::setMainBundlePath(m_dir.filePath(QStringLiteral("Fixture.app")));
    }

    void TearDown() override { platform::Bundle::setMainBundlePath({}); }

    static void write(const QString& path, const QByteArray& contents)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    static QString icon(int i) { return QStringLiteral("Icon%1.svg").arg(i); }

    // Stores the icons first .. first + count - 1, one millisecond apart, holding none.
    void fill(int first, int count)
    {
        for (int i = first; i < first + count; ++i) {
            ++now;
            ASSERT_TRUE(cache.svgNamed(icon(i))) << i;
        }
    }

    // Which of the icons first .. first + count - 1 the cache no longer holds.
    QList<int> missing(int first, int count) const
    {
        QList<int> gone;
        for (int i = first; i < first + count; ++i) {
            if (!cache.holdsName(icon(i)))
                gone.append(i);
        }
        return gone;
    }

    QTemporaryDir m_dir;
    qint64 now = 1000;
    SVGCache cache{[this] { return now; }};
};

} // namespace

TEST_F(SVGCacheTest, HandsOutTheCachedDocumentOnlyWhileNobodyElseHoldsIt)
{
    auto first = cache.svgNamed(icon(0));
    ASSERT_TRUE(first);
    SVGData* const cached = first.get();
    const auto second = cache.svgNamed(icon(0));
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), cached) << "held elsewhere: a copy";
    second->setMainColor(QColor(Qt::red));
    EXPECT_EQ(first->mainColor(), QColor(Qt::black)) << "recolouring the copy leaves the first alone";

    first.reset();
    const auto again = cache.svgNamed(icon(0));
    EXPECT_EQ(again.get(), cached) << "released: the cached document itself";
    EXPECT_EQ(cache.count(), 1);

    // URLs are keys of their own.
    const QUrl url =
        QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Fixture.app/Contents/Resources/Icon1.svg")));
    const SVGData* byURL = cache.svgAtURL(url).get();
    ASSERT_TRUE(byURL);
    EXPECT_EQ(cache.svgAtURL(url).get(), byURL);
    EXPECT_EQ(cache.count(), 2);
}

TEST_F(SVGCacheTest, NothingIsStoredForWhatCannotBeRead)
{
    for (const char* name : {"", "Missing.svg", "NotAnIcon.svg", "Broken.svg", "Icon0"})
        EXPECT_FALSE(cache.svgNamed(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(cache.svgAtURL(QUrl()));
    EXPECT_FALSE(cache.svgAtURL(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("nothing.svg")))));
    EXPECT_EQ(cache.count(), 0);

    // The shared cache serves the application's documents by name the same way.
    EXPECT_FALSE(SVGData::svgNamed(QStringLiteral("Missing.svg")));
    {
        const auto shared = SVGData::svgNamed(icon(5));
        ASSERT_TRUE(shared);
        EXPECT_NE(SVGData::svgNamed(icon(5)).get(), shared.get());
        EXPECT_TRUE(SVGCache::sharedSVGCache().holdsName(icon(5)));
    }
    SVGCache::sharedSVGCache().cleanCacheHardcore();
    EXPECT_EQ(SVGCache::sharedSVGCache().count(), 0);
}

TEST_F(SVGCacheTest, NormalCleaningKeepsTheNewestAndWhatIsHeld)
{
    // 18 entries, none held, distinct dates: only the oldest is older than the 17th newest.
    fill(0, 18);
    cache.cleanCacheNormal();
    EXPECT_EQ(missing(0, 18), QList<int>{0});
    EXPECT_EQ(cache.count(), 17);
    cache.cleanCacheNormal();
    EXPECT_EQ(cache.count(), 17) << "at 17 entries nothing goes";
}

TEST_F(SVGCacheTest, HeldEntriesStayAndPushOutOlderOnes)
{
    fill(0, 20); // dates 1001 .. 1020: the 5 newest are 15..19, the 17th newest is 3
    const auto oldestHeld = cache.svgNamed(icon(0));
    const auto middleHeld = cache.svgNamed(icon(10));
    cache.cleanCacheNormal();
    // 1 and 2 are older than the 17th newest and unheld; 0 is held. In the middle band,
    // walking from newer to older, the held 10 pushes out 9, the next older unheld one.
    EXPECT_EQ(missing(0, 20), (QList<int>{1, 2, 9}));
    EXPECT_TRUE(cache.holdsName(icon(0)));
    EXPECT_TRUE(cache.holdsName(icon(10)));

    cache.cleanCacheHardcore();
    EXPECT_EQ(cache.count(), 2) << "only the held entries stay";
    EXPECT_TRUE(cache.holdsName(icon(0)));
    EXPECT_TRUE(cache.holdsName(icon(10)));
}

TEST_F(SVGCacheTest, AHitDoesNotRefreshTheDate)
{
    fill(0, 18);
    ++now;
    EXPECT_TRUE(cache.svgNamed(icon(0)));
    cache.cleanCacheNormal();
    EXPECT_EQ(missing(0, 18), QList<int>{0});
}

TEST_F(SVGCacheTest, InsertionsCleanAtFiftyAndStartOneTimerAboveSixteen)
{
    fill(0, 17);
    EXPECT_FALSE(cache.cleanCacheTimerStart()) << "no timer up to 17 entries";
    const qint64 firstStart = now + 1;
    fill(17, 1);
    ASSERT_TRUE(cache.cleanCacheTimerStart()) << "inserting into 17 entries starts the timer";
    EXPECT_EQ(*cache.cleanCacheTimerStart(), firstStart);
    EXPECT_TRUE(cache.cleanCacheTimer().isSingleShot());
    EXPECT_EQ(cache.cleanCacheTimer().intervalAsDuration(), std::chrono::milliseconds(10000));
    fill(18, 5);
    EXPECT_EQ(*cache.cleanCacheTimerStart(), firstStart) << "later insertions do not restart it";

    // 50 entries: the next insertion cleans first, down to 17, and stops the timer.
    fill(23, 27);
    ASSERT_EQ(cache.count(), 50);
    fill(50, 1);
    EXPECT_EQ(cache.count(), 18);
    EXPECT_EQ(missing(0, 51).size(), 33);
    EXPECT_TRUE(missing(0, 51).startsWith(0) && missing(0, 51).endsWith(32)) << "the oldest went";
    EXPECT_FALSE(cache.cleanCacheTimerStart());
}

TEST_F(SVGCacheTest, TheTimerCleans)
{
    cache.setCleanCacheTime(std::chrono::milliseconds(1));
    fill(0, 18);
    ASSERT_TRUE(cache.cleanCacheTimerStart());
    ASSERT_TRUE(waitUntil([&] { return !cache.cleanCacheTimerStart(); }));
    EXPECT_EQ(missing(0, 18), QList<int>{0});
}
