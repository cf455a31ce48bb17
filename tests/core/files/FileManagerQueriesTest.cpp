/*
 * Checks what a shared file manager answers about paths: size, listing, kind, link target, dates
 * and icons, plus the rule that only applications are started by URL. Each test builds its items
 * in a fixture tree, turns their paths into file URLs and compares the answers with expected
 * values, often kept in a table whose `what` text names the failing row. The manager is a
 * singleton shared by all calls within a test and destroyed after it, so the next test asks for a
 * new one.
 */
#include "core/files/VTRLCarbonAuxiliaries.h"
#include "core/files/VTRLFileManager.h"

#include "platform/fs/Alias.h"
#include "platform/fs/ExtendedAttributes.h"

#include "tests/support/FakeElevation.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// googletest constructs a new fixture object for each test, so `fx` is new each time too. `at()`
// only joins a relative name to the tree's base; the item exists once `fx` or `QFile::link` has
// created it.
class FileManagerQueries : public testing::Test
{
protected:
    // TearDown runs before the fixture object is destroyed, so the manager goes while `fx` is
    // still alive.
    void TearDown() override { VTRLFileManager::destroy(); }
    VTRLFileManager* fm() { return VTRLFileManager::sharedInstance(); }
    QUrl url(const QString& path) const { return QUrl::fromLocalFile(path); }
    QString at(const QString& relative) const { return fx.base() + u'/' + relative; }
    // The mode is set after the write, since the application test depends on the execute bit as
    // well as the content.
    QString executable(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = fx.writeFile(at(relative), bytes);
        setMode(path, 0755);
        return path;
    }
    // Keeps the order of the URLs, so a comparison with an expected list checks sequence as well
    // as membership, and drops the base so that lists can be written as literals.
    QStringList relativePaths(const QList<QUrl>& urls) const
    {
        QStringList paths;
        for (const QUrl& u : urls)
            paths << QDir(fx.base()).relativeFilePath(u.toLocalFile());
        return paths;
    }

    FixtureTree fx;
};

} // namespace

TEST_F(FileManagerQueries, SizesCountFilesAndLinksButNotFolders)
{
    fx.writeFile(at("tree/a"), "abc");
    fx.writeFile(at("tree/sub/.hidden"), "1234");
    fx.writeFile(at("tree/Tool.app/Contents/Info.plist"), "0123456789");
    // The folder total should be 17 bytes plus the link's own text, so following the link into
    // this folder would show up as 1000 extra bytes.
    fx.writeFile(at("elsewhere/big"), QByteArray(1000, 'x'));
    // `QFile::link` takes the target first and the link's name second. The target is absolute, so
    // the link's text is the full path, measured in the table as UTF-8 bytes rather than
    // characters.
    ASSERT_TRUE(QFile::link(at("elsewhere"), at("tree/link")));

    // The directory checks after the loop read the link's expected size from `files[2]`, so the
    // link must stay the third row.
    const struct
    {
        const char* what;
        QString path;
        quint64 size;
    } files[] = {
        {"a file", at("tree/a"), 3},
        {"a folder", at("tree/sub"), 0},
        {"a link counts its own text", at("tree/link"), quint64(at("elsewhere").toUtf8().size())},
        {"nothing", at("tree/missing"), 0},
    };
    for (const auto& c : files)
        EXPECT_EQ(fm()->sizeOfFileAtURL(url(c.path)), c.size) << c.what;

    // Package contents count, the linked folder's do not.
    EXPECT_EQ(fm()->sizeOfDirectoryAtURL(url(at("tree"))), 3 + 4 + 10 + files[2].size);
    EXPECT_EQ(fm()->sizeOfDirectoryAtURL(url(at("tree/link"))), files[2].size) << "a link is not entered";
    // The flag is already set when the call begins, and the expected answer is 0, not a partial
    // sum.
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(fm()->sizeOfDirectoryAtURL(url(at("tree")), &cancelled), 0u);
}

TEST_F(FileManagerQueries, ListingsPutEachFolderBeforeItsContents)
{
    // Created out of order on purpose of the check: the expected list is sorted, with capitals
    // before small letters (`Tool.app` before `a`) and `.y` before `z`.
    fx.writeFile(at("tree/b"));
    fx.writeFile(at("tree/a/z"));
    fx.writeFile(at("tree/a/.y"));
    fx.writeFile(at("tree/Tool.app/Contents/Info.plist"));
    fx.writeFile(at("elsewhere/inside"));
    ASSERT_TRUE(QFile::link(at("elsewhere"), at("tree/c-link")));

    // A recursive listing goes depth first: `tree/a` is followed by its contents before `tree/b`
    // appears. Hidden files and package contents are listed, while the link appears as an item
    // without `elsewhere/inside`.
    EXPECT_EQ(relativePaths(fm()->contentsOfDirectoryAtURL(url(at("tree")), true)),
              (QStringList{"tree/Tool.app", "tree/Tool.app/Contents", "tree/Tool.app/Contents/Info.plist",
                           "tree/a", "tree/a/.y", "tree/a/z", "tree/b", "tree/c-link"}));
    EXPECT_EQ(relativePaths(fm()->contentsOfDirectoryAtURL(url(at("tree")), false)),
              (QStringList{"tree/Tool.app", "tree/a", "tree/b", "tree/c-link"}));
    // A link given as the starting point is not entered either, and a plain file yields an empty
    // list rather than itself.
    EXPECT_TRUE(fm()->contentsOfDirectoryAtURL(url(at("tree/c-link")), true).isEmpty());
    EXPECT_TRUE(fm()->contentsOfDirectoryAtURL(url(at("tree/b")), true).isEmpty());
    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(fm()->contentsOfDirectoryAtURL(url(at("tree")), true, &cancelled).isEmpty());
}

TEST_F(FileManagerQueries, KindsOfItem)
{
    const QString file = fx.writeFile(at("plain.txt"), "x");
    const QString folder = fx.mkdir(at("folder"));
    const QString app = fx.makeApplication(fx.base(), "Tool", "com.example.tool");
    const QString bundle = fx.writeFile(at("Thing/Contents/Info.plist"), "x");
    ASSERT_TRUE(QFile::link(folder, at("folder-link")));
    // The target is never created, so this link separates questions about the link itself from
    // questions about what it points to.
    ASSERT_TRUE(QFile::link(at("gone"), at("dangling")));

    // Existence and directory status differ for links: the dangling link exists although its
    // target does not, while the link to a folder counts as both directory and symlink. The
    // `.profile` file is created while the table is being initialised, before the loop asks about
    // it.
    const struct
    {
        const char* what;
        QString path;
        bool exists, directory, bundle, symlink, hidden;
    } cases[] = {
        {"file", file, true, false, false, false, false},
        {"folder", folder, true, true, false, false, false},
        {"application package", app, true, true, true, false, false},
        {"folder with Contents/Info.plist", at("Thing"), true, true, true, false, false},
        {"link to a folder", at("folder-link"), true, true, false, true, false},
        {"dangling link", at("dangling"), true, false, false, true, false},
        {"hidden name", fx.writeFile(at(".profile")), true, false, false, false, true},
        {"missing", at("missing"), false, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fm()->fileExistsAtURL(url(c.path)), c.exists) << c.what;
        EXPECT_EQ(fm()->isDirectoryAtURL(url(c.path)), c.directory) << c.what;
        EXPECT_EQ(fm()->isBundleAtURL(url(c.path)), c.bundle) << c.what;
        EXPECT_EQ(fm()->isSymlinkAtURL(url(c.path)), c.symlink) << c.what;
        EXPECT_EQ(fm()->isHiddenFileAtURL(url(c.path)), c.hidden) << c.what;
        EXPECT_FALSE(fm()->isAliasAtURL(url(c.path))) << c.what;
    }
    Q_UNUSED(bundle);
}

TEST_F(FileManagerQueries, ApplicationsAreAppPackagesAndExecutables)
{
    // `Info.plist` lies directly in the package here, not under `Contents` as in `Thing` above;
    // the table expects this layout to be reported as iOS.
    const QString iosApp = fx.writeFile(at("Phone.app/Info.plist"), "x");
    executable("Phone.app/Phone", "\xcf\xfa\xed\xfe");
    // Neither sign is enough alone for a loose file: `notes.txt` has the execute bit but no `#!`
    // line, and `plain.sh` has the line but not the bit. The `/bin/sh` row relies on the host
    // system, not on the fixture tree.
    const struct
    {
        const char* what;
        QString path;
        bool application;
        bool iOS;
    } cases[] = {
        {"application package", fx.makeApplication(fx.base(), "Tool", "com.example.tool"), true, false},
        {"mobile application package", at("Phone.app"), true, true},
        {"ELF program", QStringLiteral("/bin/sh"), true, false},
        {"script with an execute bit", executable("run.sh", "#!/bin/sh\nexit 0\n"), true, false},
        {"text with an execute bit", executable("notes.txt", "just words\n"), false, false},
        {"script without an execute bit", fx.writeFile(at("plain.sh"), "#!/bin/sh\n"), false, false},
        {"folder", fx.mkdir(at("folder")), false, false},
    };
    for (const auto& c : cases) {
        // Starts at the opposite of the expected value, so the check passes only if the call
        // really writes the flag, for false as well as true.
        bool iOS = !c.iOS;
        EXPECT_EQ(fm()->isApplicationAtURL(url(c.path), &iOS), c.application) << c.what;
        EXPECT_EQ(iOS, c.iOS) << c.what;
    }
    // For a missing item the call must leave the caller's flag alone, so true has to survive.
    bool untouched = true;
    EXPECT_FALSE(fm()->isApplicationAtURL(url(at("missing")), &untouched));
    EXPECT_TRUE(untouched);
    Q_UNUSED(iosApp);
}

TEST_F(FileManagerQueries, OnlyApplicationsAreStartedByURL)
{
    // Stands in for the real password prompt and records the runs, so the test can tell that a
    // refused file never reached elevation.
    FakeElevation elevation(fx.base());
    elevation.setAnswers({0});
    const QString text = fx.writeFile(at("notes.txt"), "not a program");
    EXPECT_EQ(fm()->executeFileAtURLWithAuthorization(url(text), {}, true, nullptr), 0);
    EXPECT_EQ(fm()->executeFileAtURLWithAuthorization(url(at("Phone.app")), {}, true, nullptr), 0);
    EXPECT_TRUE(elevation.runs().isEmpty()) << "nothing was started, no password asked";

    // With an executable script the result changes from 0 to 1, and the single recorded run holds
    // the program's path followed by its arguments.
    const QString script = executable("run.sh", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(fm()->executeFileAtURLWithAuthorization(url(script), {"x"}, true, nullptr), 1);
    ASSERT_EQ(elevation.runs().size(), 1);
    EXPECT_EQ(elevation.runs()[0], (QStringList{script, "x"}));
}

TEST_F(FileManagerQueries, TargetsOfLinksAndAliases)
{
    fx.mkdir(at("x/y"));
    // The text `../b` is resolved against the link's own folder `x/y`, giving `x/y/../b`. Nothing
    // named `b` exists, so a symlink's target is reported without needing to be there.
    ASSERT_TRUE(QFile::link("../b", at("x/y/relative")));
    ASSERT_TRUE(QFile::link(at("x"), at("absolute")));
    const QUrl relative = fm()->targetOfLinkAtURL(url(at("x/y/relative")));
    EXPECT_EQ(relative.scheme(), "file");
    EXPECT_EQ(relative.path(), at("x/y/../b")) << "not standardised";
    EXPECT_EQ(fm()->targetOfLinkAtURL(url(at("absolute"))), url(at("x")));
    EXPECT_TRUE(fm()->targetOfLinkAtURL(url(at("x"))).isEmpty());
    EXPECT_TRUE(fm()->targetOfLinkAtURL(url(at("missing"))).isEmpty());

    // The skip ends the test at this point, so the symlink checks stay above it and still run
    // where aliases cannot be stored.
    if (!platform::ExtendedAttributes::supported(fx.base()))
        GTEST_SKIP() << "the fixture's file system has no user attributes";
    const QString target = fx.writeFile(at("target.txt"), "x");
    // `createAlias` takes the alias first and the target second, the reverse of `QFile::link`.
    // This alias is made before the one it points to, which is allowed; the chain is first alias,
    // second alias, `target.txt`.
    ASSERT_EQ(platform::Alias::createAlias(at("first alias"), at("second alias")), 0);
    ASSERT_EQ(platform::Alias::createAlias(at("second alias"), target), 0);
    ASSERT_EQ(platform::Alias::createAlias(at("broken alias"), at("nowhere")), 0);
    EXPECT_TRUE(fm()->isAliasAtURL(url(at("first alias"))));
    EXPECT_EQ(fm()->targetOfLinkAtURL(url(at("first alias"))), url(target)) << "chains are followed";
    EXPECT_TRUE(fm()->targetOfLinkAtURL(url(at("broken alias"))).isEmpty());
    // Each alias points to the other, so following the chain must end with an empty URL instead of
    // running forever.
    ASSERT_EQ(platform::Alias::createAlias(at("loop a"), at("loop b")), 0);
    ASSERT_EQ(platform::Alias::createAlias(at("loop b"), at("loop a")), 0);
    EXPECT_TRUE(fm()->targetOfLinkAtURL(url(at("loop a"))).isEmpty());
    EXPECT_TRUE(fm()->contentsOfDirectoryAtURL(url(at("first alias")), true).isEmpty());
}

TEST_F(FileManagerQueries, DatesOfPresentAndMissingItems)
{
    const QString file = fx.writeFile(at("file"), "x");
    // Taken after the write, so the dates should lie at or slightly before it; the 60 second
    // margin absorbs clock granularity and slow runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& date :
         {fm()->modificationDateOfFileAtURL(url(file)), fm()->creationDateOfFileAtURL(url(file)),
          fm()->accessDateOfFileAtURL(url(file))}) {
        // Must be an assertion that stops the test, because the next line dereferences the date.
        ASSERT_TRUE(date);
        EXPECT_LT(qAbs(date->secsTo(now)), 60);
    }
    EXPECT_FALSE(fm()->modificationDateOfFileAtURL(url(at("missing"))));
    EXPECT_FALSE(fm()->creationDateOfFileAtURL(url(at("missing"))));
    EXPECT_FALSE(fm()->accessDateOfFileAtURL(url(at("missing"))));

    // The time is counted in seconds from 1904-01-01 UTC as `high` * 2^32 + `low`, plus `fraction`
    // / 65536. Thus 86400 with 32768 gives one day and 500 ms, and 3061152000 is 35430 days of
    // 86400 seconds, a value that needs `low` to be unsigned.
    const struct
    {
        uint16_t high;
        uint32_t low;
        uint16_t fraction;
        QDateTime date;
    } catalog[] = {
        {0, 0, 0, QDateTime(QDate(1904, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {0, 86400, 32768, QDateTime(QDate(1904, 1, 2), QTime(0, 0, 0, 500), QTimeZone::utc())},
        // 2001-01-01 lies beyond 32 bits of seconds only in the high part's sense: 3061152000.
        {0, 3061152000u, 0, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {1, 0, 0, QDateTime(QDate(1904, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(qint64(1) << 32)},
    };
    for (const auto& c : catalog)
        EXPECT_EQ(VTRLCarbonAuxiliaries::UTCDateTimeToNSDate(c.high, c.low, c.fraction), c.date);
}

TEST_F(FileManagerQueries, StackedIconsStepTowardsTheBottomLeft)
{
    QImage red(8, 8, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    QImage blue = red;
    blue.fill(Qt::blue);
    // Two icons at 64 x 64: each 56 x 56, the first 8 points right of and above the
    // second, which is drawn over it at the bottom-left corner.
    const QImage two = VTRLFileManager::compositeIcons({red, blue}, QSizeF(64, 64));
    ASSERT_EQ(two.size(), QSize(64, 64));
    // Red covers x 8 to 63 and y 0 to 55, blue x 0 to 55 and y 8 to 63. The points sit on those
    // edges: (55, 8) is blue's top right pixel, (56, 8) is already red, and (63, 56) is outside
    // both.
    const struct
    {
        QPoint at;
        QColor colour;
    } pixels[] = {
        {{63, 0}, Qt::red},          {{8, 0}, Qt::red},         {{7, 0}, Qt::transparent},
        {{63, 56}, Qt::transparent}, {{0, 63}, Qt::blue},       {{55, 8}, Qt::blue},
        {{56, 8}, Qt::red},          {{0, 7}, Qt::transparent}, {{30, 30}, Qt::blue},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(two.pixelColor(p.at), p.colour) << p.at.x() << "," << p.at.y();

    // No more than four are stacked; none gives a clear image of the size.
    const QImage many = VTRLFileManager::compositeIcons({red, red, red, blue, red}, QSizeF(80, 80));
    EXPECT_EQ(many.pixelColor(0, 79), QColor(Qt::blue)) << "the fourth lies at the corner";
    // The fractional width is cut, not rounded: 32.7 becomes 32.
    const QImage none = VTRLFileManager::compositeIcons({}, QSizeF(32.7, 16));
    EXPECT_EQ(none.size(), QSize(32, 16));
    EXPECT_EQ(none.pixelColor(5, 5), QColor(Qt::transparent));

    // Real items always have an icon.
    const QString app = fx.makeApplication(fx.base(), "Tool", "com.example.tool");
    // A missing path must still produce an icon, both alone and inside a stack with an existing
    // item.
    EXPECT_FALSE(fm()->iconForFileAtURL(url(app)).isNull());
    EXPECT_FALSE(fm()->iconForFileAtURL(url(at("missing.txt")), QSize(32, 32)).isNull());
    EXPECT_EQ(fm()->iconForFilesAtURLs({url(app), url(at("missing.txt"))}, QSizeF(64, 64)).size(),
              QSize(64, 64));
}
