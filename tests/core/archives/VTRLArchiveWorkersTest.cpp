// Archives on every core: eight workers write the bytes one writes, restore the same
// tree, stop cleanly on a cancel, and fail a damaged file whichever worker meets it;
// progress counts what is written, and there are as many workers as usable cores; the
// buffers and blocks of pieces are reused while workers exist and given back after the
// last; a piece deflated from and into blocks is the stream one call makes.
#include "core/archives/VTRLArchive.h"
#include "core/archives/VTRLArchiveDelegate.h"
#include "core/archives/VTRLArchiveRecords.h"
#include "core/archives/VTRLArchive_Pieces.h"
#include "core/archives/VTRLDirectoryEntry.h"
#include "core/archives/VTRLFileEntry.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include "platform/fs/ExtendedAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr qint64 kMiB = 1048576;
constexpr int kManyWorkers = 8;

// Bytes that do not deflate.
QByteArray noise(qint64 length, quint32 seed)
{
    QByteArray bytes((length + 3) / 4 * 4, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    bytes.truncate(length);
    return bytes;
}

// Content that differs from piece to piece: some pieces noise, which deflates slowly,
// some runs of letters, which deflate fast, so that workers finish pieces out of order.
QByteArray content(qint64 length, quint32 seed)
{
    QByteArray bytes(length, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 start = 0; start < length; start += kMiB) {
        const qint64 n = std::min(kMiB, length - start);
        char* piece = bytes.data() + start;
        if (generator.bounded(2) == 0) {
            for (qint64 run = 0; run < n; run += 4096)
                std::memset(piece + run, 'a' + int(generator.bounded(26)),
                            size_t(std::min<qint64>(4096, n - run)));
        } else {
            std::memcpy(piece, noise(n, generator.generate()).constData(), size_t(n));
        }
    }
    return bytes;
}

// Lines of words, like a log: deflating them at level 9 takes several times as long as
// deflating noise, so a piece of them is still being coded when many after it are done.
QByteArray logLines(qint64 length, quint32 seed)
{
    static const char* const words[] = {"error", "warning", "info",  "debug", "user", "session",
                                        "cache", "index",   "value", "key",   "path", "folder"};
    QRandomGenerator generator(seed);
    QByteArray bytes;
    bytes.reserve(length + 128);
    for (int line = 0; bytes.size() < length; ++line) {
        for (int i = 0; i < 12; ++i)
            bytes += QByteArray(words[generator.bounded(12)]) + ' ';
        bytes += QByteArray::number(line) + '\n';
    }
    bytes.truncate(length);
    return bytes;
}

// What a tree is, item by item: type, permission bits, size, a checksum of the contents,
// the link text and the attributes. Owners are left out: restoring gives them by rules
// of its own.
QStringList snapshot(const QString& root)
{
    QStringList lines;
    const std::function<void(const QString&, const QString&)> visit = [&](const QString& path,
                                                                          const QString& relative) {
        const struct stat st = statusOf(path);
        QString line = relative + QStringLiteral(" mode %1").arg(st.st_mode & 07777, 0, 8);
        if (S_ISLNK(st.st_mode)) {
            line += " link " + QDir::cleanPath(linkText(path));
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            uLong crc = crc32(0, nullptr, 0);
            qint64 size = 0;
            if (file.open(QIODevice::ReadOnly)) {
                QByteArray buffer(4 * kMiB, Qt::Uninitialized);
                qint64 n = 0;
                while ((n = file.read(buffer.data(), buffer.size())) > 0) {
                    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.constData()), uInt(n));
                    size += n;
                }
            }
            line += QStringLiteral(" file %1 crc %2").arg(size).arg(crc, 8, 16, QLatin1Char('0'));
        } else if (S_ISDIR(st.st_mode)) {
            line += " folder";
        }
        if (!S_ISLNK(st.st_mode)) {
            for (const QString& name : platform::ExtendedAttributes::list(path).value_or(QStringList()))
                line +=
                    " " + name + "=" +
                    QString::fromLatin1(platform::ExtendedAttributes::get(path, name).value_or("?").toHex());
        }
        lines << line;
        if (S_ISDIR(st.st_mode)) {
            for (const QString& name : folderEntries(path))
                visit(path + "/" + name, relative + "/" + name);
        }
    };
    visit(root, QStringLiteral("."));
    return lines;
}

// The archive of the items written with `workers` workers; its bytes, or "<failed>".
QByteArray archiveWith(int workers, const QString& archivePath, const QStringList& items)
{
    VTRLArchive archive(QUrl::fromLocalFile(archivePath));
    archive.setWorkerCount(workers);
    QList<QUrl> urls;
    for (const QString& item : items)
        urls.append(QUrl::fromLocalFile(item));
    archive.addURLs(urls);
    if (!archive.writeFilesAndInfo(QVariantMap{{"note", "workers"}}, nullptr))
        return "<failed>";
    return fileContents(archivePath);
}

// Restores the archive with `workers` workers into a new folder; answers the folder.
QString restoreWith(int workers, const QString& archivePath, const QString& destination)
{
    QDir().mkpath(destination);
    VTRLArchive archive(QUrl::fromLocalFile(archivePath));
    archive.setWorkerCount(workers);
    archive.load();
    archive.convert(QUrl::fromLocalFile(destination));
    return destination;
}

// Writes the tree with one worker and with eight, expects the same bytes, restores each
// archive with as many workers as wrote it, and expects the source tree both times.
void expectSameArchiveAndTree(const FixtureTree& fixture, const QString& tree, const char* name)
{
    const QStringList source = snapshot(tree);
    const QString one = fixture.base() + "/one.vxa";
    const QString many = fixture.base() + "/many.vxa";
    const QByteArray oneBytes = archiveWith(1, one, {tree});
    const QByteArray manyBytes = archiveWith(kManyWorkers, many, {tree});
    ASSERT_NE(oneBytes, "<failed>") << name;
    EXPECT_EQ(manyBytes.size(), oneBytes.size()) << name;
    EXPECT_TRUE(manyBytes == oneBytes) << name << ": the archives differ";
    for (const auto& [workers, archive] : {std::pair{1, one}, std::pair{kManyWorkers, many}}) {
        const QString out = restoreWith(workers, archive, fixture.base() + "/out");
        EXPECT_EQ(snapshot(out + tree), source) << name << " restored with " << workers << " workers";
        QDir(out).removeRecursively();
    }
}

} // namespace

TEST(VTRLArchiveWorkers, EightWorkersWriteTheBytesOfOneAndRestoreTheSameTree)
{
    struct Case
    {
        const char* name;
        std::function<void(const FixtureTree&, const QString&)> build;
    };
    const QList<Case> cases = {
        {"empty files",
         [](const FixtureTree& f, const QString& tree) {
             f.writeFile(tree + "/empty");
             f.writeFile(tree + "/sub/empty");
             f.writeFile(tree + "/sub/deeper/empty");
             f.mkdir(tree + "/void");
         }},
        {"files of whole pieces",
         [](const FixtureTree& f, const QString& tree) {
             // Each ends with an empty piece; the neighbours end just before and after.
             for (qint64 pieces : {1, 2, 3, 7})
                 f.writeFile(tree + QStringLiteral("/whole%1").arg(pieces),
                             content(pieces * kMiB, quint32(pieces)));
             f.writeFile(tree + "/short", content(2 * kMiB - 1, 20));
             f.writeFile(tree + "/long", content(2 * kMiB + 1, 21));
         }},
        {"many small files",
         [](const FixtureTree& f, const QString& tree) {
             QRandomGenerator generator(7);
             for (int i = 0; i < 400; ++i)
                 f.writeFile(tree + QStringLiteral("/d%1/f%2").arg(i % 13).arg(i),
                             content(generator.bounded(20000), quint32(i)));
         }},
        {"a slow large file among thousands of small ones",
         [](const FixtureTree& f, const QString& tree) {
             // More small pieces than workers times anything but a large bound may wait
             // behind the slow pieces, before and after them in the archive.
             for (int i = 0; i < 1500; ++i)
                 f.writeFile(tree + QStringLiteral("/a%1/f%2").arg(i % 7).arg(i),
                             content(1 + (i * 37) % 3000, quint32(i)));
             f.writeFile(tree + "/b-log", logLines(6 * kMiB + 11, 9));
             for (int i = 0; i < 1500; ++i)
                 f.writeFile(tree + QStringLiteral("/c%1/f%2").arg(i % 7).arg(i),
                             content(1 + (i * 53) % 3000, quint32(i + 5000)));
         }},
        {"a slow large file before more than the memory bound of fast ones",
         [](const FixtureTree& f, const QString& tree) {
             // The pieces behind the log's fill the bound on what may wait; those of runs
             // of letters deflate to little and make room before the log's are done.
             f.writeFile(tree + "/a-log", logLines(2 * kMiB + 3, 10));
             for (int i = 0; i < 48; ++i)
                 f.writeFile(tree + QStringLiteral("/b/f%1").arg(i, 2, 10, QLatin1Char('0')),
                             content(600 * 1024 + i * 1000, quint32(i + 9000)));
         }},
        {"attributes, resource forks, modes and links",
         [](const FixtureTree& f, const QString& tree) {
             const QString plain = f.writeFile(tree + "/plain", content(3 * kMiB + 5, 30));
             const QString forked = f.writeFile(tree + "/sub/forked", content(kMiB, 31));
             const QString secret = f.writeFile(tree + "/sub/secret", "secret");
             setMode(secret, 0600);
             setMode(tree + "/sub", 0750);
             makeSymlink("plain", tree + "/link");
             if (platform::ExtendedAttributes::supported(tree)) {
                 platform::ExtendedAttributes::set(plain, "com.example.tag", "blue");
                 platform::ExtendedAttributes::set(plain, "com.example.empty", {});
                 platform::ExtendedAttributes::set(forked, "com.apple.ResourceFork", content(60000, 32));
                 platform::ExtendedAttributes::set(tree + "/sub", "com.example.folder", "yes");
             }
         }},
    };
    for (const Case& c : cases) {
        FixtureTree fixture;
        const QString tree = fixture.mkdir(fixture.base() + "/tree");
        c.build(fixture, tree);
        expectSameArchiveAndTree(fixture, tree, c.name);
    }
}

TEST(VTRLArchiveWorkers, AThreeGibibyteSparseFileIsWrittenAndRestoredTheSameWay)
{
    // Beyond what 31 and 32 bits hold of a piece's place, with marks so that a piece
    // written in the wrong place shows; the holes deflate fast.
    FixtureTree fixture;
    const QString tree = fixture.mkdir(fixture.base() + "/tree");
    const QString sparse = tree + "/sparse";
    const qint64 length = 3 * 1024 * kMiB;
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(length));
        for (qint64 offset : {qint64(0), kMiB - 3, 2048 * kMiB - 7, 2048 * kMiB + 5 * kMiB, length - 4096}) {
            ASSERT_TRUE(file.seek(offset));
            file.write(content(4096, quint32(offset)));
        }
    }
    fixture.writeFile(tree + "/after", "after");
    expectSameArchiveAndTree(fixture, tree, "sparse");
}

namespace {

// Cancels the write it reports on at the first file, while pieces of the next are in flight.
class CancelAtFirstFile : public VTRLArchiveDelegate
{
public:
    void archiveDidcompressEntry(VTRLArchive* archive, quint64, quint64) override { archive->cancel(); }
};

// The threads of this process.
int threadCount()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

TEST(VTRLArchiveWorkers, ACancelMidWriteLeavesNoArchiveNoFileAndNoWorker)
{
    FixtureTree fixture;
    const QString tree = fixture.mkdir(fixture.base() + "/tree");
    fixture.writeFile(tree + "/a", "first");
    fixture.writeFile(tree + "/b", content(24 * kMiB, 40));
    fixture.writeFile(tree + "/c", content(8 * kMiB, 41));
    const QString folder = fixture.mkdir(fixture.base() + "/archives");
    const QString old = fixture.writeFile(folder + "/old.vxa", "the archive in place");

    // A whole write first: threads that the process starts once, on its first thread
    // or its first icon, are there before the count.
    ASSERT_NE(archiveWith(kManyWorkers, fixture.base() + "/whole.vxa", {tree}), "<failed>");
    const int threads = threadCount();
    for (const QString& target : {folder + "/new.vxa", old}) {
        VTRLArchive archive(QUrl::fromLocalFile(target));
        archive.setWorkerCount(kManyWorkers);
        archive.addURLs({QUrl::fromLocalFile(tree)});
        EXPECT_FALSE(archive.writeFilesAndInfo(std::nullopt, std::make_shared<CancelAtFirstFile>()));
        EXPECT_EQ(archive.writeError(), ECANCELED);
        EXPECT_EQ(folderEntries(folder), QStringList{"old.vxa"}) << target.toStdString();
        EXPECT_EQ(fileContents(old), "the archive in place") << target.toStdString();
        EXPECT_EQ(threadCount(), threads) << "every worker has ended";
    }
}

namespace {

// Where each piece of the first entry's data stream lies in the archive: offset of its
// stored bytes and their length.
QList<std::pair<qint64, qint64>> piecesOfFirstEntry(const QByteArray& archive)
{
    QList<std::pair<qint64, qint64>> pieces;
    const auto u64 = [&](qint64 at) { return qint64(qFromLittleEndian<quint64>(archive.constData() + at)); };
    qint64 at = 8 + 8; // the archive's header, the entry's chunk header
    const qint64 end = at + 16 + u64(at + 8);
    for (at += 16; at < end; at += 16 + u64(at + 8))
        pieces.append({at + 16, u64(at + 8)});
    return pieces;
}

} // namespace

TEST(VTRLArchiveWorkers, ADamagedPieceFailsItsFileWhicheverWorkerInflatesIt)
{
    FixtureTree fixture;
    const QString tree = fixture.mkdir(fixture.base() + "/tree");
    const QByteArray big = content(12 * kMiB + 99, 50);
    fixture.writeFile(tree + "/a-big", big);
    fixture.writeFile(tree + "/b-other", "kept");
    const QString archivePath = fixture.base() + "/a.vxa";
    const QByteArray sound = archiveWith(1, archivePath, {tree});
    const QList<std::pair<qint64, qint64>> pieces = piecesOfFirstEntry(sound);
    ASSERT_EQ(pieces.size(), 13);

    for (int damaged : {0, 5, 11, 12}) {
        QByteArray bytes = sound;
        // Garbage in the middle of the piece's stream: its lengths still add up, its data not.
        const auto [offset, length] = pieces[damaged];
        for (qint64 i = length / 3; i < length / 3 + 8; ++i)
            bytes[offset + i] = char(bytes[offset + i] ^ 0x5a);
        fixture.writeFile(archivePath, bytes);
        for (int workers : {1, kManyWorkers}) {
            const QString out = restoreWith(workers, archivePath, fixture.base() + "/out");
            const QString where = QStringLiteral("piece %1, %2 workers").arg(damaged).arg(workers);
            EXPECT_FALSE(pathExists(out + tree + "/a-big")) << where.toStdString();
            EXPECT_EQ(fileContents(out + tree + "/b-other"), "kept") << where.toStdString();
            QDir(out).removeRecursively();
        }
    }
    // The sound archive restores the file whole with either.
    fixture.writeFile(archivePath, sound);
    for (int workers : {1, kManyWorkers}) {
        const QString out = restoreWith(workers, archivePath, fixture.base() + "/out");
        EXPECT_TRUE(fileContents(out + tree + "/a-big") == big) << workers;
        QDir(out).removeRecursively();
    }
}

TEST(VTRLArchiveWorkers, AFileLongerThanItsStatedSizeIsArchivedWhole)
{
    // A file of the kernel's states no size and still reads as bytes: the buffer sized
    // for what was stated is outgrown at once.
    const QString source = QStringLiteral("/proc/sys/kernel/ostype");
    const QByteArray expected = fileContents(source);
    if (expected.isEmpty() || QFileInfo(source).size() != 0)
        GTEST_SKIP() << "needs a file that states no size and has bytes";
    FixtureTree fixture;
    const QByteArray one = archiveWith(1, fixture.base() + "/one.vxa", {source});
    ASSERT_NE(one, "<failed>");
    EXPECT_TRUE(archiveWith(kManyWorkers, fixture.base() + "/many.vxa", {source}) == one);
    // The stream holds the file's bytes, deflated as one piece.
    const QList<std::pair<qint64, qint64>> pieces = piecesOfFirstEntry(one);
    ASSERT_EQ(pieces.size(), 1);
    QByteArray inflated(expected.size() + 1, Qt::Uninitialized);
    uLongf length = uLongf(inflated.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                         reinterpret_cast<const Bytef*>(one.constData() + pieces[0].first),
                         uLong(pieces[0].second)),
              Z_OK);
    inflated.truncate(qsizetype(length));
    EXPECT_EQ(inflated, expected);
}

TEST(VTRLArchiveWorkers, TheDefaultFollowsTheCoresTheProcessMayUse)
{
    // Affinity is a thread's own: this thread alone is narrowed, and then only briefly.
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    VTRLArchive archive;
    EXPECT_EQ(archive.workerCount(), CPU_COUNT(&all));

    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE && cores.size() < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all))
            cores.push_back(cpu);
    }
    for (size_t n = 1; n <= cores.size(); ++n) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < n; ++i)
            CPU_SET(cores[i], &some);
        ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
        const int count = archive.workerCount();
        ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
        EXPECT_EQ(count, int(n));
    }

    archive.setWorkerCount(1);
    EXPECT_EQ(archive.workerCount(), 1);
    archive.setWorkerCount(0);
    EXPECT_EQ(archive.workerCount(), CPU_COUNT(&all));
}

namespace {

// Notes, at each item counted, how many bytes the archive's working file holds: the one
// file in its folder that this process has open while the write runs (found through the
// process's descriptors, since it has no name until it is whole).
class WrittenAtEachCount : public VTRLArchiveDelegate
{
public:
    explicit WrittenAtEachCount(const QString& folder) : m_folder(folder) {}
    void archiveDidcompressEntry(VTRLArchive*, quint64, quint64) override
    {
        qint64 bytes = 0;
        const QString descriptors = QStringLiteral("/proc/self/fd");
        for (const QString& fd :
             QDir(descriptors).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString link = descriptors + u'/' + fd;
            struct stat st;
            if (QFileInfo(link).symLinkTarget().startsWith(m_folder + u'/') &&
                ::stat(QFile::encodeName(link).constData(), &st) == 0 && S_ISREG(st.st_mode))
                bytes += st.st_size;
        }
        written.append(bytes);
    }
    QList<qint64> written;

private:
    QString m_folder;
};

} // namespace

TEST(VTRLArchiveWorkers, ProgressCountsWhatIsInTheFileNotWhatIsOnItsWay)
{
    // Noise does not deflate: each file's pieces take about its own length in the archive.
    constexpr qint64 kLength = 6 * kMiB;
    FixtureTree fixture;
    const QString tree = fixture.mkdir(fixture.base() + "/tree");
    for (const char* name : {"a", "b", "c"})
        fixture.writeFile(tree + "/" + name, noise(kLength, quint32(name[0])));
    const QString folder = fixture.mkdir(fixture.base() + "/archives");
    VTRLArchive archive(QUrl::fromLocalFile(folder + "/a.vxa"));
    archive.setWorkerCount(kManyWorkers);
    archive.addURLs({QUrl::fromLocalFile(tree)});
    const auto delegate = std::make_shared<WrittenAtEachCount>(folder);
    ASSERT_TRUE(archive.writeFilesAndInfo(std::nullopt, delegate));
    ASSERT_EQ(delegate->written.size(), 3);
    // What is still gathered for one write to the file is less than a piece.
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(delegate->written[i], (i + 1) * kLength - kMiB) << "file " << i;
}

namespace {

// The file entry archived from path, found among the entries and their children.
std::shared_ptr<VTRLFileEntry> fileEntryOf(const VTRLArchive::EntryList& entries, const QString& path)
{
    for (const std::shared_ptr<VTRLPathEntry>& entry : entries) {
        if (const auto file = std::dynamic_pointer_cast<VTRLFileEntry>(entry);
            file && file->url().toLocalFile() == path)
            return file;
        if (const auto folder = std::dynamic_pointer_cast<VTRLDirectoryEntry>(entry)) {
            if (const auto found = fileEntryOf(folder->children(), path))
                return found;
        }
    }
    return nullptr;
}

} // namespace

TEST(VTRLArchiveWorkers, FilesReadAheadFailOrAreDroppedAsTheirTurnComes)
{
    // Three items restored into three folders, the second of which is missing: the files
    // of the first are read ahead while they are written, those of the second are read
    // ahead and never wanted, and one small file in the midst of the third is damaged.
    FixtureTree fixture;
    const QString first = fixture.mkdir(fixture.base() + "/first");
    const QString second = fixture.mkdir(fixture.base() + "/second");
    const QString third = fixture.mkdir(fixture.base() + "/third");
    for (int i = 0; i < 40; ++i) {
        fixture.writeFile(first + QStringLiteral("/f%1").arg(i, 2, 10, QLatin1Char('0')),
                          content(3000 + i * 997, quint32(i)));
        fixture.writeFile(second + QStringLiteral("/f%1").arg(i, 2, 10, QLatin1Char('0')),
                          content(5000 + i * 13, quint32(100 + i)));
        fixture.writeFile(third + QStringLiteral("/f%1").arg(i, 2, 10, QLatin1Char('0')),
                          content(7000 + i * 31, quint32(200 + i)));
    }
    fixture.writeFile(first + "/large", content(5 * kMiB + 3, 60));
    fixture.writeFile(second + "/large", content(3 * kMiB, 61));
    // Noise, so that its piece is long enough to damage in the middle.
    const QString damagedPath = third + "/f17";
    fixture.writeFile(damagedPath, noise(8000, 17));
    const QString archivePath = fixture.base() + "/a.vxa";
    const QByteArray sound = archiveWith(1, archivePath, {first, second, third});
    ASSERT_NE(sound, "<failed>");

    VTRLArchive reader(QUrl::fromLocalFile(archivePath));
    reader.load();
    const std::shared_ptr<VTRLFileEntry> damaged = fileEntryOf(reader.entries(), damagedPath);
    ASSERT_TRUE(damaged);
    // The damaged file's only piece: its head follows the stream's, its bytes the head.
    const qint64 pieceHead = qint64(damaged->chunkOffset()) + 16;
    const qint64 pieceLength = qint64(qFromLittleEndian<quint64>(sound.constData() + pieceHead + 8));
    ASSERT_GT(pieceLength, 7000);

    struct Damage
    {
        const char* name;
        std::function<void(QByteArray*)> apply;
    };
    const QList<Damage> damages = {
        {"garbage in the piece's stream",
         [&](QByteArray* bytes) {
             for (qint64 i = pieceLength / 3; i < pieceLength / 3 + 8; ++i)
                 (*bytes)[pieceHead + 16 + i] = char((*bytes)[pieceHead + 16 + i] ^ 0x5a);
         }},
        {"a piece longer than its stream",
         [&](QByteArray* bytes) {
             qToLittleEndian<quint64>(pieceLength + 1, bytes->data() + pieceHead + 8);
         }},
    };
    for (const Damage& damage : damages) {
        QByteArray bytes = sound;
        damage.apply(&bytes);
        fixture.writeFile(archivePath, bytes);
        for (int workers : {1, kManyWorkers}) {
            const QString where = QStringLiteral("%1, %2 workers").arg(damage.name).arg(workers);
            const QString out = fixture.mkdir(fixture.base() + "/out");
            const QString out1 = fixture.mkdir(out + "/1");
            const QString out3 = fixture.mkdir(out + "/3");
            VTRLArchive archive(QUrl::fromLocalFile(archivePath));
            archive.setWorkerCount(workers);
            archive.load();
            ASSERT_EQ(archive.entries().size(), 3);
            archive.extractEntries(
                archive.entries(),
                {QUrl::fromLocalFile(out1), QUrl::fromLocalFile(out + "/missing"), QUrl::fromLocalFile(out3)},
                nullptr);
            EXPECT_EQ(snapshot(out1 + "/first"), snapshot(first)) << where.toStdString();
            EXPECT_EQ(folderEntries(out), (QStringList{"1", "3"})) << where.toStdString();
            EXPECT_FALSE(pathExists(out3 + "/third/f17")) << where.toStdString();
            QStringList expected = snapshot(third);
            expected.removeIf([](const QString& line) { return line.startsWith("./f17 "); });
            // The folder's own line differs in nothing but the missing file.
            EXPECT_EQ(snapshot(out3 + "/third"), expected) << where.toStdString();
            QDir(out).removeRecursively();
        }
    }
}

namespace {

// Whether the page at `address` belongs to a mapping of this process.
bool isMapped(const char* address)
{
    const auto page = size_t(::sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) / page * page);
    return ::mincore(start, page, &resident) == 0;
}

} // namespace

TEST(VTRLArchiveWorkers, PieceBuffersAreReusedWhileWorkersExistAndGivenBackAfterTheLast)
{
    using VTRLArchivePieces::BlockBytes;
    using VTRLArchivePieces::Buffer;
    const std::atomic<bool> cancel{false};
    std::vector<char*> shelved;
    {
        VTRLArchivePieces::Workers first(kManyWorkers, cancel);
        {
            VTRLArchivePieces::Workers second(1, cancel);
            // A buffer of a piece (a restore's) and a block of a piece being written, each
            // released and asked for again while workers exist: the same memory, never
            // cleared in between.
            Buffer buffer = Buffer::ofCapacity(kMiB);
            char* const address = buffer.data.get();
            address[kMiB - 1] = 'x';
            buffer.release();
            Buffer again = Buffer::ofCapacity(kMiB);
            EXPECT_EQ(again.data.get(), address);
            EXPECT_EQ(again.data[kMiB - 1], 'x');
            shelved.push_back(address);

            BlockBytes blocks;
            char* const block = blocks.grow();
            block[VTRLArchivePieces::kBlockLength - 1] = 'y';
            blocks.release();
            BlockBytes blocksAgain;
            EXPECT_EQ(blocksAgain.grow(), block);
            EXPECT_EQ(block[VTRLArchivePieces::kBlockLength - 1], 'y');
            shelved.push_back(block);
        }
        // Other workers are left: what waits for the next piece stays.
        for (char* address : shelved)
            EXPECT_TRUE(isMapped(address));
    }
    for (char* address : shelved)
        EXPECT_FALSE(isMapped(address));
    // With no workers, a released buffer goes straight back.
    Buffer lone = Buffer::ofCapacity(kMiB);
    char* const address = lone.data.get();
    lone.release();
    EXPECT_FALSE(isMapped(address));
}

namespace {

QByteArray bytesOf(const VTRLArchivePieces::BlockBytes& blocks)
{
    QByteArray bytes;
    blocks.forEach([&bytes](const char* data, qint64 length) {
        bytes.append(data, length);
        return true;
    });
    return bytes;
}

} // namespace

TEST(VTRLArchiveWorkers, APieceDeflatedFromAndIntoBlocksIsTheStreamOfOneCall)
{
    using VTRLArchivePieces::BlockBytes;
    constexpr qint64 block = VTRLArchivePieces::kBlockLength;
    const std::atomic<bool> cancel{false};
    const VTRLArchivePieces::Workers pool(1, cancel);
    VTRLArchivePieces::Deflater deflater;
    const std::pair<const char*, std::function<QByteArray(qint64)>> kinds[] = {
        {"noise", [](qint64 n) { return noise(n, 3); }},
        {"log", [](qint64 n) { return logLines(n, 4); }},
        {"mixed", [](qint64 n) { return content(n, 5); }},
    };
    for (const auto& [kind, make] : kinds) {
        for (qint64 length : {qint64(0), qint64(1), block - 1, block, block + 1, 5 * block + 7, kMiB}) {
            const QByteArray input = make(length);
            uLongf expectedLength = compressBound(uLong(length));
            QByteArray expected(qsizetype(expectedLength), Qt::Uninitialized);
            ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &expectedLength,
                                reinterpret_cast<const Bytef*>(input.constData()), uLong(length),
                                VTRLArchiveFormat::kCompressionLevel),
                      Z_OK);
            expected.truncate(qsizetype(expectedLength));

            BlockBytes fromBytes;
            EXPECT_EQ(deflater.deflate(input.constData(), length, &fromBytes), qint64(expected.size()))
                << kind << " " << length;
            EXPECT_TRUE(bytesOf(fromBytes) == expected) << kind << " " << length << " from bytes";

            BlockBytes in;
            in.append(input.constData(), length);
            ASSERT_EQ(in.length(), length);
            BlockBytes fromBlocks;
            EXPECT_EQ(deflater.deflate(&in, &fromBlocks), qint64(expected.size())) << kind << " " << length;
            EXPECT_TRUE(bytesOf(fromBlocks) == expected) << kind << " " << length << " from blocks";
            // The blocks the coder took were given back as it went; at most the last is held.
            EXPECT_LE(in.held(), block) << kind << " " << length;
        }
    }
}

TEST(VTRLArchiveWorkers, BlocksAreReadToTheLengthAskedOrTheSourcesEnd)
{
    using VTRLArchivePieces::BlockBytes;
    constexpr qint64 block = VTRLArchivePieces::kBlockLength;
    const std::atomic<bool> cancel{false};
    const VTRLArchivePieces::Workers pool(1, cancel);
    struct Case
    {
        qint64 source;
        qint64 asked;
    };
    const Case cases[] = {
        {0, 10},
        {5, 10},
        {block, block},
        {block, 2 * block},
        {block + 1, block},
        {3 * block + 5, 2 * block + 1},
    };
    for (const Case& c : cases) {
        const QByteArray source = content(c.source, quint32(c.source));
        qint64 at = 0;
        // Reads as a whole-read of a file does: what is asked unless the end comes first.
        const auto read = [&](char* into, qint64 wanted) {
            const qint64 n = std::min(wanted, c.source - at);
            std::memcpy(into, source.constData() + at, size_t(n));
            at += n;
            return n;
        };
        BlockBytes blocks;
        ASSERT_TRUE(blocks.fill(read, c.asked));
        EXPECT_EQ(blocks.length(), std::min(c.source, c.asked)) << c.source << " " << c.asked;
        EXPECT_TRUE(bytesOf(blocks) == source.left(blocks.length())) << c.source << " " << c.asked;
        // Reading on from there, as for a file longer than it said, gives the rest.
        ASSERT_TRUE(blocks.fill(read, kMiB));
        EXPECT_TRUE(bytesOf(blocks) == source) << c.source << " " << c.asked;
    }
    BlockBytes failing;
    EXPECT_FALSE(failing.fill([](char*, qint64) { return qint64(-1); }, block));
}
