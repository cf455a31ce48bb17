#include "platform/fs/FileDates.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace platform;

namespace {

bool hasBirthTime(const QString& path)
{
    struct statx sx;
    return ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &sx) == 0 &&
           (sx.stx_mask & STATX_BTIME);
}

QDateTime at(const char* iso)
{
    return QDateTime::fromString(QLatin1String(iso), Qt::ISODate);
}

} // namespace

TEST(FileDates, CreationPrecedesALaterWrite)
{
    FixtureTree fx;
    const QString file = fx.writeFile(fx.base() + "/file", "first");
    if (!hasBirthTime(file))
        GTEST_SKIP() << "the file system records no birth time";
    ASSERT_TRUE(waitForFileClockPastBirth(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("second");
    f.close();
    ASSERT_TRUE(creationDate(file) && modificationDate(file));
    EXPECT_LT(*creationDate(file), *modificationDate(file));
    EXPECT_EQ(creationDate(file)->timeSpec(), Qt::UTC);
}

TEST(FileDates, LinksAreFollowedOnlyWhenAsked)
{
    FixtureTree fx;
    const QString target = fx.writeFile(fx.base() + "/target", "x");
    ASSERT_TRUE(setFileTimes(target, at("2020-01-02T03:04:05.678Z"), at("2019-05-06T07:08:09.250Z")));
    const QString link = fx.base() + "/link";
    ASSERT_TRUE(makeSymlink(target, link));

    EXPECT_EQ(modificationDate(target), at("2019-05-06T07:08:09.250Z"));
    EXPECT_EQ(accessDate(target), at("2020-01-02T03:04:05.678Z"));
    EXPECT_EQ(modificationDate(link, true), at("2019-05-06T07:08:09.250Z"));
    EXPECT_NE(modificationDate(link), at("2019-05-06T07:08:09.250Z")) << "the link's own date";
    EXPECT_EQ(creationDate(fx.base() + "/missing"), std::nullopt);
    EXPECT_EQ(accessDate(fx.base() + "/missing"), std::nullopt);
}

TEST(FileDates, LastUsedIsTheExecutablesAccessForABundle)
{
    FixtureTree fx;
    const QString app = fx.makeApplication(fx.base(), "Player", "org.example.player");
    const QString exe = app + "/Contents/MacOS/Player";
    ASSERT_TRUE(setFileTimes(app, at("2001-01-01T00:00:00Z"), at("2001-01-01T00:00:00Z")));
    ASSERT_TRUE(setFileTimes(exe, at("2022-02-22T22:22:22Z"), at("2002-01-01T00:00:00Z")));
    EXPECT_EQ(lastUsedDate(app), at("2022-02-22T22:22:22Z"));

    const QString file = fx.writeFile(fx.base() + "/document.txt", "x");
    ASSERT_TRUE(setFileTimes(file, at("2021-03-04T05:06:07Z"), at("2003-01-01T00:00:00Z")));
    EXPECT_EQ(lastUsedDate(file), at("2021-03-04T05:06:07Z"));

    // A bundle without an executable answers its own access time.
    const QString bare = fx.mkdir(fx.base() + "/Bare.bundle");
    ASSERT_TRUE(setFileTimes(bare, at("2018-08-08T08:08:08Z"), at("2003-01-01T00:00:00Z")));
    EXPECT_EQ(lastUsedDate(bare), at("2018-08-08T08:08:08Z"));
    EXPECT_EQ(lastUsedDate(fx.base() + "/missing"), std::nullopt);
}
