// The map of a real folder: a 2 GB sparse file, 10,000 small files and a few large ones,
// scanned from the file system, adds up as du counts it and draws without a bar code.
#include "tests/app/panes/diskspace/DiskUsageViewFixtures.h"
#include "tests/support/FixtureTree.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitGeometry.h"
#include "app/panes/diskspace/VTRLDiskUsagePathView.h"
#include "app/panes/diskspace/VTRLDiskUsageScanner.h"
#include "app/panes/diskspace/VTRLDiskUsageToolTipView.h"
#include "app/panes/diskspace/VTRLDiskUsageToolTipWindow.h"
#include "app/panes/diskspace/VTRLDiskUsageView.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DiskUsageViewFixtures;
using namespace std::chrono_literals;

namespace {

constexpr int kSmallFiles = 10000;
constexpr qint64 kSparseLength = 2000000000;

void writeBytes(const QString& path, qint64 length)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(int(length), 'x')), length);
}

// A file whose blocks are taken without writing them.
void allocate(const QString& path, off_t length)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::posix_fallocate(fd, 0, length), 0);
    ::close(fd);
}

quint64 duBytes(const QString& path)
{
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("-sB1"), path});
    EXPECT_TRUE(du.waitForFinished(60000));
    return du.readAllStandardOutput().split('\t').first().toULongLong();
}

// The folder the test scans: Small with 10,000 files of up to 3,000 bytes, disk.img of 2 GB
// that was never written, film.mp4 and music.flac, and Documents with a few reports.
class DiskUsageRealTree : public AppBundleTest
{
protected:
    static void SetUpTestSuite()
    {
        s_fixture = new FixtureTree;
        s_tree = s_fixture->mkdir(s_fixture->base() + "/tree");
        const QString small = s_fixture->mkdir(s_tree + "/Small");
        std::mt19937 random(2026);
        for (int i = 0; i < kSmallFiles; ++i)
            writeBytes(QStringLiteral("%1/note-%2.txt").arg(small).arg(i), qint64(random() % 3000) + 1);
        const int fd =
            ::open(QFile::encodeName(s_tree + "/disk.img").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kSparseLength), 0);
        ::close(fd);
        allocate(s_tree + "/film.mp4", 60 << 20);
        allocate(s_tree + "/music.flac", 25 << 20);
        const QString documents = s_fixture->mkdir(s_tree + "/Documents");
        for (int i = 0; i < 4; ++i)
            allocate(QStringLiteral("%1/report-%2.pdf").arg(documents).arg(i), (3 + i) << 20);
    }
    static void TearDownTestSuite()
    {
        delete s_fixture;
        s_fixture = nullptr;
    }

    void SetUp() override
    {
        AppBundleTest::SetUp();
        VTRLDiskUsageScanner scanner;
        root = scanner.newRootNodeWithURL(s_tree, &options);
        ASSERT_TRUE(root);
    }

    const VTRLDiskUsageNode* child(const QString& name) const
    {
        for (const auto& c : root->children)
            if (c->url == name)
                return c.get();
        return nullptr;
    }

    static FixtureTree* s_fixture;
    static QString s_tree;
    VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
    std::unique_ptr<VTRLDiskUsageNode> root;
};

FixtureTree* DiskUsageRealTree::s_fixture = nullptr;
QString DiskUsageRealTree::s_tree;

// The share of the image's pixels darker than mid-grey: borders and text.
double darkShare(const QImage& image)
{
    qint64 dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 110)
                ++dark;
    return double(dark) / (double(image.width()) * image.height());
}

} // namespace

TEST_F(DiskUsageRealTree, theTotalsAreWhatDuCountsAndTheSparseFileTakesItsBlocks)
{
    EXPECT_EQ(root->size, duBytes(s_tree));
    const VTRLDiskUsageNode* small = child(QStringLiteral("Small"));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size, duBytes(s_tree + "/Small"));
    EXPECT_EQ(small->children.size(), std::size_t(kSmallFiles));

    const VTRLDiskUsageNode* sparse = child(QStringLiteral("disk.img"));
    ASSERT_TRUE(sparse);
    struct stat st = {};
    ASSERT_EQ(::lstat(QFile::encodeName(s_tree + "/disk.img").constData(), &st), 0);
    EXPECT_EQ(sparse->size, quint64(st.st_blocks) * 512);
    EXPECT_LT(sparse->size, quint64(1) << 20) << "a sparse file takes (almost) nothing";
    EXPECT_EQ(sparse->apparentSize, quint64(kSparseLength));
    // Its slice is its space: none, or nearly, where the film's is the largest.
    const VTRLDiskUsageNode* film = child(QStringLiteral("film.mp4"));
    ASSERT_TRUE(film);
    EXPECT_LT(sparse->drawRect.width(), film->drawRect.width() / 1000);
    EXPECT_EQ(root->children.front().get(), small) << "folders first, then the film";
    EXPECT_EQ(root->children[2].get(), film);
    // Its tooltip gives both sizes.
    EXPECT_EQ(VTRLDiskUsageToolTipWindow::sizeString(sparse->size, sparse->apparentSize),
              KitStrings::localizedFormat(QStringLiteral("_DISK_USAGE_PANE_SIZE_ON_DISK_AND_APPARENT_SIZE_"),
                                          {VTRLLanguageAuxiliaries::localizedSizeString(sparse->size),
                                           VTRLLanguageAuxiliaries::localizedSizeString(kSparseLength)}));
}

// The map of the tree with its path bar above: the 10,000 small files are one shaded
// remainder under the folder's name, every other cell has room for its border, and the
// pointer on the remainder names its files and their space.
TEST_F(DiskUsageRealTree, theMapShowsNoBarCodeAndItsTotalInThePathBar)
{
    const QSize mapSize(800, 480);
    VTRLDiskUsagePathView bar;
    bar.resize(mapSize.width(), 22);
    VTRLDiskUsageView view(&options);
    view.resize(mapSize);
    view.setPathView(&bar);
    view.setToolTipDelay(10ms);
    view.setRootNode(root.get());
    EXPECT_EQ(bar.totalString(), VTRLLanguageAuxiliaries::localizedSizeString(duBytes(s_tree)));

    const std::vector<VTRLDiskUsageCell>& cells = view.cells();
    const VTRLDiskUsageCell* remainder = nullptr;
    for (const VTRLDiskUsageCell& cell : cells) {
        if (cell.kind == VTRLDiskUsageCell::Kind::Node) {
            EXPECT_TRUE(diskUsageRectFitsBorder(cell.rect, options))
                << diskUsageNodeTitle(cell.nodes.front())->toStdString();
        }
        if (cell.kind == VTRLDiskUsageCell::Kind::Remainder && cell.nodes.size() > 9000)
            remainder = &cell;
    }
    ASSERT_TRUE(remainder) << "the small files gathered";
    ASSERT_LT(cells.size(), 40u);
    // Largest first: the film, the small files' folder by name over their remainder, ...
    const std::vector<VTRLDiskUsageCellLabel> labels = diskUsageCellLabels(cells);
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0].cell->nodes.front(), child(QStringLiteral("film.mp4")));
    EXPECT_EQ(labels[1].cell->nodes.front(), child(QStringLiteral("Small")));
    EXPECT_EQ(labels[1].cell->kind, VTRLDiskUsageCell::Kind::Folder);

    const QImage map = view.grab().toImage();
    EXPECT_LT(darkShare(map), 0.03);

    // The pointer on the remainder: it is marked as a whole and its tooltip sums it.
    const QPointF onRemainder =
        KitGeometry::flipPoint(remainder->rect.center() + QPointF(0, 30), mapSize.height());
    move(&view, onRemainder);
    EXPECT_EQ(view.highlightedNodes().size(), remainder->nodes.size());
    EXPECT_EQ(view.highlightedNode(), nullptr) << "no one node to open or reveal";
    QSignalSpy fired(view.toolTipTimer(), &QTimer::timeout);
    ASSERT_TRUE(fired.wait(5000));
    const VTRLDiskUsageToolTipView* tip = view.toolTipWindow()->contentView();
    EXPECT_TRUE(tip->titleString().contains(QString::number(remainder->nodes.size())))
        << tip->titleString().toStdString();
    quint64 sum = 0;
    quint64 apparentSum = 0;
    for (const VTRLDiskUsageNode* node : remainder->nodes) {
        sum += node->size;
        apparentSum += node->apparentSize;
    }
    EXPECT_EQ(tip->sizeString(), VTRLDiskUsageToolTipWindow::sizeString(sum, apparentSum));

    // For review: the bar, the map with the remainder marked, the tooltip beside the pointer.
    QImage sheet(mapSize.width(), mapSize.height() + bar.height(), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.drawImage(QPoint(0, 0), bar.grab().toImage());
    painter.drawImage(QPoint(0, bar.height()), view.grab().toImage());
    VTRLDiskUsageToolTipWindow* tooltip = view.toolTipWindow();
    tooltip->render(&painter, (onRemainder + QPointF(0, bar.height())).toPoint(), QRegion(),
                    QWidget::DrawChildren);
    painter.end();
    sheet.save(reviewFolder() + "/diskusage-real-tree.png");
}
