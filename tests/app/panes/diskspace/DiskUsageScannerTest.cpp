#include "app/panes/diskspace/VTRLDiskUsageScanner.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line per node, depth first: name (the whole path at the top), apparent size (the
// lengths, which do not hang on the file system's blocks), type, leaf.
void describe(const VTRLDiskUsageNode* node, QStringList& out)
{
    out << QStringLiteral("%1%2 %3 t%4%5")
               .arg(QString(int(node->depth) * 2, u' '),
                    node->url.isEmpty() ? QStringLiteral("-") : node->url.toString())
               .arg(node->apparentSize)
               .arg(node->type)
               .arg(node->children.empty() ? QStringLiteral(" leaf") : QString());
    for (const auto& child : node->children)
        describe(child.get(), out);
}

QStringList describe(const VTRLDiskUsageNode* node)
{
    QStringList out;
    if (node)
        describe(node, out);
    return out;
}

// The same with the rectangles the layout gave.
void describeLayout(const VTRLDiskUsageNode* node, QStringList& out)
{
    const QRectF r = node->drawRect;
    out << QStringLiteral("%1 %2 %3 %4 %5 %6")
               .arg(node->url.toString())
               .arg(node->size)
               .arg(r.x())
               .arg(r.y())
               .arg(r.width())
               .arg(r.height());
    for (const auto& child : node->children)
        describeLayout(child.get(), out);
}

void symlinkAt(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// What `du -sB1` gives for the paths together: the space they use, a file of several hard
// links once.
quint64 duBytes(const QStringList& paths)
{
    QProcess du;
    du.start(QStringLiteral("du"), QStringList{QStringLiteral("-sB1"), QStringLiteral("-c")} + paths);
    EXPECT_TRUE(du.waitForFinished(60000));
    const QList<QByteArray> lines = du.readAllStandardOutput().trimmed().split('\n');
    return lines.last().split('\t').first().toULongLong();
}

// The space an item takes on its own (links not followed).
quint64 blocksOf(const QString& path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return quint64(st.st_blocks) * 512;
}

// Every node takes the space du gives for its path (a folder or package with everything in
// it), in a tree without hard links.
void expectSpaceAsDu(const VTRLDiskUsageNode* node)
{
    const std::optional<QUrl> url = diskUsageNodeURL(node);
    if (url) {
        const QString path = url->toLocalFile();
        const quint64 expected =
            node->type == DiskUsageType::Directory || node->type == DiskUsageType::Package ? duBytes({path})
                                                                                           : blocksOf(path);
        EXPECT_EQ(node->size, expected) << path.toStdString();
    }
    for (const auto& child : node->children)
        expectSpaceAsDu(child.get());
}

// What an independent walk finds (links not followed, ".app" folders taken as packages):
// the lengths of everything but folders (a file of several hard links once), the items a
// scan counts as files (outside packages, plus the packages) and the folders outside
// packages.
struct Census
{
    quint64 size = 0;
    quint64 files = 0;
    quint64 directories = 0;
};

Census census(const QString& folder)
{
    namespace fs = std::filesystem;
    Census c;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (auto it = fs::recursive_directory_iterator(folder.toStdString());
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        bool insidePackage = false;
        for (auto p = path.parent_path(); p.string().size() > std::size_t(folder.size()); p = p.parent_path())
            insidePackage = insidePackage || p.extension() == ".app";
        struct stat st;
        ::lstat(path.c_str(), &st);
        if (!S_ISDIR(st.st_mode) && (st.st_nlink < 2 || seen.insert({st.st_dev, st.st_ino}).second))
            c.size += quint64(st.st_size);
        if (insidePackage)
            continue;
        if (S_ISDIR(st.st_mode) && path.extension() != ".app")
            ++c.directories;
        else
            ++c.files;
    }
    return c;
}

// Records what the delegate is told, in order.
class RecordingDelegate : public VTRLDiskUsageScannerDelegate
{
public:
    struct Counts
    {
        quint64 directories;
        quint64 files;
    };
    std::vector<Counts> counts;
    QStringList calls;
    QList<QUrl> directories;
    QList<QUrl> files;

    void diskUsageScannerDirectoryScanCountFileScanCount(VTRLDiskUsageScanner*, quint64 directoryScanCount,
                                                         quint64 fileScanCount) override
    {
        counts.push_back({directoryScanCount, fileScanCount});
        calls << QStringLiteral("counts");
    }
    void diskUsageScannerDidStartScanOfDirectoryAtURL(VTRLDiskUsageScanner*, const QUrl& url) override
    {
        directories << url;
        calls << QStringLiteral("directory");
    }
    void diskUsageScannerDidStartScanOfFileAtURL(VTRLDiskUsageScanner*, const QUrl& url) override
    {
        files << url;
        calls << QStringLiteral("file");
    }
};

// A tree of 20,100 items: 100 folders of 10 folders of 19 one-byte files each.
class DiskUsageScannerLargeTreeTest : public ::testing::Test
{
protected:
    static constexpr quint64 kFolders = 100 + 100 * 10;
    static constexpr quint64 kFiles = 100 * 10 * 19;

    static void SetUpTestSuite()
    {
        s_fixture = new FixtureTree;
        s_folder = s_fixture->mkdir(s_fixture->base() + "/large");
        for (int top = 0; top < 100; ++top) {
            for (int sub = 0; sub < 10; ++sub) {
                const QString folder =
                    s_fixture->mkdir(QStringLiteral("%1/f%2/s%3").arg(s_folder).arg(top).arg(sub));
                for (int file = 0; file < 19; ++file)
                    s_fixture->writeFile(QStringLiteral("%1/%2.txt").arg(folder).arg(file), "x");
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete s_fixture;
        s_fixture = nullptr;
    }

    static FixtureTree* s_fixture;
    static QString s_folder;
    VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
};

FixtureTree* DiskUsageScannerLargeTreeTest::s_fixture = nullptr;
QString DiskUsageScannerLargeTreeTest::s_folder;

// Waits (yielding) until the flag is set; a hang is caught by the test's watchdog.
void awaitFlag(const std::function<bool()>& flag)
{
    while (!flag())
        std::this_thread::yield();
}

} // namespace

// The small trees a scan must get right, each with one walking thread and with a pool.
TEST(DiskUsageScannerTest, TreesCountsAndSizesOfSmallFolders)
{
    FixtureTree fx;
    const QString b = fx.base();
    const QByteArray hundred(100, 'a');
    const QString big = fx.mkdir(b + "/big");
    for (int i = 0; i < 50; ++i)
        fx.writeFile(QStringLiteral("%1/f%2").arg(big).arg(i), hundred);
    const QString linkTarget = big;
    const QString bundleParent = fx.mkdir(b + "/bundle");
    const QString bundle = fx.makeApplication(bundleParent, "Tool", "org.example.tool");
    fx.writeFile(bundle + "/Contents/Resources/data.bin", QByteArray(1000, 'd'));
    symlinkAt("../MacOS/Tool", bundle + "/Contents/Resources/tool-link");
    const Census inBundle = census(bundleParent);

    struct Case
    {
        const char* what;
        std::function<QStringList()> make; // the folders to scan
        QStringList tree;
        quint64 files;
        quint64 directories;
    };
    const std::vector<Case> cases = {
        {"a folder holding one 100-byte file",
         [&] { return QStringList{fx.writeFile(b + "/one/a.txt", hundred).section(u'/', 0, -2)}; },
         {b + "/one 100 t4", "  a.txt 100 t32 leaf"},
         1,
         0},
        {"a link to a large folder is one file of the link's own size, its target not walked",
         [&] {
             fx.mkdir(b + "/linking");
             symlinkAt(linkTarget, b + "/linking/to-big");
             return QStringList{b + "/linking"};
         },
         {QStringLiteral("%1/linking %2 t4").arg(b).arg(linkTarget.toUtf8().size()),
          QStringLiteral("  to-big %1 t1 leaf").arg(linkTarget.toUtf8().size())},
         1,
         0},
        {"an application bundle is one leaf holding the bundle's total",
         [&] { return QStringList{bundleParent}; },
         {QStringLiteral("%1 %2 t4").arg(bundleParent).arg(inBundle.size),
          QStringLiteral("  Tool.app %1 t2 leaf").arg(inBundle.size)},
         1,
         0},
        {"two folders, the second empty: a nameless root with two children",
         [&] {
             fx.writeFile(b + "/first/x.png", "12345");
             return QStringList{b + "/first", fx.mkdir(b + "/empty")};
         },
         {"- 5 t1", QStringLiteral("  %1/first 5 t4").arg(b), "    x.png 5 t64 leaf",
          QStringLiteral("  %1/empty 0 t4 leaf").arg(b)},
         1,
         0},
        {"hidden items are counted and folders nest",
         [&] {
             fx.writeFile(b + "/nest/.hidden", "12");
             fx.writeFile(b + "/nest/a/b/c.mp3", "123");
             return QStringList{b + "/nest"};
         },
         {QStringLiteral("%1/nest 5 t4").arg(b), "  a 3 t4", "    b 3 t4", "      c.mp3 3 t8 leaf",
          "  .hidden 2 t1 leaf"},
         2,
         2},
    };
    ASSERT_EQ(inBundle.files, 1u) << "the census takes the bundle for one file";
    const VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList folders = c.make();
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(threads);
            VTRLDiskUsageScanner scanner;
            scanner.setMaximumWalkThreads(threads);
            const auto root = scanner.newRootNodeWithURLs(folders, &options);
            ASSERT_TRUE(root);
            EXPECT_EQ(describe(root.get()), c.tree);
            EXPECT_EQ(root->size, duBytes(folders));
            expectSpaceAsDu(root.get());
            EXPECT_EQ(scanner.fileScanCount(), c.files);
            EXPECT_EQ(scanner.directoryScanCount(), c.directories);
            EXPECT_FALSE(scanner.isRunning());
            EXPECT_EQ(root->drawRect, QRectF(QPointF(0, 0), options.baseSize)) << "laid out";
        }
    }
}

// A tree with folders at many depths, packages deep down, links, hidden items and hard
// links: the pool's tree is the single walk's, node for node and rectangle for rectangle,
// and its sums agree with an independent count.
TEST(DiskUsageScannerTest, ThePoolBuildsTheTreeOfASingleWalk)
{
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/mixed");
    int n = 0;
    for (int top = 0; top < 6; ++top) {
        QString folder = QStringLiteral("%1/top%2").arg(t).arg(top);
        for (int level = 0; level <= top; ++level) {
            folder += QStringLiteral("/level%1").arg(level);
            for (int f = 0; f < 3; ++f, ++n)
                fx.writeFile(QStringLiteral("%1/%2file%3.jpg").arg(folder, f == 0 ? "." : "").arg(n),
                             QByteArray(n * 7 % 300, 'z'));
        }
        if (top % 2 == 0)
            fx.makeApplication(folder, QStringLiteral("App%1").arg(top),
                               QStringLiteral("org.example.a%1").arg(top));
    }
    fx.makeApplication(t, "TopLevel", "org.example.top");
    fx.writeFile(t + "/loose.txt", "loose");
    symlinkAt(t + "/top5", t + "/top0/to-top5");
    symlinkAt("nowhere", t + "/dangling");
    ASSERT_EQ(::link(QFile::encodeName(t + "/loose.txt").constData(),
                     QFile::encodeName(t + "/top1/hard").constData()),
              0);
    const Census expected = census(t);

    const VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
    QStringList layouts[2];
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        VTRLDiskUsageScanner scanner;
        scanner.setMaximumWalkThreads(threads);
        const auto root = scanner.newRootNodeWithURL(t, &options);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->apparentSize, expected.size);
        EXPECT_EQ(root->size, duBytes({t}));
        EXPECT_EQ(scanner.fileScanCount(), expected.files);
        EXPECT_EQ(scanner.directoryScanCount(), expected.directories);
        describeLayout(root.get(), layouts[threads == 1 ? 0 : 1]);
        // The dates the walk read are the file system's, as a node made alone reads them.
        int dated = 0;
        const std::function<void(const VTRLDiskUsageNode*)> checkDates = [&](const VTRLDiskUsageNode* node) {
            const QString path = diskUsageNodeURL(node)->toLocalFile();
            const VTRLDiskUsageItemFacts facts = diskUsageItemFacts(path);
            EXPECT_EQ(node->creationDate, facts.creationDate) << path.toStdString();
            EXPECT_EQ(node->modificationDate, facts.modificationDate) << path.toStdString();
            ++dated;
            for (const auto& child : node->children)
                checkDates(child.get());
        };
        checkDates(root.get());
        EXPECT_GT(dated, 30);
    }
    EXPECT_EQ(layouts[0], layouts[1]);
}

// The node at the path of names below the node, or none.
const VTRLDiskUsageNode* nodeAt(const VTRLDiskUsageNode* node, const QString& names)
{
    for (const QString& name : names.split(u'/')) {
        const auto found = std::find_if(node->children.begin(), node->children.end(),
                                        [&](const auto& child) { return child->url == name; });
        if (found == node->children.end())
            return nullptr;
        node = found->get();
    }
    return node;
}

TEST(DiskUsageScannerTest, AScannedItemIsTypedAsItsPathWouldBe)
{
    // The walk types an entry from its name's bytes; the path's rule is the reference.
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/typed");
    const QStringList names = {
        "song.MP3",    "clip.mpeg",     "clip.mpeg2",     "Photo.JpEg",     "notes.txt",
        "score.flac",  "movie.webm",    "report.odt",     ".hidden",        ".hidden.png",
        "noextension", "trailing.",     "two.dots.gif",   "long.extension", "café.PNG",
        "x.pñg",       "unit.\u212Akv", "archive.tar.gz", "Source.cpp",
    };
    for (const QString& name : names)
        fx.writeFile(t + u'/' + name, "x");
    fx.mkdir(t + "/folder.png");

    VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
    for (const unsigned threads : {1u, 4u}) {
        VTRLDiskUsageScanner scanner;
        scanner.setMaximumWalkThreads(threads);
        auto root = scanner.newRootNodeWithURLs({t}, &options);
        ASSERT_TRUE(root);
        ASSERT_EQ(root->children.size(), std::size_t(names.size() + 1));
        for (const auto& child : root->children) {
            const QString name = child->url.toString();
            VTRLDiskUsageItemFacts facts;
            facts.isDirectory = name == "folder.png";
            EXPECT_EQ(qint32(child->type), diskUsageNodeTypeOf(t + u'/' + name, facts))
                << name.toStdString() << " with " << threads << " threads";
            EXPECT_EQ(diskUsageNodeURL(child.get()), QUrl::fromLocalFile(t + u'/' + name));
        }
    }
}

TEST(DiskUsageScannerTest, AScannedTreeTakesChildrenAddedLaterAndFreesThemAll)
{
    // A scanned folder's children lie in the tree's storage; one added afterwards moves them
    // to an array of the folder's own, and the tree frees both kinds (ASan watches).
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/grown");
    const QString inner = fx.mkdir(t + "/inner");
    for (int i = 0; i < 5; ++i)
        fx.writeFile(QStringLiteral("%1/f%2.txt").arg(inner).arg(i), QByteArray(10 * (i + 1), 'g'));

    VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
    VTRLDiskUsageScanner scanner;
    scanner.setMaximumWalkThreads(1);
    auto root = scanner.newRootNodeWithURLs({t}, &options);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 1u);
    VTRLDiskUsageNode* folder = root->children[0].get();
    ASSERT_EQ(folder->children.size(), 5u);
    std::vector<VTRLDiskUsageNode*> before;
    for (const auto& child : folder->children)
        before.push_back(child.get());

    VTRLDiskUsageItemFacts facts;
    for (int i = 0; i < 3; ++i) {
        auto added = diskUsageNodeCreate(QStringLiteral("%1/added%2.png").arg(inner).arg(i),
                                         folder->depth + 1, &options, facts);
        added->size = 7;
        diskUsageNodeAddChild(folder, std::move(added));
    }
    ASSERT_EQ(folder->children.size(), 8u);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(folder->children[i].get(), before[i]) << i;
    for (std::size_t i = 0; i < folder->children.size(); ++i)
        EXPECT_EQ(folder->children[i]->parent, folder) << i;
    EXPECT_EQ(folder->children[6]->url, "added1.png");
    EXPECT_EQ(diskUsageNodeURL(folder->children[7].get()), QUrl::fromLocalFile(inner + "/added2.png"));

    diskUsageNodeUpdateTree(root.get());
    EXPECT_EQ(folder->children.size(), 8u);
    EXPECT_TRUE(std::is_sorted(folder->children.begin(), folder->children.end(),
                               [](const auto& a, const auto& b) { return a->size > b->size; }))
        << "the largest first after an update";
    diskUsageNodeFree(root);
    EXPECT_FALSE(root);
}

// A file of several hard links takes its space once in a scan, as du counts it: at the first
// of its paths in byte order, or, scanning several folders, in the first folder that holds
// one; every other path is a node of no bytes, inside a package too.
TEST(DiskUsageScannerTest, AFileOfSeveralHardLinksCountsOncePerScan)
{
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/links");
    const QString data = fx.writeFile(t + "/b/data.bin", QByteArray(10000, 'd'));
    const QString bundle = fx.makeApplication(fx.mkdir(t + "/c"), "Tool", "org.example.tool");
    const QString other = fx.mkdir(fx.base() + "/other");
    for (const QString& path :
         {t + "/a/copy.bin", t + "/c/again.bin", bundle + "/Contents/inner.bin", other + "/z.bin"}) {
        fx.mkdir(path.section(u'/', 0, -2));
        ASSERT_EQ(::link(QFile::encodeName(data).constData(), QFile::encodeName(path).constData()), 0);
    }
    const quint64 blocks = blocksOf(data);
    ASSERT_GT(blocks, 0u);
    const VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        VTRLDiskUsageScanner scanner;
        scanner.setMaximumWalkThreads(threads);
        const auto root = scanner.newRootNodeWithURL(t, &options);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->size, duBytes({t}));
        EXPECT_EQ(root->apparentSize, census(t).size);
        struct Case
        {
            const char* path;
            quint64 size;
            quint64 apparentSize;
        };
        for (const Case& c :
             {Case{"a/copy.bin", blocks, 10000}, Case{"b/data.bin", 0, 0}, Case{"c/again.bin", 0, 0}}) {
            const VTRLDiskUsageNode* node = nodeAt(root.get(), QString::fromLatin1(c.path));
            ASSERT_TRUE(node) << c.path;
            EXPECT_EQ(node->size, c.size) << c.path;
            EXPECT_EQ(node->apparentSize, c.apparentSize) << c.path;
        }
        const VTRLDiskUsageNode* tool = nodeAt(root.get(), QStringLiteral("c/Tool.app"));
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->size, duBytes({bundle}) - blocks) << "its hard link counted at a/copy.bin";

        // Scanned after a folder that holds it, the file takes no space in this one.
        const auto several = scanner.newRootNodeWithURLs({other, t}, &options);
        ASSERT_TRUE(several);
        EXPECT_EQ(several->size, duBytes({other, t}));
        ASSERT_EQ(several->children.size(), 2u);
        const auto top = [&](const QString& folder) {
            for (const auto& child : several->children)
                if (child->url == folder)
                    return static_cast<const VTRLDiskUsageNode*>(child.get());
            return static_cast<const VTRLDiskUsageNode*>(nullptr);
        };
        ASSERT_TRUE(top(other) && top(t));
        EXPECT_EQ(nodeAt(top(other), QStringLiteral("z.bin"))->size, blocks);
        EXPECT_EQ(nodeAt(top(t), QStringLiteral("a/copy.bin"))->size, 0u);
    }
}

// A folder whose segmentation date is below 0 is dropped, alone and among several; a
// dated one is kept.
TEST(DiskUsageScannerTest, AFolderDatedBefore1900IsDroppedInTheDateModes)
{
    FixtureTree fx;
    const QString old = fx.writeFile(fx.base() + "/old/a", "aa").section(u'/', 0, -2);
    const QString recent = fx.writeFile(fx.base() + "/recent/b", "bbb").section(u'/', 0, -2);
    struct Case
    {
        qint32 mode;
        double creation;
        double modification;
        bool dropped;
    };
    const Case cases[] = {
        {DiskUsageSegmentation::CreationDate, -1, 100, true},
        {DiskUsageSegmentation::CreationDate, 100, -1, false},
        {DiskUsageSegmentation::ModificationDate, 100, -1, true},
        {DiskUsageSegmentation::ModificationDate, -1, 100, false},
        {DiskUsageSegmentation::Size, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1, created %2, modified %3")
                         .arg(c.mode)
                         .arg(c.creation)
                         .arg(c.modification)
                         .toStdString());
        VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
        options.segmentationMode = c.mode;
        VTRLDiskUsageScanner scanner;
        scanner.setFolderFactsForTesting([&](const QString& folder) {
            VTRLDiskUsageItemFacts facts = diskUsageItemFacts(folder);
            if (folder == old) {
                facts.creationDate = c.creation;
                facts.modificationDate = c.modification;
            }
            return facts;
        });
        const auto alone = scanner.newRootNodeWithURLs({old}, &options);
        EXPECT_EQ(alone == nullptr, c.dropped);
        EXPECT_FALSE(scanner.isRunning());
        const auto several = scanner.newRootNodeWithURLs({old, recent}, &options);
        ASSERT_TRUE(several);
        QStringList tops;
        for (const auto& child : several->children)
            tops << child->url;
        tops.sort();
        const QStringList kept = c.dropped ? QStringList{recent} : QStringList{old, recent};
        EXPECT_EQ(tops, kept);
        EXPECT_EQ(several->apparentSize, c.dropped ? 3u : 5u);
    }
}

// An unreadable folder is a folder without contents: counted, never an error.
TEST(DiskUsageScannerTest, AnUnreadableFolderIsSkippedSilently)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs this as root";
        GTEST_SKIP() << "needs root to drop to another user";
    }
    FixtureTree fx(QDir::tempPath());
    const QString t = fx.mkdir(fx.base() + "/shut");
    fx.writeFile(t + "/open/a", "1234");
    fx.writeFile(t + "/closed/secret", "123456789");
    fx.writeFile(t + "/closed/more/deep", "123456789");
    fx.makeWorldWritable();
    ASSERT_EQ(::chmod(QFile::encodeName(t + "/closed").constData(), 0), 0);
    const VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        const int status = runUnprivileged([&] {
            VTRLDiskUsageScanner scanner;
            scanner.setMaximumWalkThreads(threads);
            const auto root = scanner.newRootNodeWithURL(t, &options);
            const QStringList expected{t + " 4 t4", "  open 4 t4", "    a 4 t1 leaf", "  closed 0 t4 leaf"};
            if (!root || describe(root.get()) != expected)
                return 1;
            return scanner.fileScanCount() == 1 && scanner.directoryScanCount() == 2 ? 0 : 2;
        });
        EXPECT_EQ(status, 0);
    }
}

TEST(DiskUsageScannerTest, CancelWithoutAScanReturnsAtOnce)
{
    VTRLDiskUsageScanner scanner;
    const HangWatchdog watchdog("cancel without a scan");
    scanner.cancel();
    EXPECT_FALSE(scanner.isRunning());
}

// The scan is stopped while it walks a given folder: the folder-facts seam runs on the
// scan's thread just before the walk and holds it until the cancel flag is up.
TEST_F(DiskUsageScannerLargeTreeTest, ACancelledScanYieldsNoTreeOrTheFoldersFinishedBeforeIt)
{
    FixtureTree fx;
    const QString small = fx.writeFile(fx.base() + "/small/a", "12").section(u'/', 0, -2);
    struct Case
    {
        const char* what;
        QStringList folders;
        QStringList kept; // none: no tree
        bool tree;
    };
    const Case cases[] = {
        {"one folder", {s_folder}, {}, false},
        {"several folders", {small, s_folder, small}, {small}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VTRLDiskUsageScanner scanner;
        std::atomic<bool> walking{false};
        scanner.setFolderFactsForTesting([&](const QString& folder) {
            if (folder == s_folder) {
                walking = true;
                awaitFlag([&] { return scanner.isCancelled(); });
            }
            return diskUsageItemFacts(folder);
        });
        std::unique_ptr<VTRLDiskUsageNode> root;
        const HangWatchdog watchdog("a cancelled scan");
        std::thread scan([&] { root = scanner.newRootNodeWithURLs(c.folders, &options); });
        awaitFlag([&] { return walking.load(); });
        scanner.cancel();
        EXPECT_FALSE(scanner.isRunning()) << "cancel returns once the scan has ended";
        scan.join();
        ASSERT_EQ(bool(root), c.tree);
        if (root) {
            QStringList tops;
            for (const auto& child : root->children)
                tops << child->url;
            EXPECT_EQ(tops, c.kept);
            EXPECT_EQ(root->apparentSize, 2u);
        }
    }
}

// Cancels at every moment of a scan, also as it ends: cancel never returns while the scan
// it stopped still runs, and a scan that ran on to its end gives the whole tree.
TEST_F(DiskUsageScannerLargeTreeTest, CancelReturnsOnlyAfterTheScanEndedWhenEverItComes)
{
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/little");
    for (int i = 0; i < 20; ++i)
        fx.writeFile(QStringLiteral("%1/d%2/f%3").arg(t).arg(i % 4).arg(i), "1");
    for (int round = 0; round < 300; ++round) {
        // Each round on its own: a round takes milliseconds, so a hang shows in any one of
        // them, while a slow machine's delays never add up over the rounds.
        const HangWatchdog watchdog("cancel racing the end of a scan, round " + std::to_string(round),
                                    std::chrono::seconds(60));
        VTRLDiskUsageScanner scanner;
        scanner.setMaximumWalkThreads(round % 2 ? 1 : 3);
        std::atomic<bool> started{false};
        scanner.setFolderFactsForTesting([&](const QString& folder) {
            started = true;
            return diskUsageItemFacts(folder);
        });
        std::unique_ptr<VTRLDiskUsageNode> root;
        std::thread scan([&] { root = scanner.newRootNodeWithURL(t, &options); });
        // A short busy wait, longer each round, moves the cancel across the scan; yielding
        // instead would give the processor away each time, which on a loaded machine costs a
        // time slice per spin.
        std::atomic<int> spins{0};
        while (spins.fetch_add(1, std::memory_order_relaxed) < round * 64) {
        }
        const bool wasStarted = started.load();
        scanner.cancel();
        if (wasStarted) {
            EXPECT_FALSE(scanner.isRunning()) << "round " << round;
        }
        scan.join();
        if (root) {
            EXPECT_EQ(root->apparentSize, 20u);
            EXPECT_EQ(scanner.fileScanCount(), 20u);
        }
    }
}

// With the main thread held busy for a whole scan, one report at most is waiting for it,
// and the report, run afterwards, gives the final counts.
TEST_F(DiskUsageScannerLargeTreeTest, ABusyMainThreadFindsOneReportWaitingWithTheFinalCounts)
{
    VTRLDiskUsageScanner scanner;
    RecordingDelegate delegate;
    scanner.setDelegate(&delegate);
    std::unique_ptr<VTRLDiskUsageNode> root;
    std::thread scan([&] { root = scanner.newRootNodeWithURL(s_folder, &options); });
    scan.join(); // the main thread serves nothing meanwhile
    ASSERT_TRUE(root);
    ASSERT_TRUE(serveWhatIsQueued());
    ASSERT_EQ(delegate.counts.size(), 1u);
    EXPECT_EQ(delegate.counts[0].directories, kFolders);
    EXPECT_EQ(delegate.counts[0].files, kFiles);
    EXPECT_EQ(delegate.calls, (QStringList{"counts", "directory", "file"}));
    EXPECT_TRUE(delegate.directories[0].toLocalFile().startsWith(s_folder + "/f"));
    EXPECT_TRUE(delegate.files[0].toLocalFile().endsWith(".txt"));

    // Served meanwhile, the reports come as the scan goes, the last with the final counts.
    RecordingDelegate served;
    scanner.setDelegate(&served);
    ASSERT_TRUE(runOffMainThread([&] { root = scanner.newRootNodeWithURL(s_folder, &options); }));
    ASSERT_TRUE(serveWhatIsQueued());
    ASSERT_FALSE(served.counts.empty());
    EXPECT_EQ(served.counts.back().directories, kFolders);
    EXPECT_EQ(served.counts.back().files, kFiles);
    EXPECT_EQ(served.calls.size(), 3 * served.counts.size());

    // Without a delegate, nothing is posted.
    scanner.setDelegate(nullptr);
    const std::size_t reports = served.calls.size();
    ASSERT_TRUE(runOffMainThread([&] { root = scanner.newRootNodeWithURL(s_folder, &options); }));
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(std::size_t(served.calls.size()), reports);
}
