// Disk-image archives: real images built at test time and read through the system's
// disk-image tool, and a fake tool that records what it is asked.
#include "core/archives/VTRLDiskImage.h"
#include "core/archives/VTRLArchive.h"
#include "core/archives/VTRLDiskImageDelegate.h"

#include "tests/support/DiskImageFixtures.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/LinkedPathFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"

#include "platform/fs/Alias.h"
#include "platform/fs/ExtendedAttributes.h"
#include "platform/plist/KeyedArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder, not a link to one.
bool isRealFolder(const QString& path)
{
    return S_ISDIR(statusOf(path).st_mode);
}

class DiskImageTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(tree.isValid());
        environment.set("XDG_CACHE_HOME", QFile::encodeName(tree.base() + QLatin1String("/cache")));
        environment.set("VANTREL_HDIUTIL", QByteArrayLiteral(VANTREL_BIN_DIR "/vantrel-hdiutil"));
    }

    QString volumes() const { return tree.base() + QLatin1String("/cache/vantrel/Volumes"); }
    // What is left in the volumes folder, the folder itself aside.
    QStringList leftInVolumes() const { return folderEntries(volumes()); }
    QString path(const QString& relative) const { return tree.base() + QLatin1Char('/') + relative; }

    // Builds base/<name> from the folder base/<content>.
    QString buildImage(const QString& content, const QString& name = QStringLiteral("Archive.vxa"))
    {
        QString error;
        const QString image = path(name);
        EXPECT_TRUE(buildDiskImage(path(content), QStringLiteral("Archive"), image, &error))
            << error.toStdString();
        return image;
    }

    FixtureTree tree;
    ScopedEnvironment environment;
};

// Real images need xorriso to build them and 7-Zip to read them.
class RealDiskImageTest : public DiskImageTest
{
protected:
    void SetUp() override
    {
        DiskImageTest::SetUp();
        const QString missing = diskImageToolsMissing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }

    bool attributesSupported() const { return platform::ExtendedAttributes::supported(tree.base()); }
};

TEST_F(RealDiskImageTest, Version3RestoresFilesFoldersLinksAndAliases)
{
    const QString library = QStringLiteral("content/Users/u/Library");
    tree.writeFile(path(library + QLatin1String("/Foo/a.txt")), "hello");
    tree.writeFile(path(library + QLatin1String("/Foo/empty")));
    tree.writeFile(path(library + QLatin1String("/Foo/Sub/b.txt")), "b");
    ASSERT_TRUE(makeSymlink(QStringLiteral("a.txt"), path(library + QLatin1String("/Foo/relative"))));
    ASSERT_TRUE(makeSymlink(QStringLiteral("/etc/hosts"), path(library + QLatin1String("/Foo/absolute"))));
    tree.writeFile(path(library + QLatin1String("/Prefs/p.plist")), "p");
    tree.writeFile(path(library + QString::fromUtf8("/Caf\u00e9.txt")), "caf");
    const QString aliasTarget = tree.writeFile(path(QStringLiteral("targets/t.txt")), "t");
    const bool aliases = attributesSupported();
    QList<QPair<QUrl, QUrl>> aliasMap{
        {QUrl::fromLocalFile(QStringLiteral("/Volumes/Old Title/Users/u/Library/Foo/Gone")),
         QUrl::fromLocalFile(QStringLiteral("/nonexistent/target"))}};
    if (aliases)
        aliasMap.append({QUrl::fromLocalFile(QStringLiteral("/Volumes/Old Title/Users/u/Library/Foo/Alias")),
                         QUrl::fromLocalFile(aliasTarget)});
    const QList<QUrl> fileList{QUrl(QStringLiteral("file:///Users/u/Library/Foo/")),
                               QUrl::fromLocalFile(QStringLiteral("/Users/u/Library/Prefs/p.plist")),
                               QUrl::fromLocalFile(QString::fromUtf8("/Users/u/Library/Caf\u00e9.txt")),
                               QUrl::fromLocalFile(QStringLiteral("/Users/u/Library/Missing"))};
    ASSERT_TRUE(writeArchiveInformation(path(QStringLiteral("content")), 3, fileList, aliasMap,
                                        QVariantMap{{"k", "v"}}));
    VTRLDiskImage image(QUrl::fromLocalFile(buildImage(QStringLiteral("content"))));

    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    EXPECT_EQ(image.version(), 3u);
    EXPECT_EQ(image.date(), QDateTime::fromSecsSinceEpoch(1300000000, Qt::UTC));
    // The item whose copy is missing from the image is left out; the others keep their order.
    EXPECT_EQ(image.fileList(), (QVariantList{fileList[0], fileList[1], fileList[2]}));
    EXPECT_EQ(image.aliasMap().size(), aliasMap.size());
    EXPECT_EQ(image.customArchiveInformation(), (QVariantMap{{"k", "v"}}));

    const QString destination = tree.mkdir(path(QStringLiteral("dest")));
    ASSERT_EQ(image.convert(QUrl::fromLocalFile(destination)), VTRLDiskImageResult::Done);
    const QString foo = destination + QLatin1String("/Users/u/Library/Foo");
    EXPECT_EQ(fileContents(foo + QLatin1String("/a.txt")), "hello");
    EXPECT_TRUE(pathExists(foo + QLatin1String("/empty")));
    EXPECT_EQ(QFileInfo(foo + QLatin1String("/empty")).size(), 0);
    EXPECT_EQ(fileContents(foo + QLatin1String("/Sub/b.txt")), "b");
    EXPECT_EQ(linkText(foo + QLatin1String("/relative")), QStringLiteral("a.txt"));
    EXPECT_EQ(linkText(foo + QLatin1String("/absolute")), QStringLiteral("/etc/hosts"));
    EXPECT_EQ(fileContents(destination + QLatin1String("/Users/u/Library/Prefs/p.plist")), "p");
    EXPECT_EQ(folderEntries(destination + QLatin1String("/Users/u/Library")).size(), 3)
        << "Foo, Prefs and the café file";
    if (aliases) {
        EXPECT_EQ(platform::Alias::aliasTarget(foo + QLatin1String("/Alias")), aliasTarget);
    }
    EXPECT_FALSE(pathExists(foo + QLatin1String("/Gone"))) << "an alias whose target is gone is dropped";

    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
    EXPECT_EQ(leftInVolumes(), QStringList());
}

TEST_F(RealDiskImageTest, Version1RestoresBelowTheDestinationAndWinsOverVersion3)
{
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1100000000, Qt::UTC);
    tree.writeFile(path(QStringLiteral("content/Prefs.plist")), "prefs");
    tree.writeFile(path(QStringLiteral("content/Folder/x.txt")), "x");
    ASSERT_TRUE(makeSymlink(QStringLiteral("x.txt"), path(QStringLiteral("content/Folder/inner"))));
    ASSERT_TRUE(makeSymlink(QStringLiteral("Folder/x.txt"), path(QStringLiteral("content/Link"))));
    ASSERT_TRUE(writeVersion1Information(path(QStringLiteral("content")),
                                         {{"CalendarDate", date},
                                          {"Prefs.plist", "~/Library/Preferences/a.plist"},
                                          {"Folder", "/Library/Stuff/Folder"},
                                          {"Link", "/Library/Stuff/link"}}));
    ASSERT_TRUE(writeArchiveInformation(path(QStringLiteral("content")), 3,
                                        {QUrl::fromLocalFile(QStringLiteral("/Folder"))}));
    VTRLDiskImage image(QUrl::fromLocalFile(buildImage(QStringLiteral("content"))));

    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    EXPECT_EQ(image.version(), 1u);
    EXPECT_EQ(image.date(), date);
    const QString mountPoint = image.mountPointURL().toLocalFile();
    EXPECT_EQ(image.fileList(), (QVariantList{mountPoint + "/Folder", "/Library/Stuff/Folder",
                                              mountPoint + "/Link", "/Library/Stuff/link",
                                              mountPoint + "/Prefs.plist", "~/Library/Preferences/a.plist"}));

    const QString destination = tree.mkdir(path(QStringLiteral("dest")));
    ASSERT_EQ(image.convert(QUrl::fromLocalFile(destination)), VTRLDiskImageResult::Done);
    EXPECT_EQ(fileContents(destination + tree.home() + QLatin1String("/Library/Preferences/a.plist")),
              "prefs");
    EXPECT_EQ(fileContents(destination + QLatin1String("/Library/Stuff/Folder/x.txt")), "x");
    EXPECT_EQ(linkText(destination + QLatin1String("/Library/Stuff/Folder/inner")), QStringLiteral("x.txt"));
    EXPECT_EQ(linkText(destination + QLatin1String("/Library/Stuff/link")), QStringLiteral("Folder/x.txt"));
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
}

// One entry that cannot be restored (its place climbs out of the destination, or its
// item is missing from the image) no longer stops the entries after it; the answer
// still tells that not everything came back. In place, a chosen item's former folder is
// made again when it is gone.
TEST_F(RealDiskImageTest, Version1RestoresEveryEntryButABadOne)
{
    tree.writeFile(path(QStringLiteral("content/A")), "a");
    tree.writeFile(path(QStringLiteral("content/B")), "b");
    tree.writeFile(path(QStringLiteral("content/C/c.txt")), "c");
    // Keys are read in order: the bad entries come first.
    ASSERT_TRUE(
        writeVersion1Information(path(QStringLiteral("content")), {{"A", "/../outside/a.txt"},
                                                                   {"Absent", "/Library/absent.txt"},
                                                                   {"B", "/Library/Gone/Deeper/b.txt"},
                                                                   {"C", "/Library/Folder/C"}}));
    VTRLDiskImage image(QUrl::fromLocalFile(buildImage(QStringLiteral("content"))));
    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    ASSERT_EQ(image.version(), 1u);

    const QString destination = tree.mkdir(path(QStringLiteral("dest")));
    EXPECT_EQ(image.convert(QUrl::fromLocalFile(destination)), VTRLDiskImageResult::Version1CopyFailed);
    EXPECT_EQ(fileContents(destination + QLatin1String("/Library/Gone/Deeper/b.txt")), "b");
    EXPECT_EQ(fileContents(destination + QLatin1String("/Library/Folder/C/c.txt")), "c");
    EXPECT_EQ(folderEntries(destination), QStringList{"Library"});

    // In place, beneath the system root, where /Library/Gone does not exist.
    const QString mountPoint = image.mountPointURL().toLocalFile();
    ASSERT_FALSE(pathExists(tree.path(QStringLiteral("/Library/Gone"))));
    EXPECT_EQ(image.extractContentURLs({QUrl::fromLocalFile(mountPoint + QLatin1String("/A")),
                                        QUrl::fromLocalFile(mountPoint + QLatin1String("/B")),
                                        QUrl::fromLocalFile(mountPoint + QLatin1String("/C"))}),
              VTRLDiskImageResult::Version1CopyFailed);
    EXPECT_EQ(fileContents(tree.path(QStringLiteral("/Library/Gone/Deeper/b.txt"))), "b");
    EXPECT_EQ(fileContents(tree.path(QStringLiteral("/Library/Folder/C/c.txt"))), "c");
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
}

// Chosen items go back to their former places beneath the system root, and only they;
// an item outside the image restores nothing. The image then goes to the Trash.
TEST_F(RealDiskImageTest, ChosenItemsGoBackToTheirPlacesAndTheImageToTheTrash)
{
    tree.writeFile(path(QStringLiteral("content/Users/u/a.txt")), "a");
    tree.writeFile(path(QStringLiteral("content/Users/u/b.txt")), "b");
    tree.writeFile(path(QStringLiteral("content/Users/u/Folder/c.txt")), "c");
    ASSERT_TRUE(writeArchiveInformation(path(QStringLiteral("content")), 3,
                                        {QUrl::fromLocalFile(QStringLiteral("/Users/u/a.txt")),
                                         QUrl::fromLocalFile(QStringLiteral("/Users/u/b.txt")),
                                         QUrl::fromLocalFile(QStringLiteral("/Users/u/Folder"))}));
    const QString imagePath = buildImage(QStringLiteral("content"));
    VTRLDiskImage image{QUrl::fromLocalFile(imagePath)};
    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    const QString mountPoint = image.mountPointURL().toLocalFile();

    EXPECT_EQ(image.extractContentURLs({QUrl::fromLocalFile(mountPoint + QLatin1String("/Users/u/a.txt")),
                                        QUrl::fromLocalFile(mountPoint + QLatin1String("/Users/u/Folder"))}),
              VTRLDiskImageResult::Done);
    EXPECT_EQ(fileContents(tree.path(QStringLiteral("/Users/u/a.txt"))), "a");
    EXPECT_EQ(fileContents(tree.path(QStringLiteral("/Users/u/Folder/c.txt"))), "c");
    EXPECT_FALSE(pathExists(tree.path(QStringLiteral("/Users/u/b.txt"))));

    const QString outside = tree.writeFile(path(QStringLiteral("outside.txt")), "o");
    EXPECT_EQ(image.extractContentURLs({QUrl::fromLocalFile(outside)}), VTRLDiskImageResult::CopyFailed);
    EXPECT_EQ(folderEntries(tree.path(QStringLiteral("/Users/u"))), (QStringList{"Folder", "a.txt"}));

    EXPECT_EQ(image.moveToTrash(), VTRLDiskImageResult::Done);
    EXPECT_FALSE(image.mounted());
    EXPECT_FALSE(pathExists(imagePath));
    EXPECT_EQ(leftInVolumes(), QStringList());
    EXPECT_EQ(image.moveToTrash(), VTRLDiskImageResult::TrashFailed) << "no image left to trash";
}

// A folder restored where one stands already is merged item by item, at every depth:
// what only the system has stays, what the image has replaces or joins it.
TEST_F(RealDiskImageTest, AFolderRestoredOntoAnExistingOneIsMerged)
{
    tree.writeFile(path(QStringLiteral("content/Users/u/Folder/c.txt")), "c");
    tree.writeFile(path(QStringLiteral("content/Users/u/Folder/Sub/new.txt")), "new");
    tree.writeFile(path(QStringLiteral("content/Users/u/Folder/Sub/old.txt")), "image's");
    tree.writeFile(path(QStringLiteral("content/Users/u/Folder/Sub/Deeper/d.txt")), "d");
    ASSERT_TRUE(writeArchiveInformation(path(QStringLiteral("content")), 3,
                                        {QUrl::fromLocalFile(QStringLiteral("/Users/u/Folder"))}));
    const QString folder = tree.path(QStringLiteral("/Users/u/Folder"));
    tree.writeFile(folder + QLatin1String("/keep.txt"), "keep");
    tree.writeFile(folder + QLatin1String("/Sub/old.txt"), "system's");
    tree.writeFile(folder + QLatin1String("/Sub/Deeper/stays.txt"), "stays");
    VTRLDiskImage image{QUrl::fromLocalFile(buildImage(QStringLiteral("content")))};
    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);

    EXPECT_EQ(image.extractContentURLs({QUrl::fromLocalFile(image.mountPointURL().toLocalFile() +
                                                            QLatin1String("/Users/u/Folder"))}),
              VTRLDiskImageResult::Done);
    EXPECT_EQ(folderEntries(folder), (QStringList{"Sub", "c.txt", "keep.txt"}));
    EXPECT_EQ(folderEntries(folder + QLatin1String("/Sub")), (QStringList{"Deeper", "new.txt", "old.txt"}));
    EXPECT_EQ(fileContents(folder + QLatin1String("/Sub/old.txt")), "image's");
    EXPECT_EQ(folderEntries(folder + QLatin1String("/Sub/Deeper")), (QStringList{"d.txt", "stays.txt"}));
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
}

// Restored in place, items reach their places through the system's own links, which
// root owns (as /home -> /usr/home on some systems), never through anybody else's.
TEST_F(RealDiskImageTest, ItemsGoBackInPlaceThroughTheSystemsOwnLinksOnly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to own the system's links and hand one to a user";
    tree.writeFile(path(QStringLiteral("content/Users/u/a.txt")), "a");
    ASSERT_TRUE(writeArchiveInformation(path(QStringLiteral("content")), 3,
                                        {QUrl::fromLocalFile(QStringLiteral("/Users/u/a.txt"))}));
    VTRLDiskImage image{QUrl::fromLocalFile(buildImage(QStringLiteral("content")))};
    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    const QList<QUrl> chosen{
        QUrl::fromLocalFile(image.mountPointURL().toLocalFile() + QLatin1String("/Users/u/a.txt"))};

    // <root>/Users -> <root>/usr/home, root's link.
    const QString homes = tree.mkdir(tree.path(QStringLiteral("/usr/home/u")));
    QDir(tree.path(QStringLiteral("/Users"))).removeRecursively();
    ASSERT_TRUE(makeSymlink(QStringLiteral("usr/home"), tree.path(QStringLiteral("/Users"))));
    EXPECT_EQ(image.extractContentURLs(chosen), VTRLDiskImageResult::Done);
    EXPECT_EQ(fileContents(homes + QLatin1String("/a.txt")), "a");
    EXPECT_TRUE(QFileInfo(tree.path(QStringLiteral("/Users"))).isSymLink());

    // The same link owned by a user leads nowhere.
    QFile::remove(homes + QLatin1String("/a.txt"));
    ASSERT_EQ(::lchown(QFile::encodeName(tree.path(QStringLiteral("/Users"))).constData(), 65534, 65534), 0);
    EXPECT_EQ(image.extractContentURLs(chosen), VTRLDiskImageResult::CopyFailed);
    EXPECT_EQ(folderEntries(homes), QStringList());
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
}

// Restored in place by root, an image's link is root's own once made; no other link of
// the image is then made through it. The crafted order: a link kept for a place where a
// folder stands, a link kept inside that folder, then a file that takes the folder's
// place.
TEST_F(RealDiskImageTest, NoLinkOfTheImageIsMadeThroughAnother)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the links made must be root's";
    // A folder of the system the image must not reach (its link's text is read beneath
    // the system root).
    const QString outside = tree.mkdir(tree.path(QStringLiteral("/etc/cron.d")));
    tree.writeFile(path(QStringLiteral("content/3F")), "f");
    ASSERT_TRUE(makeSymlink(QStringLiteral("/etc/cron.d"), path(QStringLiteral("content/1L"))));
    ASSERT_TRUE(makeSymlink(QStringLiteral("anything"), path(QStringLiteral("content/2M"))));
    ASSERT_TRUE(
        writeVersion1Information(path(QStringLiteral("content")),
                                 {{"1L", "/Users/u/l"}, {"2M", "/Users/u/l/m"}, {"3F", "/Users/u/l"}}));
    tree.mkdir(tree.path(QStringLiteral("/Users/u/l")));
    VTRLDiskImage image{QUrl::fromLocalFile(buildImage(QStringLiteral("content")))};
    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    const QString mountPoint = image.mountPointURL().toLocalFile();

    QList<QUrl> chosen;
    for (const char* name : {"/1L", "/2M", "/3F"})
        chosen.append(QUrl::fromLocalFile(mountPoint + QLatin1String(name)));
    image.extractContentURLs(chosen);
    EXPECT_EQ(folderEntries(outside), QStringList());
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
}

// Restored in place by root, nothing goes through a link an ordinary user owns on the
// way (planted in a folder of the user's, leading to a folder of root's): what lies
// behind it stays as it was. Root's own link leads there.
TEST_F(RealDiskImageTest, NothingIsRestoredInPlaceThroughAUsersLink)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "needs root, with links an ordinary user owns";
        GTEST_SKIP() << "needs root, with links an ordinary user owns";
    }
    using Owner = LinkedPathFixture::Owner;
    using Place = LinkedPathFixture::Place;
    const LinkedPathFixture links(tree.path(QStringLiteral("/links")));
    // An item's place beneath the system root, through a link of that owner and place.
    const auto former = [&](Owner owner, Place place, const char* name) {
        return links.through(owner, place, QString::fromLatin1(name)).mid(tree.root().size());
    };
    // At every such place the image holds a file for the victim's and a link of its own.
    QList<QUrl> fileList;
    for (const Owner owner : {Owner::User, Owner::Root}) {
        for (const Place place : {Place::Parent, Place::Above}) {
            tree.writeFile(path(QStringLiteral("content") + former(owner, place, "passwd")), "image's");
            ASSERT_TRUE(makeSymlink(QStringLiteral("folder/inside"),
                                    path(QStringLiteral("content") + former(owner, place, "planted"))));
            fileList << QUrl::fromLocalFile(former(owner, place, "passwd"))
                     << QUrl::fromLocalFile(former(owner, place, "planted"));
        }
    }
    ASSERT_TRUE(writeArchiveInformation(path(QStringLiteral("content")), 3, fileList));
    VTRLDiskImage image{QUrl::fromLocalFile(buildImage(QStringLiteral("content")))};
    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    const QString mountPoint = image.mountPointURL().toLocalFile();

    links.forEachLink([&](Owner owner, Place place, const std::string& what) {
        const QString before = links.snapshot();
        const int code =
            image.extractContentURLs({QUrl::fromLocalFile(mountPoint + former(owner, place, "passwd")),
                                      QUrl::fromLocalFile(mountPoint + former(owner, place, "planted"))});
        if (owner == Owner::User) {
            EXPECT_EQ(code, VTRLDiskImageResult::CopyFailed) << what;
            EXPECT_EQ(links.snapshot(), before) << what;
        } else if (place == Place::Above) {
            // Root's relative link. (Its absolute one is read beneath the system root,
            // where its text names nothing in this fixture.)
            EXPECT_EQ(code, VTRLDiskImageResult::Done) << what;
            EXPECT_EQ(fileContents(links.victim() + QLatin1String("/passwd")), "image's") << what;
            EXPECT_EQ(linkText(links.victim() + QLatin1String("/planted")), QStringLiteral("folder/inside"))
                << what;
        }
    });
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
}

// Restored by root into a folder of an ordinary user's, every item made there is that
// user's, as if the user had made it: files, folders made on the way, links (which root's
// later walks then never follow) and aliases. What goes into root's own folders stays
// root's.
TEST_F(RealDiskImageTest, ItemsRestoredIntoAUsersFolderAreTheUsers)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "needs root, restoring into an ordinary user's folder";
        GTEST_SKIP() << "needs root, restoring into an ordinary user's folder";
    }
    const auto giveToUser = [](const QString& item) {
        ASSERT_EQ(::lchown(QFile::encodeName(item).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    };
    const QString content = path(QStringLiteral("content"));
    tree.writeFile(content + QLatin1String("/Users/u/file.txt"), "f");
    tree.writeFile(content + QLatin1String("/Users/u/empty"));
    ASSERT_TRUE(makeSymlink(QStringLiteral("file.txt"), content + QLatin1String("/Users/u/link")));
    tree.writeFile(content + QLatin1String("/Users/u/Folder/inner.txt"), "i");
    ASSERT_TRUE(
        makeSymlink(QStringLiteral("inner.txt"), content + QLatin1String("/Users/u/Folder/innerLink")));
    tree.writeFile(content + QLatin1String("/Users/u/Merged/new.txt"), "n");
    tree.writeFile(content + QLatin1String("/Users/u/Missing/Deeper/x.txt"), "x");
    tree.writeFile(content + QLatin1String("/Library/root.txt"), "r");
    const QStringList items{"/Users/u/file.txt", "/Users/u/empty",  "/Users/u/link",
                            "/Users/u/Folder",   "/Users/u/Merged", "/Users/u/Missing/Deeper/x.txt",
                            "/Library/root.txt"};
    QList<QUrl> fileList;
    for (const QString& item : items)
        fileList << QUrl::fromLocalFile(item);
    const bool aliases = attributesSupported();
    QList<QPair<QUrl, QUrl>> aliasMap;
    if (aliases)
        aliasMap.append({QUrl::fromLocalFile(QStringLiteral("/Volumes/Old/Users/u/Folder/Alias")),
                         QUrl::fromLocalFile(tree.writeFile(path(QStringLiteral("targets/t.txt")), "t"))});
    ASSERT_TRUE(writeArchiveInformation(content, 3, fileList, aliasMap));
    VTRLDiskImage image{QUrl::fromLocalFile(buildImage(QStringLiteral("content")))};
    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    QList<QUrl> chosen;
    for (const QString& item : items)
        chosen << QUrl::fromLocalFile(image.mountPointURL().toLocalFile() + item);

    // In place, the user's home holds a folder of the user's to merge into and a file of
    // root's to replace.
    const QString home = tree.mkdir(tree.path(QStringLiteral("/Users/u")));
    giveToUser(home);
    giveToUser(tree.mkdir(home + QLatin1String("/Merged")));
    tree.writeFile(home + QLatin1String("/file.txt"), "old");
    const QString destination = tree.mkdir(path(QStringLiteral("dest")));
    giveToUser(destination);

    QStringList usersItems{"/Users/u/file.txt",
                           "/Users/u/empty",
                           "/Users/u/link",
                           "/Users/u/Folder",
                           "/Users/u/Folder/inner.txt",
                           "/Users/u/Folder/innerLink",
                           "/Users/u/Merged/new.txt",
                           "/Users/u/Missing",
                           "/Users/u/Missing/Deeper",
                           "/Users/u/Missing/Deeper/x.txt"};
    if (aliases)
        usersItems << QStringLiteral("/Users/u/Folder/Alias");
    const struct
    {
        const char* what;
        std::function<int()> restore;
        QString top;
        uid_t libraryOwner;
    } cases[] = {
        {"in place", [&] { return image.extractContentURLs(chosen); }, tree.root(), 0},
        {"below the user's folder", [&] { return image.convert(QUrl::fromLocalFile(destination)); },
         destination, kUnprivilegedUid},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.restore(), VTRLDiskImageResult::Done) << c.what;
        EXPECT_EQ(fileContents(c.top + QLatin1String("/Users/u/file.txt")), "f") << c.what;
        EXPECT_EQ(linkText(c.top + QLatin1String("/Users/u/link")), QStringLiteral("file.txt")) << c.what;
        for (const QString& item : std::as_const(usersItems)) {
            const struct stat st = statusOf(c.top + item);
            EXPECT_EQ(st.st_uid, kUnprivilegedUid) << c.what << ": " << item.toStdString();
            EXPECT_EQ(st.st_gid, kUnprivilegedGid) << c.what << ": " << item.toStdString();
        }
        EXPECT_EQ(statusOf(c.top + QLatin1String("/Library/root.txt")).st_uid, c.libraryOwner) << c.what;
    }
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
}

// Restored as root, nothing is writable by group or others, whatever the image's modes
// and whatever umask the program was started with: folders 0755, files 0644, programs
// keep their own execute bits.
TEST_F(RealDiskImageTest, WhatRootRestoresIsNobodyElsesToWriteWhateverTheUmask)
{
    if (::geteuid() != 0) {
        if (rootTestsRequired())
            FAIL() << "needs root: the modes of what root restores";
        GTEST_SKIP() << "needs root: the modes of what root restores";
    }
    const QString content = path(QStringLiteral("content"));
    const struct
    {
        const char* item;
        mode_t inImage;
        mode_t restored;
    } items[] = {
        {"/Users/u/Open", 0777, 0755},      {"/Users/u/Open/file.txt", 0666, 0644},
        {"/Users/u/Open/tool", 0777, 0755}, {"/Users/u/Open/private", 0700, 0700},
        {"/Users/u/loose.txt", 0666, 0644},
    };
    for (const auto& i : items) {
        const QString at = content + QLatin1String(i.item);
        if (QLatin1String(i.item).endsWith(QLatin1String("Open")))
            tree.mkdir(at);
        else
            tree.writeFile(at, "x");
    }
    for (const auto& i : items)
        setMode(content + QLatin1String(i.item), i.inImage);
    ASSERT_TRUE(writeArchiveInformation(content, 3,
                                        {QUrl::fromLocalFile(QStringLiteral("/Users/u/Open")),
                                         QUrl::fromLocalFile(QStringLiteral("/Users/u/loose.txt"))},
                                        {}));
    VTRLDiskImage image{QUrl::fromLocalFile(buildImage(QStringLiteral("content")))};
    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    const QString destination = tree.mkdir(path(QStringLiteral("dest")));
    {
        const mode_t previous = ::umask(0);
        const auto restoreUmask = qScopeGuard([previous] { ::umask(previous); });
        ASSERT_EQ(image.convert(QUrl::fromLocalFile(destination)), VTRLDiskImageResult::Done);
    }
    // The folders made on the way are root's 0755 too.
    for (const char* made : {"/Users", "/Users/u"})
        EXPECT_EQ(modeOf(destination + QLatin1String(made)), 0755u) << made;
    for (const auto& i : items)
        EXPECT_EQ(modeOf(destination + QLatin1String(i.item)), i.restored) << i.item;
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
}

// A link an image restores into a user's folder is the user's, so a later restore as
// root never follows it: the crafted image first plants a link to a folder of root's, then
// restores a file "inside" it.
TEST_F(RealDiskImageTest, ALinkRestoredIntoAUsersFolderLeadsNoLaterRestoreElsewhere)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "needs root, restoring into an ordinary user's folder";
        GTEST_SKIP() << "needs root, restoring into an ordinary user's folder";
    }
    const QString victim = tree.writeFile(tree.path(QStringLiteral("/victim/passwd")), "root's");
    tree.writeFile(path(QStringLiteral("content/2F")), "image's");
    ASSERT_TRUE(makeSymlink(QStringLiteral("/victim"), path(QStringLiteral("content/1L"))));
    ASSERT_TRUE(writeVersion1Information(path(QStringLiteral("content")),
                                         {{"1L", "/Users/u/planted"}, {"2F", "/Users/u/planted/passwd"}}));
    const QString home = tree.mkdir(tree.path(QStringLiteral("/Users/u")));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    VTRLDiskImage image{QUrl::fromLocalFile(buildImage(QStringLiteral("content")))};
    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    const QString mountPoint = image.mountPointURL().toLocalFile();

    EXPECT_EQ(image.extractContentURLs({QUrl::fromLocalFile(mountPoint + QLatin1String("/1L"))}),
              VTRLDiskImageResult::Done);
    EXPECT_EQ(linkText(home + QLatin1String("/planted")), QStringLiteral("/victim"));
    EXPECT_EQ(statusOf(home + QLatin1String("/planted")).st_uid, kUnprivilegedUid);
    EXPECT_EQ(image.extractContentURLs({QUrl::fromLocalFile(mountPoint + QLatin1String("/2F"))}),
              VTRLDiskImageResult::Version1CopyFailed);
    EXPECT_EQ(fileContents(victim), "root's");
    EXPECT_EQ(folderEntries(tree.path(QStringLiteral("/victim"))), QStringList{"passwd"});
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
}

TEST_F(RealDiskImageTest, AnItemIsRestoredOverItemsOfItsOwnKindOnly)
{
    tree.writeFile(path(QStringLiteral("content/Folder/c.txt")), "c");
    tree.writeFile(path(QStringLiteral("content/file.txt")), "file");
    tree.mkdir(path(QStringLiteral("content/Empty")));
    ASSERT_TRUE(makeSymlink(QStringLiteral("Folder"), path(QStringLiteral("content/LinkToFolder"))));
    ASSERT_TRUE(makeSymlink(QStringLiteral("Folder"), path(QStringLiteral("content/LinkOverLink"))));
    VTRLDiskImage image{QUrl::fromLocalFile(buildImage(QStringLiteral("content")))};
    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    const QString mountPoint = image.mountPointURL().toLocalFile();

    const QString destination = tree.mkdir(path(QStringLiteral("restored")));
    const QString inPlace = destination + QLatin1Char('/');
    tree.writeFile(inPlace + QLatin1String("LinkToFolder/keep.txt"), "keep");
    tree.writeFile(inPlace + QLatin1String("file.txt/keep.txt"), "keep");
    tree.writeFile(inPlace + QLatin1String("Empty"), "mine");
    ASSERT_TRUE(makeSymlink(QStringLiteral("elsewhere"), inPlace + QLatin1String("LinkOverLink")));
    tree.writeFile(inPlace + QLatin1String("Folder/other.txt"), "other");
    struct Case
    {
        const char* name;
        bool restored;
    };
    const QList<Case> cases{
        {"LinkToFolder", false}, // a link to a folder, where a real folder is
        {"file.txt", false},     // a file, where a real folder is
        {"Empty", false},        // a folder, where a file is
        {"LinkOverLink", true},  // a link, where a link is: replaced
        {"Folder", true},        // a folder, where a folder is: merged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            image.extractFileAtURL(QUrl::fromLocalFile(mountPoint + QLatin1Char('/') + QLatin1String(c.name)),
                                   QUrl::fromLocalFile(destination), nullptr),
            c.restored)
            << c.name;
    }
    EXPECT_EQ(fileContents(inPlace + QLatin1String("LinkToFolder/keep.txt")), "keep");
    EXPECT_EQ(fileContents(inPlace + QLatin1String("file.txt/keep.txt")), "keep");
    EXPECT_EQ(fileContents(inPlace + QLatin1String("Empty")), "mine");
    EXPECT_EQ(linkText(inPlace + QLatin1String("LinkOverLink")), QStringLiteral("Folder"));
    EXPECT_EQ(folderEntries(inPlace + QLatin1String("Folder")), (QStringList{"c.txt", "other.txt"}));
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
}

// Images whose information names places outside the destination, or sources outside
// the image, write nothing there and read nothing from there.
TEST_F(RealDiskImageTest, CraftedListsWriteNothingOutsideTheDestination)
{
    struct Case
    {
        const char* name;
        std::function<void(DiskImageTest&)> fill; // the content folder, base/content
        int expectedCode;
        QStringList expectedInDestination;
        std::function<void(const QString& destination)> check = {};
    };
    const QString outside = path(QStringLiteral("outside"));
    const QString secret = path(QStringLiteral("secret"));
    const QList<Case> cases{
        {"a version 1 path climbing out",
         [](DiskImageTest& t) {
             t.tree.writeFile(t.path(QStringLiteral("content/A")), "a");
             writeVersion1Information(t.path(QStringLiteral("content")), {{"A", "/../outside/a.txt"}});
         },
         VTRLDiskImageResult::Version1CopyFailed,
         {}},
        {"a version 1 home path climbing out",
         [](DiskImageTest& t) {
             t.tree.writeFile(t.path(QStringLiteral("content/A")), "a");
             writeVersion1Information(t.path(QStringLiteral("content")),
                                      {{"A", "~/../../../../outside/a.txt"}});
         },
         VTRLDiskImageResult::Version1CopyFailed,
         {}},
        {"a version 1 key naming a path inside the image",
         [](DiskImageTest& t) {
             t.tree.writeFile(t.path(QStringLiteral("content/Dir/A")), "a");
             writeVersion1Information(t.path(QStringLiteral("content")), {{"Dir/A", "/a.txt"}});
         },
         VTRLDiskImageResult::Version1CopyFailed,
         {}},
        {"a version 1 key naming the image's parent",
         [](DiskImageTest& t) {
             t.tree.writeFile(t.path(QStringLiteral("content/A")), "a");
             writeVersion1Information(t.path(QStringLiteral("content")), {{"..", "/up"}});
         },
         VTRLDiskImageResult::Version1CopyFailed,
         {}},
        {"a version 1 link restored first, then written through",
         [outside](DiskImageTest& t) {
             makeSymlink(outside, t.path(QStringLiteral("content/L")));
             t.tree.writeFile(t.path(QStringLiteral("content/M")), "m");
             writeVersion1Information(t.path(QStringLiteral("content")), {{"L", "/l"}, {"M", "/l/m.txt"}});
         },
         VTRLDiskImageResult::Done,
         {"l"},
         [](const QString& destination) {
             // The link came last: the later item had made a real folder in its place.
             EXPECT_TRUE(isRealFolder(destination + "/l"));
             EXPECT_EQ(fileContents(destination + "/l/m.txt"), "m");
         }},
        {"version 3 lists climbing out of the destination and of the image",
         [outside, secret](DiskImageTest& t) {
             t.tree.writeFile(t.path(QStringLiteral("content/Users/u/ok.txt")), "ok");
             // A link in the image to a folder outside it, and an item listed through it.
             makeSymlink(secret, t.path(QStringLiteral("content/Users/u/peek")));
             writeArchiveInformation(
                 t.path(QStringLiteral("content")), 3,
                 {QUrl(QStringLiteral("file:///Users/u/../../../outside/x")),
                  QUrl(QStringLiteral("file:///Users/u/peek/s.txt")),
                  QUrl::fromLocalFile(QStringLiteral("/Users/u/ok.txt"))},
                 {{QUrl(QStringLiteral("file:///Volumes/T/../../../outside/alias")),
                   QUrl::fromLocalFile(secret)},
                  {QUrl(QStringLiteral("file:///Volumes/T/Users/../../../outside/alias2")),
                   QUrl::fromLocalFile(secret)}});
         },
         VTRLDiskImageResult::Done,
         {"Users"},
         [](const QString& destination) {
             EXPECT_EQ(folderEntries(destination + "/Users/u"), QStringList{"ok.txt"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path(QStringLiteral("content"))).removeRecursively();
        QDir(path(QStringLiteral("dest"))).removeRecursively();
        tree.mkdir(path(QStringLiteral("content")));
        tree.mkdir(outside);
        tree.writeFile(secret + QLatin1String("/s.txt"), "secret");
        c.fill(*this);
        VTRLDiskImage image(QUrl::fromLocalFile(buildImage(QStringLiteral("content"))));
        ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
        const QString destination = tree.mkdir(path(QStringLiteral("dest")));
        EXPECT_EQ(image.convert(QUrl::fromLocalFile(destination)), c.expectedCode);
        EXPECT_EQ(folderEntries(outside), QStringList());
        EXPECT_EQ(folderEntries(destination), c.expectedInDestination);
        if (c.check)
            c.check(destination);
        EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
    }
}

TEST_F(RealDiskImageTest, InformationFilesDecideVersionAndFileList)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& content)> information;
        quint64 version;
        QStringList fileList; // paths relative to the mount point ("@...") or former paths
    };
    const QList<Case> cases{
        {"no information: the top items but the volume's own",
         [](const QString&) {},
         0,
         {"@/Users", "@/zzz"}},
        {"information that is no keyed archive: none at all",
         [](const QString& content) {
             QFile f(content + "/.VantrelArchiveInformation");
             f.open(QIODevice::WriteOnly);
             f.write("not an archive");
         },
         0,
         {"@/.VantrelArchiveInformation", "@/Users", "@/zzz"}},
        {"version 7 is read like version 3",
         [](const QString& content) {
             writeArchiveInformation(content, 7,
                                     {QUrl::fromLocalFile("/Users/u/f.txt"), QUrl::fromLocalFile("/none")});
         },
         7,
         {"/Users/u/f.txt"}},
        {"a version 1 file that is no property list: no items",
         [](const QString& content) {
             QFile f(content + "/VantrelInfo");
             f.open(QIODevice::WriteOnly);
             f.write("garbage");
         },
         1,
         {}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString content = path(QStringLiteral("content"));
        QDir(content).removeRecursively();
        tree.writeFile(content + QLatin1String("/Users/u/f.txt"), "f");
        tree.writeFile(content + QLatin1String("/zzz"), "z");
        tree.writeFile(content + QLatin1String("/.DS_Store"), "ds");
        tree.mkdir(content + QLatin1String("/.Trashes"));
        tree.mkdir(content + QLatin1String("/fseventsd"));
        c.information(content);
        VTRLDiskImage image(QUrl::fromLocalFile(buildImage(QStringLiteral("content"))));
        ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
        EXPECT_EQ(image.version(), c.version);
        QStringList listed;
        for (const QVariant& item : image.fileList()) {
            const QString p = item.toUrl().toLocalFile();
            listed << (p.startsWith(image.mountPointURL().toLocalFile())
                           ? QLatin1Char('@') + p.mid(image.mountPointURL().toLocalFile().size())
                           : p);
        }
        EXPECT_EQ(listed, c.fileList);
        const QString destination = tree.mkdir(path(QStringLiteral("dest-%1").arg(++run)));
        EXPECT_EQ(image.convert(QUrl::fromLocalFile(destination)), VTRLDiskImageResult::Done);
        EXPECT_EQ(folderEntries(destination).isEmpty(), c.version != 7)
            << "only version 7 has something to restore";
        EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
    }
}

TEST_F(RealDiskImageTest, HeaderTestTellsVxaArchivesFromDiskImagesAndRefusesARenamedZip)
{
    tree.writeFile(path(QStringLiteral("content/Users/u/a.txt")), "a");
    const QUrl diskImage = QUrl::fromLocalFile(buildImage(QStringLiteral("content")));
    VTRLArchive vxa(QUrl::fromLocalFile(path(QStringLiteral("New.vxa"))));
    vxa.addURLs({QUrl::fromLocalFile(path(QStringLiteral("content/Users/u/a.txt")))});
    ASSERT_TRUE(vxa.writeFilesAndInfo(std::nullopt, nullptr));
    QProcess zip;
    zip.start(QStringLiteral("/usr/bin/7zz"), {"a", "-tzip", "-bd", path(QStringLiteral("Zipped.vxa")),
                                               path(QStringLiteral("content/Users/u/a.txt"))});
    ASSERT_TRUE(zip.waitForFinished(60000));
    ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("Zipped.vxa"))));

    EXPECT_TRUE(VTRLArchive::canOpenArchiveAtURL(vxa.archiveURL()));
    EXPECT_FALSE(VTRLArchive::canOpenArchiveAtURL(diskImage));
    EXPECT_FALSE(VTRLArchive::canOpenArchiveAtURL(QUrl::fromLocalFile(path(QStringLiteral("Zipped.vxa")))));

    // Taken for a disk image, the zip does not mount, and there is nothing to restore.
    for (const QString& name : {QStringLiteral("Zipped.vxa"), QStringLiteral("New.vxa")}) {
        SCOPED_TRACE(name.toStdString());
        VTRLDiskImage image(QUrl::fromLocalFile(path(name)));
        EXPECT_EQ(image.mount(), VTRLDiskImageResult::MountFailed);
        EXPECT_EQ(image.version(), 0u);
        EXPECT_FALSE(image.mounted());
        const QString destination = tree.mkdir(path(QStringLiteral("dest")));
        EXPECT_EQ(image.convert(QUrl::fromLocalFile(destination)), VTRLDiskImageResult::Done);
        EXPECT_EQ(folderEntries(destination), QStringList());
        EXPECT_EQ(leftInVolumes(), QStringList());
    }
}

TEST_F(RealDiskImageTest, AttachAndDetachLeaveNoFolderBehind)
{
    tree.writeFile(path(QStringLiteral("content/Users/u/a.txt")), "a");
    VTRLDiskImage image(QUrl::fromLocalFile(buildImage(QStringLiteral("content"))));
    const QString nominal = volumes() + QLatin1String("/Archive");
    EXPECT_FALSE(image.mounted());
    EXPECT_EQ(image.mountPointURL().toLocalFile(), nominal);

    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    EXPECT_TRUE(image.mounted());
    const QString mountPoint = image.mountPointURL().toLocalFile();
    EXPECT_NE(mountPoint, nominal);
    EXPECT_EQ(QFileInfo(mountPoint).path(), volumes());
    ASSERT_TRUE(pathExists(mountPoint));
    EXPECT_EQ(modeOf(mountPoint), 0700u);
    EXPECT_EQ(fileContents(mountPoint + QLatin1String("/Users/u/a.txt")), "a");
    EXPECT_EQ(image.fileURL(QUrl::fromLocalFile(mountPoint + QLatin1String("/Users/u/a.txt")),
                            QUrl::fromLocalFile(QStringLiteral("/somewhere"))),
              QUrl::fromLocalFile(QStringLiteral("/somewhere/Users/u/a.txt")));
    EXPECT_EQ(
        image.fileURL(QUrl::fromLocalFile(QStringLiteral("/Volumes/Archive/x")), QUrl::fromLocalFile("/d")),
        QUrl());

    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
    EXPECT_FALSE(image.mounted());
    EXPECT_EQ(leftInVolumes(), QStringList());
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done) << "nothing left to detach";
}

TEST_F(RealDiskImageTest, ImagesWhoseNamesHoldNewlinesLeaveNoCopyBehind)
{
    tree.writeFile(path(QStringLiteral("content/Users/u/a.txt")), "a");
    const QString built = buildImage(QStringLiteral("content"));
    for (const QString& name : {QStringLiteral("Ar\nchive.vxa"), QStringLiteral("Archive\n.vxa")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QFile::copy(built, path(name)));
        VTRLDiskImage image(QUrl::fromLocalFile(path(name)));
        ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
        ASSERT_TRUE(image.mounted());
        EXPECT_EQ(fileContents(image.mountPointURL().toLocalFile() + QLatin1String("/Users/u/a.txt")), "a");
        EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
        EXPECT_EQ(leftInVolumes(), QStringList());
    }
}

TEST_F(RealDiskImageTest, AMountPointThisObjectDidNotAttachIsLeftAlone)
{
    tree.writeFile(path(QStringLiteral("content/Users/u/a.txt")), "a");
    VTRLDiskImage image(QUrl::fromLocalFile(buildImage(QStringLiteral("content"))));
    const QString foreign = tree.writeFile(volumes() + QLatin1String("/Archive/open.txt"), "busy");
    EXPECT_FALSE(image.mounted());
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::StillMounted);
    EXPECT_EQ(image.mount(), VTRLDiskImageResult::StillMounted);
    EXPECT_FALSE(image.mounted());
    EXPECT_EQ(fileContents(foreign), "busy");
    EXPECT_EQ(leftInVolumes(), QStringList{"Archive"});
}

TEST_F(RealDiskImageTest, TitlesThatNameNoFolderNeverMount)
{
    tree.writeFile(path(QStringLiteral("content/Users/u/a.txt")), "a");
    const QString built = buildImage(QStringLiteral("content"));
    // Titles "", "." and "..".
    for (const QString& name : {QStringLiteral(".vxa"), QStringLiteral("..vxa"), QStringLiteral("...vxa")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QFile::copy(built, path(name)));
        VTRLDiskImage image(QUrl::fromLocalFile(path(name)));
        EXPECT_TRUE(image.mountPointURL().isEmpty());
        EXPECT_EQ(image.mount(), VTRLDiskImageResult::MountFailed);
        EXPECT_FALSE(image.mounted());
        EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
        EXPECT_EQ(leftInVolumes(), QStringList());
    }
}

TEST_F(RealDiskImageTest, MakingImagesIsNotSupportedHere)
{
    const QString item = tree.writeFile(path(QStringLiteral("items/a.txt")), "a");
    VTRLDiskImage image(QUrl::fromLocalFile(path(QStringLiteral("New.vxa"))));
    EXPECT_EQ(image.createWithContentURLs({QUrl::fromLocalFile(item)}),
              VTRLDiskImageResult::SparseImageNotCreated);
    EXPECT_FALSE(image.sparseImageExists());
    EXPECT_FALSE(image.diskImageExists());

    // Compressing an image that exists: no compressed image, the old one untouched.
    tree.writeFile(path(QStringLiteral("content/Users/u/a.txt")), "a");
    VTRLDiskImage old(QUrl::fromLocalFile(buildImage(QStringLiteral("content"))));
    const QByteArray before = fileContents(old.url().toLocalFile());
    EXPECT_EQ(old.compress(), VTRLDiskImageResult::SparseImageNotCreated);
    EXPECT_EQ(fileContents(old.url().toLocalFile()), before);

    // Making a new image in place of one that exists: the old one stays where it was,
    // also while it is mounted.
    EXPECT_EQ(old.createWithContentURLs({QUrl::fromLocalFile(item)}),
              VTRLDiskImageResult::SparseImageNotCreated);
    EXPECT_EQ(fileContents(old.url().toLocalFile()), before);
    ASSERT_EQ(old.mount(), VTRLDiskImageResult::Done);
    EXPECT_EQ(old.createWithContentURLs({QUrl::fromLocalFile(item)}),
              VTRLDiskImageResult::SparseImageNotCreated);
    EXPECT_EQ(fileContents(old.url().toLocalFile()), before);
    EXPECT_FALSE(old.sparseImageExists());
    EXPECT_EQ(leftInVolumes(), QStringList());
}

// ---- A fake tool -------------------------------------------------------------------

// Records each run as one line, arguments ended by "|"; attaches by copying
// $FAKE_CONTENT, mounts the sparse image as an empty folder, and detaches and ejects by
// removing the folder (unless $FAKE_KEEP). With $FAKE_CHATTY it writes a megabyte to
// each of its outputs, after the mount point.

class FakeToolDiskImageTest : public DiskImageTest
{
protected:
    void SetUp() override
    {
        DiskImageTest::SetUp();
        const QString fake = tree.writeFile(path(QStringLiteral("fake-hdiutil")), kFakeDiskImageTool);
        ASSERT_TRUE(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        environment.set("VANTREL_HDIUTIL", QFile::encodeName(fake));
        environment.set("FAKE_LOG", QFile::encodeName(path(QStringLiteral("log"))));
        environment.set("FAKE_CONTENT", QFile::encodeName(tree.mkdir(path(QStringLiteral("content")))));
        environment.set("FAKE_VOLUMES", QFile::encodeName(volumes()));
        tree.mkdir(volumes());
    }

    // The runs recorded since the last call.
    QStringList runs()
    {
        const QStringList lines =
            QString::fromUtf8(fileContents(path(QStringLiteral("log")))).split('\n', Qt::SkipEmptyParts);
        QFile::remove(path(QStringLiteral("log")));
        return lines;
    }
};

TEST_F(FakeToolDiskImageTest, EachCommandGetsItsArgumentList)
{
    VTRLDiskImage image(QUrl::fromLocalFile(path(QStringLiteral("Archive.vxa"))));
    const QString sparse = path(QStringLiteral("Archive.sparseimage"));
    const QString image_ = path(QStringLiteral("Archive.vxa"));

    EXPECT_EQ(image.createSparseImageWithSize(4 * 1024 * 1024), VTRLDiskImageResult::Done);
    EXPECT_EQ(image.createSparseImageWithSize(100000000), VTRLDiskImageResult::Done);
    EXPECT_EQ(runs(),
              (QStringList{
                  "create|-size|10485760b|-quiet|-type|SPARSE|-fs|HFS+|-volname|Archive|" + sparse + "|",
                  "create|-size|150000000b|-quiet|-type|SPARSE|-fs|HFS+|-volname|Archive|" + sparse + "|"}));

    ASSERT_EQ(image.mountSparseImage(), VTRLDiskImageResult::Done);
    const QString sparseMount = volumes() + QLatin1String("/Archive-sparse");
    EXPECT_EQ(image.mountPointURL().toLocalFile(), sparseMount);
    EXPECT_EQ(image.ejectSparseImage(), VTRLDiskImageResult::Done);
    EXPECT_TRUE(image.diskImageExists()) << "the ejected sparse image became the image file";
    EXPECT_FALSE(image.sparseImageExists());
    EXPECT_EQ(runs(), (QStringList{"mount|-quiet|-private|-nobrowse|" + sparse + "|",
                                   "eject|-quiet|" + sparseMount + "|"}));

    EXPECT_EQ(image.compress(), VTRLDiskImageResult::Done);
    EXPECT_EQ(runs(), (QStringList{"convert|" + image_ + "|-o|" + image.temporaryURL().toLocalFile() +
                                   "|-ov|-quiet|-format|UDZO|-imagekey|zlib-level=9|"}));
    EXPECT_EQ(image.temporaryURL().fileName(), QStringLiteral("Archive.vxa.dmg"));

    ASSERT_EQ(image.mountDiskImage(), VTRLDiskImageResult::Done);
    const QString attached = volumes() + QLatin1String("/Archive-fake");
    EXPECT_EQ(image.mountPointURL().toLocalFile(), attached);
    EXPECT_EQ(image.unmountDiskImage(), VTRLDiskImageResult::Done);
    EXPECT_EQ(runs(), (QStringList{"attach|" + image_ + "|-mountpoint|" + volumes() +
                                       "/Archive|-quiet|-private|-nobrowse|-readonly|",
                                   "detach|-force|-quiet|" + attached + "|"}));
}

TEST_F(FakeToolDiskImageTest, AChattyToolDoesNotStallAndASurvivingMountPointIsReported)
{
    tree.writeFile(path(QStringLiteral("Archive.vxa")), "image");
    {
        ScopedEnvironment chatty("FAKE_CHATTY", "1");
        VTRLDiskImage image(QUrl::fromLocalFile(path(QStringLiteral("Archive.vxa"))));
        ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
        EXPECT_TRUE(image.mounted());
        EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
    }
    ScopedEnvironment keep("FAKE_KEEP", "1");
    VTRLDiskImage image(QUrl::fromLocalFile(path(QStringLiteral("Archive.vxa"))));
    ASSERT_EQ(image.mount(), VTRLDiskImageResult::Done);
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::StillMounted);
    EXPECT_TRUE(image.mounted());
}

TEST_F(FakeToolDiskImageTest, AHungToolEndsAtItsTimeOutWhileTheMainThreadServesEvents)
{
    const QString hung =
        tree.writeFile(path(QStringLiteral("hung-hdiutil")), QByteArray("#!/bin/sh\nexec sleep 600\n"));
    QFile::setPermissions(hung, QFile::ReadOwner | QFile::ExeOwner);
    ScopedEnvironment hanging("VANTREL_HDIUTIL", QFile::encodeName(hung));
    tree.writeFile(path(QStringLiteral("Archive.vxa")), "image");
    VTRLDiskImage::setToolTimeout(std::chrono::milliseconds(300));
    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    VTRLDiskImage image(QUrl::fromLocalFile(path(QStringLiteral("Archive.vxa"))));
    EXPECT_EQ(image.mountDiskImage(), VTRLDiskImageResult::MountFailed);
    VTRLDiskImage::setToolTimeout({});
    EXPECT_TRUE(timerFired);
    EXPECT_FALSE(image.mounted());
    EXPECT_EQ(VTRLDiskImage::toolTimeout(), VTRLDiskImage::kToolTimeout);
}

TEST_F(FakeToolDiskImageTest, AReportedMountPointOutsideTheVolumesFolderIsNotTaken)
{
    // A tool that names some other folder (here the home) is not believed.
    const QString fake = tree.writeFile(path(QStringLiteral("lying-hdiutil")),
                                        QByteArray("#!/bin/sh\nprintf '%s\\0' \"$HOME\"\n"));
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::ExeOwner);
    ScopedEnvironment lying("VANTREL_HDIUTIL", QFile::encodeName(fake));
    tree.writeFile(path(QStringLiteral("Archive.vxa")), "image");
    VTRLDiskImage image(QUrl::fromLocalFile(path(QStringLiteral("Archive.vxa"))));
    EXPECT_EQ(image.mount(), VTRLDiskImageResult::MountFailed);
    EXPECT_FALSE(image.mounted());
}

class RecordingDelegate : public VTRLDiskImageDelegate
{
public:
    void diskImageDidCreateSparseImage(VTRLDiskImage*) override { messages << "create"; }
    void diskImageDidMountSparseImage(VTRLDiskImage*) override { messages << "mountSparse"; }
    void diskImageDidCompress(VTRLDiskImage*) override { messages << "compress"; }
    void diskImageDidUnmountSparseImage(VTRLDiskImage*) override { messages << "unmountSparse"; }
    void diskImageDidCopyFilesToSparseImage(VTRLDiskImage*) override { messages << "copy"; }
    void diskImageDidExtractFiles(VTRLDiskImage*) override { messages << "extract"; }
    void diskImageDidMount(VTRLDiskImage*) override { messages << "mount"; }
    void diskImageDidUnmount(VTRLDiskImage*) override { messages << "unmount"; }
    QStringList messages;
};

TEST_F(FakeToolDiskImageTest, CreatingFillsTheSparseImageAndRecordsLinksAndAliases)
{
    const QString items = tree.mkdir(path(QStringLiteral("items")));
    tree.writeFile(items + QLatin1String("/Folder/f.txt"), "f");
    tree.mkdir(items + QLatin1String("/Folder/Empty"));
    ASSERT_TRUE(makeSymlink(items + QLatin1String("/Folder/f.txt"), items + QLatin1String("/Folder/inner")));
    ASSERT_TRUE(makeSymlink(QStringLiteral("/etc/hosts"), items + QLatin1String("/Outer")));
    const QString target = tree.writeFile(path(QStringLiteral("targets/t.txt")), "t");
    const bool aliases = platform::ExtendedAttributes::supported(tree.base()) &&
                         platform::Alias::createAlias(items + QLatin1String("/Alias"), target) == 0;
    QList<QUrl> urls{QUrl::fromLocalFile(items + QLatin1String("/Folder")),
                     QUrl::fromLocalFile(items + QLatin1String("/Outer"))};
    if (aliases)
        urls.append(QUrl::fromLocalFile(items + QLatin1String("/Alias")));

    VTRLDiskImage image(QUrl::fromLocalFile(path(QStringLiteral("Archive.vxa"))));
    auto delegate = std::make_shared<RecordingDelegate>();
    image.setDelegate(delegate);
    ASSERT_EQ(image.createWithContentURLs(urls, QVariantMap{{"k", "v"}}), VTRLDiskImageResult::Done);
    EXPECT_EQ(delegate->messages, (QStringList{"create", "mountSparse", "copy"}));

    const QString root = image.mountPointURL().toLocalFile();
    EXPECT_EQ(fileContents(root + items + QLatin1String("/Folder/f.txt")), "f");
    EXPECT_TRUE(isRealFolder(root + items + QLatin1String("/Folder/Empty")));
    EXPECT_EQ(linkText(root + items + QLatin1String("/Folder/inner")), QStringLiteral("./f.txt"))
        << "a link into the archived items points at their copy";
    EXPECT_EQ(linkText(root + items + QLatin1String("/Outer")), QStringLiteral("/etc/hosts"));
    EXPECT_FALSE(pathExists(root + items + QLatin1String("/Alias"))) << "aliases are recorded, not copied";

    bool ok = false;
    const QVariantMap information =
        platform::KeyedArchive::unarchivedObject(
            fileContents(root + QLatin1String("/.VantrelArchiveInformation")), {}, &ok)
            .toMap();
    ASSERT_TRUE(ok);
    EXPECT_EQ(information.value("version").toLongLong(), 3);
    QVariantList stored;
    for (const QUrl& url : urls)
        stored.append(url);
    EXPECT_EQ(information.value("fileList").toList(), stored);
    EXPECT_EQ(information.value("customArchiveInformation").toMap(), (QVariantMap{{"k", "v"}}));
    const auto storedAliases =
        information.value("aliasMap").value<platform::KeyedArchive::Dictionary>().entries;
    if (aliases) {
        ASSERT_EQ(storedAliases.size(), 1);
        EXPECT_EQ(storedAliases[0].first.toUrl(), QUrl::fromLocalFile("/Volumes/Archive" + items + "/Alias"));
        EXPECT_EQ(storedAliases[0].second.toUrl(), QUrl::fromLocalFile(target));
    }

    delegate->messages.clear();
    EXPECT_EQ(image.unmount(), VTRLDiskImageResult::Done);
    EXPECT_EQ(delegate->messages, QStringList{"unmountSparse"});
    EXPECT_TRUE(image.diskImageExists());
    EXPECT_FALSE(image.isSparseImage());
}

} // namespace
