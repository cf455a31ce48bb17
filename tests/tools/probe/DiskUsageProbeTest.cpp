#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QRectF rectOf(const QJsonObject& line)
{
    const QJsonObject r = line.value("rect").toObject();
    return {r.value("x").toDouble(), r.value("y").toDouble(), r.value("width").toDouble(),
            r.value("height").toDouble()};
}

// The indices of the lines of the node at `index`'s children (the lines that follow it one
// level deeper, up to the next line at its own depth or above).
QList<qsizetype> childrenOf(const QList<QJsonObject>& nodes, qsizetype index)
{
    const int depth = nodes[index].value("depth").toInt();
    QList<qsizetype> out;
    for (qsizetype i = index + 1; i < nodes.size() && nodes[i].value("depth").toInt() > depth; ++i)
        if (nodes[i].value("depth").toInt() == depth + 1)
            out << i;
    return out;
}

// The space an item takes by itself (links not followed): its blocks.
double blocksOf(const QString& path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return double(st.st_blocks) * 512;
}

// The space the leaves below the node take, which its strip shares out: a folder's own
// blocks are in its size, not in the map's areas.
double leafTotal(const QList<QJsonObject>& nodes, qsizetype index, const QList<qsizetype>& children)
{
    if (children.isEmpty())
        return nodes[index].value("size").toDouble();
    double total = 0;
    for (const qsizetype c : children)
        total += leafTotal(nodes, c, childrenOf(nodes, c));
    return total;
}

} // namespace

// The tree the verb prints adds up: each folder holds its own blocks and its children's
// sizes (every level sorted: folders first, larger first), and its rectangle is cut into
// their strips along x at even depths and along y at odd ones, each strip's share the space
// of the files below it.
TEST(DiskUsageProbe, TheTreeAddsUpInSizesAndRectangles)
{
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/usage");
    fx.writeFile(t + "/a/x.txt", QByteArray(6, 'x'));
    fx.writeFile(t + "/a/y.png", QByteArray(10000, 'y'));
    fx.writeFile(t + "/a/deeper/z", QByteArray(14, 'z'));
    fx.writeFile(t + "/b.mp3", QByteArray(20000, 'b'));
    fx.mkdir(t + "/empty");
    ASSERT_EQ(::symlink("a/x.txt", QFile::encodeName(t + "/link").constData()), 0);

    const ProbeResult run = runProbe({"diskusage", "--tree", t});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    ASSERT_GE(run.lines.size(), 2);
    const QJsonObject summary = run.lines.front();
    const QList<QJsonObject> nodes = run.lines.mid(1);
    double space = 0;
    for (const char* path :
         {"", "/a", "/a/x.txt", "/a/y.png", "/a/deeper", "/a/deeper/z", "/b.mp3", "/empty", "/link"})
        space += blocksOf(t + path);
    EXPECT_EQ(summary.value("size").toDouble(), space);
    EXPECT_EQ(summary.value("apparentSize").toInt(), 6 + 10000 + 14 + 20000 + 7);
    EXPECT_EQ(summary.value("fileScanCount").toInt(), 5);
    EXPECT_EQ(summary.value("directoryScanCount").toInt(), 3);
    EXPECT_EQ(summary.value("nodes").toInt(), nodes.size());
    EXPECT_EQ(summary.value("maxDepth").toInt(), 3);
    EXPECT_EQ(summary.value("subtreeTypes").toInt(), 1 | 4 | 8 | 32 | 64);
    EXPECT_GE(summary.value("milliseconds").toDouble(-1), 0);

    QStringList paths;
    for (const QJsonObject& node : nodes)
        paths << node.value("path").toString().mid(t.size());
    EXPECT_EQ(paths.mid(0, 7),
              (QStringList{"", "/a", "/a/deeper", "/a/deeper/z", "/a/y.png", "/a/x.txt", "/b.mp3"}));
    EXPECT_EQ(QSet<QString>(paths.begin() + 7, paths.end()), (QSet<QString>{"/empty", "/link"}));
    EXPECT_EQ(rectOf(nodes[0]), QRectF(0, 0, 1, 1));
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QJsonObject& node = nodes[i];
        SCOPED_TRACE(node.value("path").toString().toStdString());
        const QList<qsizetype> children = childrenOf(nodes, i);
        EXPECT_EQ(node.value("leaf").toBool(), children.isEmpty());
        if (children.isEmpty())
            continue;
        EXPECT_EQ(node.value("type").toInt(), 4);
        const QRectF parent = rectOf(node);
        const double size = node.value("size").toDouble();
        const double leaves = leafTotal(nodes, i, children);
        const bool alongX = node.value("depth").toInt() % 2 == 0;
        double childSizes = 0;
        double cursor = alongX ? parent.x() : parent.y();
        for (const qsizetype c : children) {
            const QRectF r = rectOf(nodes[c]);
            const double share = leafTotal(nodes, c, childrenOf(nodes, c)) / leaves;
            childSizes += nodes[c].value("size").toDouble();
            if (alongX) {
                EXPECT_DOUBLE_EQ(r.x(), cursor);
                EXPECT_NEAR(r.width(), parent.width() * share, 1e-12);
                EXPECT_EQ(r.y(), parent.y());
                EXPECT_EQ(r.height(), parent.height());
                cursor += r.width();
            } else {
                EXPECT_DOUBLE_EQ(r.y(), cursor);
                EXPECT_NEAR(r.height(), parent.height() * share, 1e-12);
                EXPECT_EQ(r.x(), parent.x());
                EXPECT_EQ(r.width(), parent.width());
                cursor += r.height();
            }
        }
        EXPECT_EQ(childSizes + blocksOf(node.value("path").toString()), size);
    }
}

// Several folders make a nameless root; what names no folder, or an unknown mode, is
// refused.
TEST(DiskUsageProbe, SeveralFoldersAndWhatIsRefused)
{
    FixtureTree fx;
    const QString one = fx.writeFile(fx.base() + "/one/f", "123").section(u'/', 0, -2);
    const QString two = fx.mkdir(fx.base() + "/two");
    const QString file = fx.writeFile(fx.base() + "/plain", "1");

    const ProbeResult several = runProbe({"diskusage", "--tree", "--colorization", "2", one, two});
    ASSERT_EQ(several.exitCode, 0) << several.standardError.toStdString();
    ASSERT_EQ(several.lines.size(), 5);
    EXPECT_FALSE(several.lines[1].contains("path")) << "the nameless root";
    EXPECT_EQ(several.lines[1].value("apparentSize").toInt(), 3);
    EXPECT_EQ(several.lines[1].value("size").toDouble(),
              blocksOf(one) + blocksOf(one + "/f") + blocksOf(two));
    EXPECT_EQ(several.lines[2].value("path").toString(), one);
    EXPECT_EQ(several.lines[4].value("path").toString(), two);
    EXPECT_TRUE(several.lines[4].value("leaf").toBool());

    struct Case
    {
        QStringList arguments;
        int exitCode;
    };
    const Case refused[] = {
        {{"diskusage"}, 2},
        {{"diskusage", "--tree"}, 2},
        {{"diskusage", "--segmentation", "3", one}, 2},
        {{"diskusage", "--colorization", "x", one}, 2},
        {{"diskusage", "--unknown", one}, 2},
        {{"diskusage", fx.base() + "/missing"}, 1},
        {{"diskusage", file}, 1},
    };
    for (const Case& c : refused) {
        const ProbeResult run = runProbe(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.lines.isEmpty());
        EXPECT_FALSE(errorsOf(run).isEmpty());
    }
}
