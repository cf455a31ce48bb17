#include "tests/app/panes/diskspace/DiskUsageTreeFixtures.h"
#include "tests/support/FixtureTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<const VTRLDiskUsageNode*> children(const VTRLDiskUsageNode* node)
{
    std::vector<const VTRLDiskUsageNode*> out;
    for (const auto& child : node->children)
        out.push_back(child.get());
    return out;
}

VTRLDeviceColor rgbBytes(int red, int green, int blue)
{
    return VTRLDeviceColor::rgb(qreal(float(red) / 255.0f), qreal(float(green) / 255.0f),
                                qreal(float(blue) / 255.0f));
}

} // namespace

// The type of an item comes from the file system (package, then folder) before its
// extension; a link is never a folder.
TEST(DiskUsageNodeCreateTest, TypesFromTheFileSystemAndTheExtension)
{
    FixtureTree tree;
    ASSERT_TRUE(tree.isValid());
    const QString base = tree.base();
    tree.writeFile(base + "/x.MP3");
    tree.writeFile(base + "/x.mpeg");
    tree.writeFile(base + "/x.mpeg2");
    tree.writeFile(base + "/notes.TXT");
    tree.writeFile(base + "/archive.tar");
    // Kinds the system's MIME database names beyond the short list of extensions.
    // The database's patterns that are no plain extension ("*,v", "*.anim[1-9j]",
    // "[0-9][0-9][0-9].vdr"), an extension in upper case, and a kind's extension followed by
    // another that is no kind's.
    for (const char* name : {"song.flac", "clip.webm", "photo.webp", "report.odt", "main.cpp", "notes.txt,v",
                             "intro.anim5", "001.vdr", "SONG.FLAC", "song.flac.bak"})
        tree.writeFile(base + "/" + name);
    tree.mkdir(base + "/x.png");
    const QString bundle = tree.makeApplication(base, "Editor", "org.example.editor");
    tree.mkdir(base + "/target");
    ASSERT_TRUE(QFile::link(base + "/target", base + "/y.png"));

    const struct
    {
        QString name;
        qint32 type;
    } cases[] = {
        {"x.MP3", DiskUsageType::Audio},       {"x.mpeg", DiskUsageType::Video},
        {"x.mpeg2", DiskUsageType::Video},     {"notes.TXT", DiskUsageType::Text},
        {"archive.tar", DiskUsageType::Other}, {"song.flac", DiskUsageType::Audio},
        {"clip.webm", DiskUsageType::Video},   {"photo.webp", DiskUsageType::Image},
        {"report.odt", DiskUsageType::Text},   {"main.cpp", DiskUsageType::Other},
        {"x.png", DiskUsageType::Directory},   {QDir(bundle).dirName(), DiskUsageType::Package},
        {"y.png", DiskUsageType::Image},       {"notes.txt,v", DiskUsageType::Text},
        {"intro.anim5", DiskUsageType::Video}, {"001.vdr", DiskUsageType::Video},
        {"SONG.FLAC", DiskUsageType::Audio},   {"song.flac.bak", DiskUsageType::Other},
    };
    const VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
    for (const auto& c : cases) {
        auto node = diskUsageNodeCreate(base + "/" + c.name, 1, &options);
        EXPECT_EQ(node->type, c.type) << c.name.toStdString();
    }
}

TEST(DiskUsageNodeCreateTest, DatesInSecondsSince1900AndNoneOnTheNamelessRoot)
{
    FixtureTree tree;
    ASSERT_TRUE(tree.isValid());
    const QString file = tree.writeFile(tree.base() + "/dated.txt", "x");
    // 2023-11-14 22:13:20 UTC.
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);

    const VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
    auto node = diskUsageNodeCreate(file, 1, &options);
    EXPECT_EQ(node->modificationDate, 3908988800.0);
    // Birth time where the file system records one (just now), else the modification time.
    EXPECT_GE(node->creationDate, 3908988800.0);

    auto root = diskUsageNodeCreate(QString(), 0, &options);
    EXPECT_EQ(root->modificationDate, -1);
    EXPECT_EQ(root->creationDate, -1);
    EXPECT_FALSE(diskUsageNodeURL(root.get()));
    EXPECT_FALSE(diskUsageNodeTitle(root.get()));
}

// A node below a named one keeps its name only; its URL and title are composed from the
// names above it, up to the scanned folder that holds the whole path.
TEST(DiskUsageNodeCreateTest, URLsComposedFromTheNamesUpToTheScannedFolder)
{
    DiskUsageTree t;
    VTRLDiskUsageNode* root = t.makeRoot(QString());
    VTRLDiskUsageNode* top = t.folder(root, "home");
    VTRLDiskUsageNode* inner = t.folder(top, "anna");
    VTRLDiskUsageNode* leaf = t.file(inner, "song.mp3", 3);

    EXPECT_EQ(top->url, "/top/home");
    EXPECT_EQ(leaf->url, "song.mp3");
    EXPECT_EQ(diskUsageNodeURL(leaf), QUrl::fromLocalFile("/top/home/anna/song.mp3"));
    EXPECT_EQ(diskUsageNodeURL(top), QUrl::fromLocalFile("/top/home"));
    EXPECT_EQ(diskUsageNodeTitle(leaf), QString("song.mp3"));
    EXPECT_EQ(diskUsageNodeTitle(top), QString("home"));
    EXPECT_GT(leaf->titleSize.width(), 0);
    EXPECT_GT(leaf->titleSize.height(), 0);
}

TEST(DiskUsageNodeTreeTest, ChildrenByIndexAndEnumerationThatStops)
{
    DiskUsageTree t;
    VTRLDiskUsageNode* root = t.makeRoot();
    VTRLDiskUsageNode* a = t.file(root, "a", 1);
    VTRLDiskUsageNode* b = t.folder(root, "b");
    t.file(root, "c", 1);

    EXPECT_EQ(diskUsageNodeChildAtIndex(root, 1), b);
    EXPECT_EQ(diskUsageNodeChildAtIndex(root, 3), nullptr);
    EXPECT_EQ(diskUsageNodeChildAtIndex(a, 0), nullptr);
    EXPECT_EQ(b->parent, root);
    EXPECT_TRUE(diskUsageNodeIsLeaf(b));

    std::vector<quint64> seen;
    diskUsageNodeEnumerateChildren(root, [&](VTRLDiskUsageNode*, quint64 index, bool& stop) {
        seen.push_back(index);
        stop = index == 1;
    });
    EXPECT_EQ(seen, (std::vector<quint64>{0, 1}));

    diskUsageNodeFree(t.root);
    EXPECT_FALSE(t.root);
    diskUsageNodeFree(t.root);
}

// A scan's nodes, children arrays and names share blocks: every node and array lies at its
// type's alignment, wholly inside its block and apart from every other, also where a block
// fills up and where an array too large for one gets a block of its own. Writing each
// node's flags must leave every neighbour as it was; ASan watches the blocks' ends and the
// tree's freeing.
TEST(DiskUsageNodeTreeTest, NodesOfAScanLieAlignedAndApartInTheirStorage)
{
    DiskUsageTree t;
    VTRLDiskUsageNode* root = t.makeRoot();
    ASSERT_TRUE(root->extra);
    VTRLDiskUsageNodeStorage& storage = root->extra->storage;
    const VTRLDiskUsageItemFacts facts;

    // Folder 0 holds more children than a quarter block of pointers; the others a few each.
    // Names of every length up to 300 bytes, and now and then a long one, shift the names'
    // blocks against the records'.
    const auto nameOf = [](std::size_t i) {
        return std::to_string(i) + std::string(i % 97 == 0 ? 3000 : i % 300, char('a' + i % 26));
    };
    std::vector<VTRLDiskUsageNode*> made;
    std::vector<VTRLDiskUsageNode*> folders;
    for (std::size_t f = 0; f < 40; ++f) {
        folders.push_back(diskUsageNodeCreateIn(storage, nameOf(made.size()), 1, &t.options, facts));
        made.push_back(folders.back());
    }
    for (std::size_t f = 0; f < folders.size(); ++f) {
        const std::size_t count = f == 0 ? 40000 : (f * 37) % 500;
        std::vector<VTRLDiskUsageNode*> files;
        for (std::size_t k = 0; k < count; ++k) {
            VTRLDiskUsageNode* file =
                diskUsageNodeCreateIn(storage, nameOf(made.size()), 2, &t.options, facts);
            file->size = made.size();
            files.push_back(file);
            made.push_back(file);
        }
        storage.setChildren(folders[f], files);
    }
    storage.setChildren(root, folders);

    std::vector<std::uintptr_t> starts;
    for (const VTRLDiskUsageNode* node : made) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(node) % alignof(VTRLDiskUsageNode), 0u);
        starts.push_back(reinterpret_cast<std::uintptr_t>(node));
    }
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 1; i < starts.size(); ++i)
        ASSERT_GE(starts[i] - starts[i - 1], sizeof(VTRLDiskUsageNode)) << "nodes overlap";
    for (const VTRLDiskUsageNode* folder : folders) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(folder->children.begin()) %
                      alignof(VTRLDiskUsageChildren::Child),
                  0u);
        for (const auto& child : folder->children)
            EXPECT_EQ(child->parent, folder);
    }
    ASSERT_EQ(folders[0]->children.size(), 40000u);

    for (VTRLDiskUsageNode* node : made)
        diskUsageNodeSetHighlighted(node, true);
    for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_EQ(made[i]->url, nameOf(i).c_str()) << i;
        if (made[i]->depth == 2) {
            ASSERT_EQ(made[i]->size, i);
        }
        ASSERT_TRUE(diskUsageNodeIsHighlighted(made[i]));
    }
    diskUsageNodeFree(t.root);
}

// The nodes two steps below the root: a leaf child stands in its own place.
TEST(DiskUsageNodeTreeTest, NodesAtDepthPutALeafMetAboveInItsPlace)
{
    DiskUsageTree t;
    VTRLDiskUsageNode* root = t.makeRoot();
    VTRLDiskUsageNode* leaf = t.file(root, "leaf", 1);
    VTRLDiskUsageNode* folder = t.folder(root, "folder");
    VTRLDiskUsageNode* x = t.file(folder, "x", 1);
    VTRLDiskUsageNode* y = t.file(folder, "y", 1);

    EXPECT_EQ(diskUsageNodesAtDepth(root, 3), (std::vector<VTRLDiskUsageNode*>{leaf, x, y}));
    EXPECT_EQ(diskUsageNodesAtDepth(root, 2), (std::vector<VTRLDiskUsageNode*>{leaf, folder}));
    EXPECT_EQ(diskUsageNodesAtDepth(root, 1), (std::vector<VTRLDiskUsageNode*>{root}));
    EXPECT_EQ(diskUsageNodeCopyInnerChildren(root), (std::vector<VTRLDiskUsageNode*>{folder}));
}

TEST(DiskUsageNodeTreeTest, TypesOfAMaskInTheLegendsOrder)
{
    const struct
    {
        qint32 mask;
        std::vector<qint32> flags;
    } cases[] = {
        {127, {2, 4, 8, 16, 32, 64, 1}},
        {1 | 8 | 64, {8, 64, 1}},
        {0, {}},
    };
    for (const auto& c : cases) {
        std::vector<qint32> flags;
        diskUsageEnumerateNodeTypes(c.mask, [&](qint32 flag) { flags.push_back(flag); });
        EXPECT_EQ(flags, c.flags) << c.mask;
    }
    const VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
    EXPECT_EQ(diskUsageTypeColor(DiskUsageType::Package, options), rgbBytes(39, 109, 255));
    EXPECT_EQ(diskUsageTypeColor(DiskUsageType::Other, options), rgbBytes(0, 255, 255));
    EXPECT_FALSE(diskUsageTypeColor(3, options));
}

// In size mode: folders before leaves, larger first; folder sizes are the sums of their
// children's, type masks OR everything below, leaf counts count the leaf children.
TEST(DiskUsageNodeUpdateTest, SizeModeSortsTheRootsChildrenAndSumsTheTree)
{
    DiskUsageTree t;
    VTRLDiskUsageNode* root = t.makeRoot();
    VTRLDiskUsageNode* small = t.file(root, "small.mp3", 10);
    VTRLDiskUsageNode* folder = t.folder(root, "folder");
    VTRLDiskUsageNode* inner = t.folder(folder, "inner");
    VTRLDiskUsageNode* picture = t.file(inner, "p.png", 1);
    VTRLDiskUsageNode* large = t.file(root, "large.txt", 20);
    // Deeper levels are sorted alike; equal ones keep the order in which they were added.
    VTRLDiskUsageNode* first = t.file(folder, "a", 0);
    VTRLDiskUsageNode* second = t.file(folder, "b", 5);
    VTRLDiskUsageNode* alsoEmpty = t.file(folder, "c", 0);
    t.update();

    EXPECT_EQ(children(root), (std::vector<const VTRLDiskUsageNode*>{folder, large, small}));
    EXPECT_EQ(children(folder), (std::vector<const VTRLDiskUsageNode*>{inner, second, first, alsoEmpty}));
    EXPECT_EQ(inner->size, 1u);
    EXPECT_EQ(folder->size, 6u);
    EXPECT_EQ(root->size, 36u);
    EXPECT_EQ(picture->subtreeTypes, DiskUsageType::Image);
    EXPECT_EQ(folder->subtreeTypes, DiskUsageType::Directory | DiskUsageType::Image | DiskUsageType::Other);
    EXPECT_EQ(root->subtreeTypes, DiskUsageType::Directory | DiskUsageType::Image | DiskUsageType::Other |
                                      DiskUsageType::Audio | DiskUsageType::Text);
    EXPECT_EQ(root->leafChildCount, 2u);
    EXPECT_EQ(folder->leafChildCount, 3u);
    EXPECT_EQ(inner->leafChildCount, 1u);
    EXPECT_EQ(root->childrenSegmentTotal, 36);
    EXPECT_EQ(diskUsageNodeLeafSegmentTotal(root), 30);
    EXPECT_EQ(folder->childrenSegmentTotal, 6);
    EXPECT_EQ(folder->segmentValue, 0);
    for (const VTRLDiskUsageNode* node : {root, folder, inner, picture, small})
        EXPECT_EQ(diskUsageNodeMaxDepth(node), 3u);
    EXPECT_EQ(diskUsageNodeColor(picture), diskUsageTypeColor(DiskUsageType::Image, t.options));
}

// A folder takes the space of its own blocks beside its children's, as du counts it; its
// apparent size is its files' lengths alone. The map's areas stay the files' space. An
// update again after an option change counts nothing twice.
TEST(DiskUsageNodeUpdateTest, AFoldersSizeHoldsItsOwnBlocksItsApparentSizeOnlyItsFiles)
{
    DiskUsageTree t;
    VTRLDiskUsageNode* root = t.makeRoot();
    root->ownSize = 4096;
    VTRLDiskUsageNode* folder = t.folder(root, "folder");
    folder->ownSize = 4096;
    VTRLDiskUsageNode* small = t.file(folder, "small.txt", 8192);
    small->apparentSize = 100;
    VTRLDiskUsageNode* sparse = t.file(root, "sparse.img", 0);
    sparse->apparentSize = 2000000000;
    for (int pass = 0; pass < 2; ++pass) {
        t.update();
        EXPECT_EQ(folder->size, 12288u) << pass;
        EXPECT_EQ(folder->apparentSize, 100u) << pass;
        EXPECT_EQ(root->size, 16384u) << pass;
        EXPECT_EQ(root->apparentSize, 2000000100u) << pass;
        EXPECT_EQ(root->childrenSegmentTotal, 8192) << pass;
        EXPECT_EQ(sparse->segmentValue, 0) << pass;
        t.options.colorizationMode = DiskUsageColorization::Depth;
    }
}

TEST(DiskUsageNodeUpdateTest, EqualLeavesGoLargerColourValueFirst)
{
    DiskUsageTree t;
    t.options.colorizationMode = DiskUsageColorization::ModificationDate;
    VTRLDiskUsageNode* root = t.makeRoot();
    VTRLDiskUsageNode* older = t.file(root, "older", 5, 3900000000.0);
    VTRLDiskUsageNode* newer = t.file(root, "newer", 5, 3900000100.0);
    t.update();
    EXPECT_EQ(children(root), (std::vector<const VTRLDiskUsageNode*>{newer, older}));
}

TEST(DiskUsageNodeUpdateTest, AnEmptyRootFolderIsALeafKeepingItsSize)
{
    DiskUsageTree t;
    VTRLDiskUsageNode* root = t.makeRoot();
    root->size = 4096;
    t.update();
    EXPECT_TRUE(diskUsageNodeIsLeaf(root));
    EXPECT_EQ(root->size, 4096u);
    EXPECT_EQ(root->leafChildCount, 0u);
    EXPECT_EQ(root->childrenSegmentTotal, 0);
}

TEST(DiskUsageNodeUpdateTest, ANodeBelowTheRootIsNotUpdated)
{
    DiskUsageTree t;
    VTRLDiskUsageNode* root = t.makeRoot();
    VTRLDiskUsageNode* folder = t.folder(root, "folder");
    VTRLDiskUsageNode* leaf = t.file(folder, "a", 7);
    t.update();
    leaf->size = 100;
    diskUsageNodeUpdateTree(folder);
    EXPECT_EQ(folder->size, 7u);
    EXPECT_EQ(folder->childrenSegmentTotal, 7);
    EXPECT_EQ(leaf->segmentValue, 7);
}

// Depth mode: the root at the white end (1), the deepest nodes at blue (0).
TEST(DiskUsageNodeUpdateTest, DepthModePositionsFallWithDepth)
{
    DiskUsageTree t;
    t.options.colorizationMode = DiskUsageColorization::Depth;
    VTRLDiskUsageNode* node = t.makeRoot();
    std::vector<VTRLDiskUsageNode*> chain{node};
    for (int depth = 1; depth <= 4; ++depth)
        chain.push_back(node = depth < 4 ? t.folder(node, "d") : t.file(node, "leaf", 1));
    t.update();

    const float expected[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (std::size_t depth = 0; depth < chain.size(); ++depth) {
        EXPECT_EQ(diskUsageNodeMaxDepth(chain[depth]), 4u);
        EXPECT_EQ(diskUsageNodeColorPosition(chain[depth], t.options), expected[depth]) << depth;
    }
    EXPECT_EQ(diskUsageNodeColor(chain[4]), VTRLDeviceColor::rgb(0, 0, 1));
    EXPECT_EQ(diskUsageNodeColor(chain[0]), VTRLDeviceColor::rgb(1, 1, 1));
}

// The nameless root's "no date" (-1) seeds the range; a child's only counts when dated.
TEST(DiskUsageNodeUpdateTest, DateModeWithANamelessRootLowersTheMinimum)
{
    DiskUsageTree t;
    t.options.colorizationMode = DiskUsageColorization::ModificationDate;
    VTRLDiskUsageNode* root = t.makeRoot(QString());
    VTRLDiskUsageNode* early = t.folder(root, "early", 3800000000.0);
    VTRLDiskUsageNode* late = t.file(early, "late", 1, 3900000000.0);
    VTRLDiskUsageNode* undated = t.file(root, "undated", 1, -5);
    t.update();

    for (const VTRLDiskUsageNode* node : {root, early, late, undated}) {
        EXPECT_EQ(diskUsageNodeMinColorValue(node), -1);
        EXPECT_EQ(diskUsageNodeMaxColorValue(node), 3900000000.0);
    }
    EXPECT_EQ(diskUsageNodeColorPosition(root, t.options), 1.0f);
    EXPECT_EQ(diskUsageNodeColorPosition(late, t.options), 1.0f);
    EXPECT_FLOAT_EQ(diskUsageNodeColorPosition(early, t.options), float(3800000001.0 / 3900000001.0));
    EXPECT_FALSE(diskUsageNodeColor(root));
    EXPECT_EQ(diskUsageNodeColor(late), VTRLDeviceColor::rgb(0.6, 0.4, 0.2));
}

// Size mode: a leaf's size over the largest; folders (value 0) at the green end.
TEST(DiskUsageNodeUpdateTest, SizeModeColoursLeavesByTheirShareOfTheLargest)
{
    DiskUsageTree t;
    t.options.colorizationMode = DiskUsageColorization::Size;
    VTRLDiskUsageNode* root = t.makeRoot();
    VTRLDiskUsageNode* folder = t.folder(root, "folder");
    VTRLDiskUsageNode* half = t.file(folder, "half", 10);
    VTRLDiskUsageNode* largest = t.file(root, "largest", 20);
    t.update();
    EXPECT_EQ(diskUsageNodeColor(largest), VTRLDeviceColor::rgb(1, 0, 0));
    EXPECT_EQ(diskUsageNodeColor(half), VTRLDeviceColor::rgb(1, 1, 1));
    EXPECT_EQ(diskUsageNodeColor(folder), VTRLDeviceColor::rgb(0, 1, 0));
}

// Shaded gradients: a position snaps up to the next of the seven shades.
TEST(DiskUsageNodeUpdateTest, ShadedGradientsSnapToTheNextShade)
{
    VTRLDiskUsageNodeDrawingOptions smooth = diskUsageCreateDrawingOptions();
    smooth.colorizationMode = DiskUsageColorization::Size;
    VTRLDiskUsageNodeDrawingOptions shaded = smooth;
    shaded.drawShadedGradients = true;
    ASSERT_EQ(shaded.shadeLocations.size(), 7u);

    EXPECT_EQ(diskUsageGradientColor(shaded, 0.2f), diskUsageGradientColor(smooth, 2 * 0.16666667f));
    EXPECT_NE(diskUsageGradientColor(shaded, 0.2f), diskUsageGradientColor(smooth, 0.2f));
    EXPECT_EQ(diskUsageGradientColor(shaded, 0.0f), VTRLDeviceColor::rgb(0, 1, 0));
    EXPECT_EQ(diskUsageGradientColor(shaded, 1.0f), VTRLDeviceColor::rgb(1, 0, 0));
    EXPECT_FALSE(diskUsageGradientColor(smooth, 1.5f));
}

// The nameless root gets no colour in any mode; its named children get one.
TEST(DiskUsageNodeUpdateTest, ANodeWithoutURLNeverGetsAColour)
{
    for (qint32 mode = DiskUsageColorization::None; mode <= DiskUsageColorization::ModificationDate; ++mode) {
        DiskUsageTree t;
        t.options.colorizationMode = mode;
        VTRLDiskUsageNode* root = t.makeRoot(QString());
        VTRLDiskUsageNode* a = t.file(root, "a.png", 1, 3900000000.0);
        t.file(root, "b.txt", 2, 3900000100.0);
        t.update();
        t.update();
        EXPECT_FALSE(diskUsageNodeColor(root)) << mode;
        EXPECT_TRUE(diskUsageNodeColor(a)) << mode;
    }
}

// An empty range (0 over 0) has no place on the gradient: the undefined-value colour.
TEST(DiskUsageNodeUpdateTest, AnEmptyRangeGivesTheUndefinedColour)
{
    const struct
    {
        qint32 mode;
        const char* what;
    } cases[] = {
        {DiskUsageColorization::Depth, "a lone root: maximum depth 0"},
        {DiskUsageColorization::Size, "only empty files: largest size 0"},
        {DiskUsageColorization::CreationDate, "one date everywhere"},
    };
    for (const auto& c : cases) {
        DiskUsageTree t;
        t.options.colorizationMode = c.mode;
        t.options.undefinedValueColor = VTRLDeviceColor::rgb(0.1, 0.2, 0.3);
        VTRLDiskUsageNode* root = t.makeRoot();
        root->creationDate = 3900000000.0;
        if (c.mode != DiskUsageColorization::Depth)
            t.file(root, "empty", 0, 3900000000.0);
        t.update();
        EXPECT_TRUE(std::isnan(diskUsageNodeColorPosition(root, t.options))) << c.what;
        EXPECT_EQ(diskUsageNodeColor(root), t.options.undefinedValueColor) << c.what;
    }
}
