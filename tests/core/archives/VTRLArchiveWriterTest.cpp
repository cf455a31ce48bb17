// What the writer puts in the file, checked byte by byte with the independent walker.
#include "core/archives/VTRLArchive.h"
#include "core/archives/VTRLArchiveDelegate.h"

#include "tests/core/archives/ArchiveBytes.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScratchVolume.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/ExtendedAttributes.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes the items into an archive and walks the result.
ArchiveBytes::Walk writeAndWalk(const FixtureTree& fixture, const QStringList& items,
                                const std::optional<QVariantMap>& info = QVariantMap())
{
    const QString path = fixture.base() + "/out.vxa";
    VTRLArchive archive(QUrl::fromLocalFile(path));
    QList<QUrl> urls;
    for (const QString& item : items)
        urls.append(QUrl::fromLocalFile(item));
    archive.addURLs(urls);
    EXPECT_TRUE(archive.writeFilesAndInfo(info, nullptr));
    return ArchiveBytes::walk(fileContents(path));
}

// The places of the entries an archive holds, read back, sorted.
QStringList storedPaths(const QString& archivePath)
{
    VTRLArchive reader(QUrl::fromLocalFile(archivePath));
    reader.load();
    QStringList stored;
    for (const QUrl& url : reader.targetURLsOfEntries(reader.entries()))
        stored << url.toLocalFile();
    stored.sort();
    return stored;
}

QList<std::pair<qint32, quint32>> typesAndIDs(const ArchiveBytes::Walk& walk)
{
    QList<std::pair<qint32, quint32>> list;
    for (const ArchiveBytes::Chunk& c : walk.chunks)
        list.append({c.type, c.id});
    return list;
}

} // namespace

TEST(VTRLArchiveWriter, OneFolderWithTwoFilesGivesTheFixedChunkSequence)
{
    FixtureTree fixture;
    const QString folder = fixture.mkdir(fixture.base() + "/Folder");
    fixture.writeFile(folder + "/a.txt", "first file");
    fixture.writeFile(folder + "/b.txt", "second file");

    const ArchiveBytes::Walk walk = writeAndWalk(fixture, {folder});
    ASSERT_TRUE(walk.valid) << walk.error.toStdString();
    const QList<std::pair<qint32, quint32>> expected = {
        {1, 0},  {4, 1},   {11, 2},  {10, 3},  {9, 4},  {5, 5},  // a.txt
        {1, 6},  {4, 7},   {11, 8},  {10, 9},  {9, 10}, {5, 11}, // b.txt
        {2, 12}, {4, 13},  {11, 14}, {10, 15}, {9, 16}, {6, 17}, // the folder
        {3, 18}, {12, 19},
    };
    EXPECT_EQ(typesAndIDs(walk), expected);
    ASSERT_EQ(walk.chunks.size(), expected.size());

    // Directory info lists the files in listing order; the top level lists the folder.
    EXPECT_EQ(ArchiveBytes::number(walk.chunks[17].blocks[0]), 2u);
    EXPECT_EQ(ArchiveBytes::ids(walk.chunks[17].blocks[1]), (QList<quint32>{0, 6}));
    EXPECT_EQ(ArchiveBytes::number(walk.chunks[18].blocks[0]), 1u);
    EXPECT_EQ(ArchiveBytes::ids(walk.chunks[18].blocks[1]), QList<quint32>{12});
    // Files inside have empty icon blocks; the folder's holds a TIFF.
    for (int icon : {4, 10}) {
        EXPECT_EQ(walk.chunks[icon].blocks[0].uncompressed, 0u);
        EXPECT_EQ(walk.chunks[icon].blocks[0].stored, 0u);
    }
    const QByteArray tiff = walk.chunks[16].blocks[0].data;
    EXPECT_TRUE(tiff.startsWith(QByteArray("II*\0", 4)) || tiff.startsWith(QByteArray("MM\0*", 4)));
    const QImage icon = QImage::fromData(tiff, "TIFF");
    EXPECT_EQ(icon.size(), QSize(48, 48));
    // The files' data and paths.
    EXPECT_EQ(walk.chunks[0].stream->data, "first file");
    EXPECT_EQ(walk.chunks[6].stream->data, "second file");
    EXPECT_EQ(walk.chunks[1].blocks[0].data, QFile::encodeName(folder + "/a.txt") + '\0');
    EXPECT_EQ(walk.chunks[13].blocks[0].data, QFile::encodeName(folder) + '\0');
    EXPECT_EQ(ArchiveBytes::number(walk.chunks[5].blocks[0]), 10u);
    // Attributes and the archive information are keyed archives of dictionaries, written
    // even when empty.
    for (int keyed : {3, 9, 15, 19}) {
        const QVariantMap plist = platform::PropertyList::fromData(walk.chunks[keyed].blocks[0].data).toMap();
        EXPECT_EQ(plist.value("$archiver").toString(), "NSKeyedArchiver") << keyed;
    }
}

TEST(VTRLArchiveWriter, ArchiveInformationAndAttributesSurviveAReadBack)
{
    FixtureTree fixture;
    const QString file = fixture.writeFile(fixture.base() + "/f", "x");
    const bool attributes = platform::ExtendedAttributes::supported(file);
    if (attributes) {
        ASSERT_TRUE(platform::ExtendedAttributes::set(file, "com.example.kept", "value"));
        ASSERT_TRUE(platform::ExtendedAttributes::set(file, "com.example.empty", {}));
    }
    const QString path = fixture.base() + "/out.vxa";
    for (const std::optional<QVariantMap>& info :
         {std::optional<QVariantMap>(), std::optional<QVariantMap>(QVariantMap{{"date", "2024"}})}) {
        VTRLArchive writer(QUrl::fromLocalFile(path));
        writer.addURLs({QUrl::fromLocalFile(file)});
        ASSERT_TRUE(writer.writeFilesAndInfo(info, nullptr));
        VTRLArchive reader(QUrl::fromLocalFile(path));
        reader.load();
        EXPECT_EQ(reader.archiveInfo(), info.value_or(QVariantMap()));
        ASSERT_EQ(reader.entries().size(), 1);
        const std::optional<QVariantMap> stored = reader.entries()[0]->extendedAttributes();
        ASSERT_TRUE(stored);
        if (attributes) {
            EXPECT_EQ(stored->value("com.example.kept"), QVariant(QByteArray("value")));
            EXPECT_TRUE(platform::KeyedArchive::isNull(stored->value("com.example.empty")));
            EXPECT_EQ(stored->size(), 2);
        }
    }
}

TEST(VTRLArchiveWriter, StreamsAreCutIntoPiecesOfOneMebibyte)
{
    struct Case
    {
        qint64 size;
        QList<quint64> pieces;
    };
    const quint64 mib = 1048576;
    const QList<Case> cases = {
        {0, {0}},
        {1, {1}},
        {qint64(mib), {mib, 0}}, // the end shows only as an empty read
        {qint64(mib) + 1, {mib, 1}},
        {3 * qint64(mib) + 5, {mib, mib, mib, 5}},
    };
    for (const Case& c : cases) {
        FixtureTree fixture;
        QByteArray data(c.size, '\0');
        for (qint64 i = 0; i < c.size; ++i)
            data[i] = char((i * 7919) >> 3);
        const QString file = fixture.writeFile(fixture.base() + "/data.bin", data);
        const ArchiveBytes::Walk walk = writeAndWalk(fixture, {file});
        ASSERT_TRUE(walk.valid) << c.size;
        const ArchiveBytes::Stream stream = *walk.chunks[0].stream;
        EXPECT_EQ(stream.pieces, c.pieces) << c.size;
        EXPECT_EQ(stream.total, quint64(c.size)) << c.size;
        EXPECT_GT(stream.stored, 0u) << c.size;
        EXPECT_TRUE(stream.inflated) << c.size;
        EXPECT_EQ(stream.data, data) << c.size;
        EXPECT_EQ(ArchiveBytes::number(walk.chunks[5].blocks[0]), quint64(c.size)) << c.size;
    }
}

TEST(VTRLArchiveWriter, FieldsHaveTheirWidthsAndNamesTheirNul)
{
    FixtureTree fixture;
    const QString file = fixture.writeFile(fixture.base() + "/f", "x");
    ASSERT_TRUE(setMode(file, 0640));
    const bool root = ::geteuid() == 0;
    if (root) { // an owner this machine has no name for
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 54321, 0), 0);
    }

    const ArchiveBytes::Walk walk = writeAndWalk(fixture, {file});
    ASSERT_TRUE(walk.valid);
    const ArchiveBytes::Chunk& info = walk.chunks[1];
    ASSERT_EQ(info.type, 4);
    EXPECT_EQ(info.blocks[1].uncompressed, 4u); // uid
    EXPECT_EQ(info.blocks[3].uncompressed, 4u); // gid
    EXPECT_EQ(info.blocks[5].uncompressed, 2u); // mode
    EXPECT_EQ(ArchiveBytes::number(info.blocks[5]), quint64(0100640));
    EXPECT_EQ(walk.chunks[5].blocks[0].uncompressed, 8u); // size
    if (root) {
        EXPECT_EQ(ArchiveBytes::number(info.blocks[1]), 54321u);
        EXPECT_EQ(info.blocks[2].uncompressed, 0u); // no name: an empty block
        EXPECT_EQ(info.blocks[2].stored, 0u);
        EXPECT_EQ(info.blocks[4].uncompressed, 5u); // "root" and its NUL
        EXPECT_EQ(info.blocks[4].data, QByteArray("root\0", 5));
    }
}

TEST(VTRLArchiveWriter, LinksAtTheTopAreLinkEntriesWithTheirDestination)
{
    FixtureTree fixture;
    const QString target = fixture.writeFile(fixture.base() + "/target", "t");
    const QString link = fixture.base() + "/link";
    ASSERT_TRUE(QFile::link("target", link));

    const ArchiveBytes::Walk walk = writeAndWalk(fixture, {link});
    ASSERT_TRUE(walk.valid);
    const QList<std::pair<qint32, quint32>> expected = {{7, 0}, {4, 1}, {11, 2}, {10, 3},
                                                        {9, 4}, {8, 5}, {3, 6},  {12, 7}};
    EXPECT_EQ(typesAndIDs(walk), expected);
    EXPECT_EQ(ArchiveBytes::ids(walk.chunks[6].blocks[1]), QList<quint32>{0});
    EXPECT_EQ(ArchiveBytes::number(walk.chunks[5].blocks[0]), 2u);
    EXPECT_EQ(walk.chunks[5].blocks[1].data, QFile::encodeName(target) + '\0');
    EXPECT_EQ(ArchiveBytes::number(walk.chunks[1].blocks[5]) & 0170000, 0120000u); // the link's own mode
}

TEST(VTRLArchiveWriter, ResourceForksAreStreamsAndMissingOnesEmpty)
{
    FixtureTree fixture;
    if (!platform::ExtendedAttributes::supported(fixture.base()))
        GTEST_SKIP() << "user extended attributes are not supported here";
    const QString withFork = fixture.writeFile(fixture.base() + "/with", "data");
    const QString emptyFork = fixture.writeFile(fixture.base() + "/empty", "data");
    const QString without = fixture.writeFile(fixture.base() + "/without", "data");
    ASSERT_TRUE(platform::ExtendedAttributes::set(withFork, "com.apple.ResourceFork", "fork bytes"));
    ASSERT_TRUE(platform::ExtendedAttributes::set(emptyFork, "com.apple.ResourceFork", {}));

    const ArchiveBytes::Walk walk = writeAndWalk(fixture, {emptyFork, withFork, without});
    ASSERT_TRUE(walk.valid);
    // Entries are written in path order: empty, with, without; the fork is chunk 2 of each.
    const ArchiveBytes::Stream empty = *walk.chunks[2].stream;
    const ArchiveBytes::Stream with = *walk.chunks[8].stream;
    const ArchiveBytes::Stream none = *walk.chunks[14].stream;
    EXPECT_EQ(empty.pieces, QList<quint64>{0}); // opened but empty: one empty piece
    EXPECT_EQ(with.data, "fork bytes");
    EXPECT_EQ(none.total, 0u); // cannot be opened: 16 zero bytes
    EXPECT_EQ(none.stored, 0u);
    EXPECT_TRUE(none.pieces.isEmpty());
}

namespace {

// An archive already in place, to be rewritten: its bytes, and the folder it is alone in.
struct OldArchive
{
    explicit OldArchive(const QString& folder) : path(folder + "/old.vxa")
    {
        const QString item = fixture.writeFile(fixture.base() + "/kept.txt", "the old archive's item");
        VTRLArchive archive(QUrl::fromLocalFile(path));
        archive.addURLs({QUrl::fromLocalFile(item)});
        EXPECT_TRUE(archive.writeFilesAndInfo(std::nullopt, nullptr));
        bytes = fileContents(path);
    }
    // Untouched, and nothing (no working file) beside it.
    void expectUntouched(const char* what) const
    {
        EXPECT_EQ(fileContents(path), bytes) << what;
        EXPECT_EQ(folderEntries(QFileInfo(path).path()), QStringList{"old.vxa"}) << what;
    }
    FixtureTree fixture;
    QString path;
    QByteArray bytes;
};

// Cancels the write it reports on after `after` files.
class CancellingDelegate : public VTRLArchiveDelegate
{
public:
    explicit CancellingDelegate(quint64 after) : m_after(after) {}
    void archiveDidcompressEntry(VTRLArchive* archive, quint64 entry, quint64) override
    {
        if (entry >= m_after)
            archive->cancel();
    }

private:
    quint64 m_after;
};

QByteArray incompressible(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / qsizetype(sizeof(quint32)));
    return bytes;
}

} // namespace

TEST(VTRLArchiveWriter, AFailedOrCancelledRewriteLeavesTheOldArchiveByteForByte)
{
    FixtureTree fixture;
    const QString folder = fixture.mkdir(fixture.base() + "/archives");
    const QString items = fixture.mkdir(fixture.base() + "/items");
    for (const char* name : {"a", "b", "c"})
        fixture.writeFile(items + "/" + name, name);

    {
        OldArchive old(folder);
        VTRLArchive archive(QUrl::fromLocalFile(old.path));
        archive.addURLs({QUrl::fromLocalFile(items)});
        archive.cancel();
        EXPECT_FALSE(archive.writeFilesAndInfo(std::nullopt, nullptr));
        EXPECT_EQ(archive.writeError(), ECANCELED);
        old.expectUntouched("cancelled before it began");
    }
    {
        OldArchive old(folder);
        VTRLArchive archive(QUrl::fromLocalFile(old.path));
        archive.addURLs({QUrl::fromLocalFile(items)});
        EXPECT_FALSE(archive.writeFilesAndInfo(std::nullopt, std::make_shared<CancellingDelegate>(2)));
        EXPECT_EQ(archive.writeError(), ECANCELED);
        old.expectUntouched("cancelled half-way");
    }
    QDir(folder).removeRecursively();
    {
        // Nothing at the place before: a cancelled write leaves nothing there.
        fixture.mkdir(folder);
        VTRLArchive archive(QUrl::fromLocalFile(folder + "/new.vxa"));
        archive.addURLs({QUrl::fromLocalFile(items)});
        EXPECT_FALSE(archive.writeFilesAndInfo(std::nullopt, std::make_shared<CancellingDelegate>(1)));
        EXPECT_EQ(folderEntries(folder), QStringList());
    }
}

TEST(VTRLArchiveWriter, ARewriteThatFillsTheDiskLeavesTheOldArchiveByteForByte)
{
    ScratchVolume volume(1024 * 1024);
    if (!volume.isMounted())
        GTEST_SKIP() << "needs a small volume of its own to fill";
    FixtureTree fixture;
    const QString big = fixture.writeFile(fixture.base() + "/big", incompressible(2 * 1024 * 1024));
    OldArchive old(volume.root());
    VTRLArchive archive(QUrl::fromLocalFile(old.path));
    archive.addURLs({QUrl::fromLocalFile(big)});
    EXPECT_FALSE(archive.writeFilesAndInfo(std::nullopt, nullptr));
    EXPECT_EQ(archive.writeError(), ENOSPC);
    old.expectUntouched("the volume filled up half-way");
}

TEST(VTRLArchiveWriter, ItemsThatCannotBeReadAreLeftOutAndReported)
{
    FixtureTree fixture;
    const QString folder = fixture.mkdir(fixture.base() + "/archives");
    const QString path = folder + "/out.vxa";
    const QString fifo = fixture.base() + "/pipe";
    ASSERT_TRUE(makeFifo(fifo));
    const QString file = fixture.writeFile(fixture.base() + "/a", "a");
    const QString inFolder = fixture.writeFile(fixture.base() + "/F/kept", "kept");
    ASSERT_TRUE(makeFifo(fixture.base() + "/F/pipe"));
    const QString missing = fixture.base() + "/missing";

    // A named pipe cannot be archived and must not hang the writer; what can be read
    // is kept, and the answer says which were left out.
    VTRLArchive archive(QUrl::fromLocalFile(path));
    archive.addURLs({QUrl::fromLocalFile(file), QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(missing),
                     QUrl::fromLocalFile(fixture.base() + "/F")});
    EXPECT_FALSE(archive.writeFilesAndInfo(std::nullopt, nullptr));
    QStringList leftOut;
    for (const VTRLArchive::LeftOutItem& item : archive.leftOutItems())
        leftOut << item.url.toLocalFile() + ": " + QString::fromLocal8Bit(std::strerror(item.error));
    EXPECT_EQ(leftOut,
              (QStringList{fixture.base() + "/F/pipe: Operation not supported",
                           missing + ": No such file or directory", fifo + ": Operation not supported"}));
    const QStringList stored = storedPaths(path);
    EXPECT_EQ(stored, (QStringList{fixture.base() + "/F", inFolder, file}));
    EXPECT_EQ(folderEntries(folder), QStringList{"out.vxa"});

    // When nothing could be stored, there is no archive: not even a valid empty one.
    const QString none = folder + "/none.vxa";
    VTRLArchive empty(QUrl::fromLocalFile(none));
    empty.addURLs({QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(missing)});
    EXPECT_FALSE(empty.writeFilesAndInfo(std::nullopt, nullptr));
    EXPECT_EQ(empty.leftOutItems().size(), 2);
    EXPECT_EQ(empty.writeError(), ENOENT);
    EXPECT_EQ(folderEntries(folder), QStringList{"out.vxa"});

    VTRLArchive noContent(QUrl::fromLocalFile(path));
    EXPECT_FALSE(noContent.writeFilesAndInfo(std::nullopt, nullptr));
    VTRLArchive noURL;
    noURL.addURLs({QUrl::fromLocalFile(file)});
    EXPECT_FALSE(noURL.writeFilesAndInfo(std::nullopt, nullptr));
}

TEST(VTRLArchiveWriter, ARewriteKeepsTheReplacedArchivesMode)
{
    FixtureTree fixture;
    const QString file = fixture.writeFile(fixture.base() + "/a", "a");
    const QString path = fixture.base() + "/out.vxa";
    VTRLArchive first(QUrl::fromLocalFile(path));
    first.addURLs({QUrl::fromLocalFile(file)});
    ASSERT_TRUE(first.writeFilesAndInfo(std::nullopt, nullptr));
    const mode_t umask = ::umask(0);
    ::umask(umask);
    EXPECT_EQ(modeOf(path), 0666u & ~umask) << "a new archive is made as any new file";
    ASSERT_TRUE(setMode(path, 0640));
    VTRLArchive second(QUrl::fromLocalFile(path));
    second.addURLs({QUrl::fromLocalFile(file)});
    ASSERT_TRUE(second.writeFilesAndInfo(std::nullopt, nullptr));
    EXPECT_EQ(modeOf(path), 0640u);
}

TEST(VTRLArchiveWriter, AFolderThatCannotBeReadIsLeftOutRatherThanStoredEmpty)
{
    FixtureTree fixture;
    const QString folder = fixture.mkdir(fixture.base() + "/Folder");
    const QString kept = fixture.writeFile(folder + "/a.txt", "a");
    fixture.writeFile(folder + "/Sub/b.txt", "b");
    fixture.writeFile(folder + "/Sub/c.txt", "c");
    const std::string failing = QFile::encodeName(folder + "/Sub").toStdString();
    platform::DirectoryWalker::setListingFaultForTesting(
        [failing](std::string_view path) { return path == failing ? EIO : 0; });
    const QString path = fixture.base() + "/out.vxa";
    VTRLArchive archive(QUrl::fromLocalFile(path));
    archive.addURLs({QUrl::fromLocalFile(folder)});
    EXPECT_FALSE(archive.writeFilesAndInfo(std::nullopt, nullptr));
    platform::DirectoryWalker::setListingFaultForTesting({});

    ASSERT_EQ(archive.leftOutItems().size(), 1);
    EXPECT_EQ(archive.leftOutItems()[0].url, QUrl::fromLocalFile(folder + "/Sub"));
    EXPECT_EQ(archive.leftOutItems()[0].error, EIO);
    const QStringList stored = storedPaths(path);
    EXPECT_EQ(stored, (QStringList{folder, kept})) << "not even what was read of it";
}

TEST(VTRLArchiveWriter, HeaderTestTellsArchivesFromOtherFiles)
{
    FixtureTree fixture;
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool archive;
    };
    const QList<Case> cases = {
        {"valid", ArchiveBytes::Builder::header(QByteArray("vxa\0", 4), 1), true},
        {"version 2", ArchiveBytes::Builder::header(QByteArray("vxa\0", 4), 2), false},
        {"version 0", ArchiveBytes::Builder::header(QByteArray("vxa\0", 4), 0), false},
        {"no NUL after the letters", ArchiveBytes::Builder::header("vxaX", 1), false},
        {"other letters", ArchiveBytes::Builder::header(QByteArray("vxb\0", 4), 1), false},
        {"seven bytes", ArchiveBytes::Builder::header(QByteArray("vxa\0", 4), 1).left(7), false},
        {"empty", QByteArray(), false},
        {"a zip file", QByteArray("PK\x03\x04\x14\0\0\0", 8), false},
    };
    for (const Case& c : cases) {
        const QString path = fixture.writeFile(fixture.base() + "/h.vxa", c.bytes);
        EXPECT_EQ(VTRLArchive::canOpenArchiveAtURL(QUrl::fromLocalFile(path)), c.archive) << c.name;
    }
    EXPECT_FALSE(VTRLArchive::canOpenArchiveAtURL(QUrl::fromLocalFile(fixture.base() + "/missing.vxa")));
}
