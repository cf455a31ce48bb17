/*
 * Checks URL helpers for local files against literal tables and against real files in a fixture
 * tree. The tests of relative URLs, parenthood, order and sorted sets work on paths that need not
 * exist, while those of kinds, sizes and dates first build files, folders or links and then query
 * them. Web URLs and missing paths are expected to give an empty value, zero or false. Checks of
 * aliases and birth times are left out where the file system does not support them.
 */
#include "core/Classes/Additions/URLAdditions.h"
#include "platform/fs/Alias.h"
#include "platform/fs/ExtendedAttributes.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace URLAdditions;

namespace {

QUrl file(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// The relative text, or "(nil)".
QString relative(const char* receiver, const char* base)
{
    // FullyDecoded turns escapes back into plain characters, so a row such as ./100%/#1? can be
    // written as an ordinary path.
    const auto url = URLRelativeToURL(file(QString::fromUtf8(receiver)), file(QString::fromUtf8(base)));
    return url ? url->path(QUrl::FullyDecoded) : QStringLiteral("(nil)");
}

} // namespace

TEST(URLAdditions, RelativeURLsLeadFromTheBaseToTheReceiver)
{
    // The first row traced: /V/X/a/c/f and /V/X/a/b share /V/X/a, the base has one component left,
    // which gives one .., and the receiver's remainder c/f follows. A receiver beneath the base
    // has nothing to climb and starts with ./ instead.
    const struct
    {
        const char* receiver;
        const char* base;
        const char* expected;
    } cases[] = {
        {"/V/X/a/c/f", "/V/X/a/b", "../c/f"},
        {"/V/X/a/c", "/V/X/a", "./c"},
        {"/V/X/a", "/V/X/a", "."},
        {"/V/X/a", "/V/X/a/b", ".."},
        {"/V/X", "/V/X/a/b", "../.."},
        {"/V/X/a/b/c/d", "/V/X/a", "./b/c/d"},
        {"/V/X/a/c", "/V/X/a/b/", "../c"},        // a trailing separator changes nothing
        {"/V/X/a/c", "/V/X/a/b/../b/./", "../c"}, // the base is standardized
        {"/V/X/a/b/../c", "/V/X/a/b", "../c"},    // so is the receiver
        {"/c/d", "/a/b", "../../c/d"},            // only the root shared: climb, then descend
        {"/c", "/a", "../c"},
        {"/", "/a", ".."},
        {"/V/X/a b/with space", "/V/X/a b", "./with space"},
        {"/V/X/100%/#1?", "/V/X", "./100%/#1?"},
        {"/V/X/a", "/", "(nil)"}, // the base is the root
    };
    for (const auto& c : cases)
        EXPECT_EQ(relative(c.receiver, c.base), QString::fromUtf8(c.expected))
            << c.receiver << " from " << c.base;

    // Both sides have to be file URLs; a web receiver or an empty base gives std::nullopt.
    EXPECT_EQ(URLRelativeToURL(QUrl("https://example.org/a/b"), file("/a")), std::nullopt);
    EXPECT_EQ(URLRelativeToURL(file("/a/b"), QUrl()), std::nullopt);

    const auto spaced = URLRelativeToURL(file("/V/X/a b/c d"), file("/V/X/a b"));
    ASSERT_TRUE(spaced);
    EXPECT_TRUE(spaced->isRelative());
    EXPECT_TRUE(spaced->toString(QUrl::FullyEncoded).contains("%20")) << "escaped as URL text";
}

TEST(URLAdditions, ParentDirectoryComparesWholeComponents)
{
    // The row of /a and /ab/c is one that a plain prefix test would get wrong. A trailing
    // separator is ignored on either side, and a path is not its own parent.
    const struct
    {
        QUrl parent;
        QUrl child;
        bool expected;
    } cases[] = {
        {file("/a"), file("/a/b"), true},
        {file("/a"), file("/a/b/c"), true},
        {file("/"), file("/a"), true},
        {file("/a/"), file("/a/b"), true},
        {file("/a"), file("/a"), false},
        {file("/a"), file("/a/"), false},
        {file("/a"), file("/ab/c"), false},
        {file("/a"), file("/A/b"), false},
        {file("/a/b"), file("/a"), false},
        {QUrl("https://example.org/a"), file("/a/b"), false},
        {file("/a"), QUrl("https://example.org/a/b"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isParentDirectoryOfURL(c.parent, c.child), c.expected)
            << qPrintable(c.parent.toString()) << " of " << qPrintable(c.child.toString());
}

TEST(URLAdditions, FilePathsAndOrdering)
{
    // The trailing separator is dropped, but the root keeps its only one.
    EXPECT_EQ(fileSystemRepresentation(file(QString::fromUtf8("/tmp/caf\u00e9/"))), "/tmp/caf\xc3\xa9");
    EXPECT_EQ(fileSystemRepresentation(file("/")), "/");
    EXPECT_EQ(fileSystemRepresentation(QUrl("https://example.org/x")), "");

    EXPECT_EQ(initWithFilePath("/tmp/caf\xc3\xa9"), file(QString::fromUtf8("/tmp/caf\u00e9")));
    EXPECT_EQ(urlWithFilePath("/a b"), file("/a b"));
    // Bytes that are not strict UTF-8, an empty path and a null pointer each give an empty URL,
    // which a caller can test with isEmpty.
    for (const char* bad : {"/tmp/\xff", "/tmp/\xc0\xaf", "", static_cast<const char*>(nullptr)})
        EXPECT_TRUE(initWithFilePath(bad).isEmpty());

    // B is 0x42 and b is 0x62, so plain order puts the capital first. The localized comparison
    // calls the same pair equal and puts /alpha before /Zeta.
    EXPECT_EQ(compare(file("/a/B"), file("/a/b")), -1) << "upper case sorts first in plain order";
    EXPECT_EQ(compare(file("/a/b"), file("/a/b/")), 0);
    EXPECT_EQ(compare(file("/b"), file("/a")), 1);
    EXPECT_EQ(localizedCaseInsensitiveCompare(file("/a/B"), file("/a/b")), 0);
    EXPECT_EQ(localizedCaseInsensitiveCompare(file("/a/b"), file("/a/C")), -1);
    EXPECT_EQ(localizedCaseInsensitiveCompare(file("/Zeta"), file("/alpha")), 1);
}

TEST(URLAdditions, ASetIsSortedInPlainOrderWithEachURLOnce)
{
    // Characters sort by code value: in the fourth row the space is 0x20, # is 0x23 and % is 0x25,
    // with /a first as the shorter path. /x and /x/ count as one URL, kept without the separator.
    const struct
    {
        QStringList paths;
        QStringList expected;
    } cases[] = {
        {{"/a/b", "/a/B", "/a", "/Z"}, {"/Z", "/a", "/a/B", "/a/b"}},
        {{"/x/", "/y", "/x", "/y/"}, {"/x", "/y"}},
        {{"/c", "/a", "/b", "/a", "/c"}, {"/a", "/b", "/c"}},
        {{"/a b", "/a", "/a%b", "/a#b"}, {"/a", "/a b", "/a#b", "/a%b"}},
        {{"/"}, {"/"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        QList<QUrl> expected;
        for (const QString& path : c.expected)
            expected.append(file(path));
        QList<QUrl> urls;
        for (const QString& path : c.paths)
            urls.append(file(path));
        EXPECT_EQ(fileURLSet(c.paths), expected) << c.paths.join(u' ').toStdString();
        EXPECT_EQ(sortedURLSet(urls), expected) << c.paths.join(u' ').toStdString();
    }
}

TEST(URLAdditions, LinksAndKinds)
{
    FixtureTree fx;
    const QString d = fx.mkdir(fx.base() + "/kinds");
    // The length is given because the first byte is NUL; without it the array would end there and
    // the file would be empty.
    const QString plain = fx.writeFile(d + "/plain", QByteArray("\0\1\2", 3));
    const QString folder = fx.mkdir(d + "/folder");
    const QString app = fx.makeApplication(d, "App", "org.example.app");
    ASSERT_TRUE(makeSymlink(folder, d + "/link"));
    ASSERT_TRUE(makeSymlink(app, d + "/AppLink.app"));
    // The alias is made only where the folder's file system supports extended attributes;
    // elsewhere its row is skipped below.
    const bool aliases = platform::ExtendedAttributes::supported(d);
    if (aliases) {
        ASSERT_EQ(platform::Alias::createAlias(d + "/alias", plain), 0);
    }

    // Links are described as themselves, not as their targets: link points to a folder and
    // AppLink.app to a package, yet both report directory and package as false.
    const struct
    {
        const char* name;
        bool symlink, alias, directory, package;
        int link;
        const char* type;
    } cases[] = {
        {"plain", false, false, false, false, 0, "public.data"},
        {"folder", false, false, true, false, 0, "public.folder"},
        {"App.app", false, false, true, true, 0, "com.apple.application-bundle"},
        {"link", true, false, false, false, 1, "public.symlink"},
        {"AppLink.app", true, false, false, false, 1, "public.symlink"},
        {"alias", false, true, false, false, 1, "com.apple.alias-file"},
        {"missing", false, false, false, false, 0, ""},
    };
    for (const auto& c : cases) {
        if (!aliases && c.alias)
            continue;
        const QUrl u = file(d + "/" + c.name);
        EXPECT_EQ(isSymlink(u), c.symlink) << c.name;
        EXPECT_EQ(isAlias(u), c.alias) << c.name;
        EXPECT_EQ(isLink(u), c.link) << c.name;
        EXPECT_EQ(isDirectory(u), c.directory) << c.name;
        EXPECT_EQ(isPackage(u), c.package) << c.name;
        EXPECT_EQ(typeIdentifier(u), QLatin1String(c.type)) << c.name;
    }
    EXPECT_EQ(isLink(QUrl("https://example.org/")), 0);
    EXPECT_EQ(typeIdentifier(QUrl("https://example.org/")), "");
}

TEST(URLAdditions, FilesizeSumsEverythingBeneathAFolderButNotThroughLinks)
{
    FixtureTree fx;
    const QString d = fx.mkdir(fx.base() + "/sizes");
    // Kept outside the measured folder, so its 100000 bytes would show up in the sum only if the
    // link toBig were followed.
    const QString big = fx.mkdir(fx.base() + "/big");
    fx.writeFile(big + "/huge", QByteArray(100000, 'h'));

    fx.writeFile(d + "/one", QByteArray(100, '1'));
    fx.writeFile(d + "/.hidden/two", QByteArray(20, '2'));
    fx.writeFile(d + "/Thing.app/Contents/three", QByteArray(3, '3'));
    fx.mkdir(d + "/empty");
    const QString target = big;
    ASSERT_TRUE(makeSymlink(target, d + "/toBig"));

    // Encoded before counting, since the link stores bytes and a name outside ASCII has more bytes
    // than characters.
    const quint64 linkSize = quint64(QFile::encodeName(target).size()); // a link's size is its text
    EXPECT_EQ(filesize(file(d)), 100 + 20 + 3 + linkSize);
    EXPECT_EQ(filesize(file(d + "/one")), 100u);
    EXPECT_EQ(filesize(file(d + "/empty")), 0u);
    EXPECT_EQ(filesize(file(d + "/toBig")), linkSize) << "a link to a folder is not entered";
    EXPECT_EQ(filesize(file(d + "/missing")), 0u);
    EXPECT_EQ(filesize(QUrl("https://example.org/")), 0u);
}

TEST(URLAdditions, Dates)
{
    FixtureTree fx;
    const QString path = fx.writeFile(fx.base() + "/dated", "first");
    const QUrl u = file(path);
    EXPECT_TRUE(accessDate(u).has_value());
    EXPECT_TRUE(lastUsedDate(u).has_value());

    struct statx sx;
    // statx can succeed without a birth time, so the mask bit is checked too before the creation
    // date is tested.
    const bool birth = ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &sx) == 0 &&
                       (sx.stx_mask & STATX_BTIME);
    if (birth) {
        // Without the wait, the append could land in the same clock tick as the creation, and the
        // strict comparison would fail.
        ASSERT_TRUE(waitForFileClockPastBirth(path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("later");
        f.close();
        EXPECT_LT(*creationDate(u), *modificationDate(u));
    }

    const QUrl missing = file(fx.base() + "/missing");
    EXPECT_EQ(creationDate(missing), std::nullopt);
    EXPECT_EQ(modificationDate(missing), std::nullopt);
    EXPECT_EQ(accessDate(missing), std::nullopt);
    EXPECT_EQ(lastUsedDate(missing), std::nullopt);
    EXPECT_EQ(modificationDate(QUrl("https://example.org/")), std::nullopt);
}
