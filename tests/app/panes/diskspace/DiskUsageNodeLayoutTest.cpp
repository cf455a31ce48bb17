#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/app/panes/diskspace/DiskUsageTreeFixtures.h"

#include "app/kit/drawing/KitGeometry.h"
#include "app/panes/diskspace/VTRLDiskUsageNodeLayout.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

void expectRect(const QRectF& actual, const QRectF& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << what;
}

// The tree drawn as the map draws it (levels 3) into an image of 400 × 300, white or
// transparent, saved for review under the name.
QImage drawn(const VTRLDiskUsageNode* root, const QString& name, bool white = true)
{
    QImage image = KitCellFixtures::transparentImage(kWidth, kHeight);
    if (white)
        image.fill(Qt::white);
    QPainter painter(&image);
    drawDiskUsageNodeTree(root, painter, 3, kWidth, kHeight);
    painter.end();
    image.save(KitCellFixtures::reviewFolder() + "/diskusage-" + name + ".png");
    return image;
}

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Whether a pixel of the column range at the row has the colour.
bool colourInColumns(const QImage& image, int fromX, int toX, int y, const QColor& colour)
{
    for (int x = fromX; x <= toX; ++x) {
        if (KitCellFixtures::nearColor(pixel(image, x, y), colour))
            return true;
    }
    return false;
}

// Whether a pixel of the columns is one of the fills half covered in black: the border's
// line of 0.5 across a column of one pixel.
bool borderInColumns(const QImage& image, int fromX, int toX, int y, std::initializer_list<QColor> fills)
{
    for (const QColor& fill : fills) {
        const QColor halfBlack(fill.red() / 2, fill.green() / 2, fill.blue() / 2);
        if (colourInColumns(image, fromX, toX, y, halfBlack))
            return true;
    }
    return false;
}

QColor typeColour(const DiskUsageTree& t, qint32 type)
{
    return diskUsageTypeColor(type, t.options)->toQColor();
}

// Three leaves of sizes 2, 1 and 1 (image, audio, text) under a folder root, updated and
// laid out.
struct ThreeStrips : DiskUsageTree
{
    VTRLDiskUsageNode* strips[3];

    explicit ThreeStrips(bool titles = false)
    {
        options.drawTitle = titles;
        makeRoot();
        strips[0] = file(root.get(), "picture.png", 2);
        strips[1] = file(root.get(), "song.mp3", 1);
        strips[2] = file(root.get(), "notes.txt", 1);
        update();
        diskUsageNodeLayoutRoot(root.get());
    }
};

} // namespace

TEST(DiskUsageNodeLayoutTest, SizeModeCutsTheRootIntoStripsLeftToRight)
{
    ThreeStrips t;
    const QRectF expected[] = {{0, 0, 0.5, 1}, {0.5, 0, 0.25, 1}, {0.75, 0, 0.25, 1}};
    for (int i = 0; i < 3; ++i) {
        expectRect(t.strips[i]->layoutRect, expected[i], "strip " + std::to_string(i));
        EXPECT_EQ(t.strips[i]->drawRect, t.strips[i]->layoutRect);
        EXPECT_EQ(t.strips[i]->layoutAxis, 1);
    }
    EXPECT_EQ(t.root->layoutAxis, 0);
    expectRect(diskUsageNodeUnionRect(t.root.get()), QRectF(0, 0, 1, 1), "union");
}

TEST(DiskUsageNodeLayoutTest, NothingToShareGivesZeroExtents)
{
    DiskUsageTree t;
    VTRLDiskUsageNode* root = t.makeRoot();
    VTRLDiskUsageNode* a = t.file(root, "a", 0);
    VTRLDiskUsageNode* b = t.file(root, "b", 0);
    t.update();
    diskUsageNodeLayoutRoot(root);
    ASSERT_EQ(root->childrenSegmentTotal, 0);
    expectRect(a->layoutRect, QRectF(0, 0, 0, 1), "a");
    expectRect(b->layoutRect, QRectF(0, 0, 0, 1), "b");
}

// Axis 1 stacks a folder's children with growing y; in a date mode a folder's share is its
// own date plus those of everything below it.
TEST(DiskUsageNodeLayoutTest, DateModeFoldersShareTheirOwnDatePlusTheirDescendants)
{
    DiskUsageTree t;
    t.options.segmentationMode = DiskUsageSegmentation::ModificationDate;
    VTRLDiskUsageNode* root = t.makeRoot(QString());
    VTRLDiskUsageNode* folder = t.folder(root, "folder", 10);
    VTRLDiskUsageNode* first = t.file(folder, "first", 1, 15);
    VTRLDiskUsageNode* second = t.file(folder, "second", 1, 5);
    VTRLDiskUsageNode* leaf = t.file(root, "leaf", 1, 60);
    t.update();
    diskUsageNodeLayoutRoot(root);

    // The root's own -1 counts for nothing below it: the folder holds 10 + 15 + 5 of 90.
    expectRect(folder->layoutRect, QRectF(0, 0, 1.0 / 3, 1), "folder");
    expectRect(leaf->layoutRect, QRectF(1.0 / 3, 0, 2.0 / 3, 1), "leaf");
    // Inside the folder its children share its whole height, from y = 0.
    expectRect(first->layoutRect, QRectF(0, 0, 1.0 / 3, 0.75), "first");
    expectRect(second->layoutRect, QRectF(0, 0.75, 1.0 / 3, 0.25), "second");
    EXPECT_EQ(first->layoutAxis, 0);
}

// An item dated before 1900 inside a scanned folder gets an empty strip in the date modes;
// its siblings share the folder as if it were not there.
TEST(DiskUsageNodeLayoutTest, DatesBefore1900SizeNothing)
{
    for (const qint32 mode : {DiskUsageSegmentation::CreationDate, DiskUsageSegmentation::ModificationDate}) {
        SCOPED_TRACE(mode);
        DiskUsageTree t;
        t.options.segmentationMode = mode;
        VTRLDiskUsageNode* root = t.makeRoot();
        VTRLDiskUsageNode* old = t.file(root, "old", 1, -3600);
        VTRLDiskUsageNode* dated = t.file(root, "dated", 1, 30);
        VTRLDiskUsageNode* later = t.file(root, "later", 1, 10);
        t.update();
        diskUsageNodeLayoutRoot(root);
        expectRect(dated->layoutRect, QRectF(0, 0, 0.75, 1), "dated");
        expectRect(later->layoutRect, QRectF(0.75, 0, 0.25, 1), "later");
        expectRect(old->layoutRect, QRectF(1, 0, 0, 1), "old");
        EXPECT_EQ(old->creationDate, -3600) << "the date itself stays";
    }
}

// Scales below 1 shrink the drawn rectangles of nodes with children, around their strips,
// keeping what their children draw; the strips themselves stay.
TEST(DiskUsageNodeLayoutTest, ScalesBelowOneShrinkDrawRectsAndLeaveLayoutRects)
{
    const struct
    {
        const char* what;
        float lengthScale;
        float widthScale;
        int inner; // children with one leaf each, before the leaves
        int leaves;
        QRectF rootDrawRect;
    } cases[] = {
        {"only leaves", 0.5f, 0.5f, 0, 3, {0.25, 0.25, 0.5, 0.5}},
        {"only folders", 0.5f, 1.0f, 2, 0, {0, 0, 0.5, 1}},
        {"a folder and a leaf", 0.5f, 1.0f, 1, 1, {-0.75, 1.0 / 3, 1.5, 1.0 / 3}},
        {"scales of 1", 1.0f, 1.0f, 1, 1, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        DiskUsageTree t;
        t.options.lengthScale = c.lengthScale;
        t.options.widthScale = c.widthScale;
        VTRLDiskUsageNode* root = t.makeRoot();
        for (int i = 0; i < c.inner; ++i)
            t.file(t.folder(root, "folder" + QString::number(i)), "x", 1);
        for (int i = 0; i < c.leaves; ++i)
            t.file(root, "leaf" + QString::number(i), 1);
        t.update();
        diskUsageNodeLayoutRoot(root);
        expectRect(root->layoutRect, QRectF(0, 0, 1, 1), c.what);
        expectRect(root->drawRect, c.rootDrawRect, c.what);
        for (const auto& child : root->children) {
            if (diskUsageNodeIsLeaf(child.get())) {
                EXPECT_EQ(child->drawRect, child->layoutRect) << c.what;
            }
        }
    }
}

TEST(DiskUsageNodeDrawingTest, StripsFilledInTheirTypeColoursWithBlackBorders)
{
    ThreeStrips t;
    const QImage image = drawn(t.root.get(), "strips");
    const int centres[] = {100, 250, 350};
    const qint32 types[] = {DiskUsageType::Image, DiskUsageType::Audio, DiskUsageType::Text};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(KitCellFixtures::nearColor(pixel(image, centres[i], 150), typeColour(t, types[i])))
            << i << " " << KitCellFixtures::colorText(pixel(image, centres[i], 150));
    }
    const QColor fills[] = {typeColour(t, types[0]), typeColour(t, types[1]), typeColour(t, types[2])};
    EXPECT_TRUE(borderInColumns(image, 199, 200, 150, {fills[0], fills[1]}));
    EXPECT_TRUE(borderInColumns(image, 299, 300, 150, {fills[1], fills[2]}));
    EXPECT_TRUE(colourInColumns(image, 198, 198, 150, fills[0]));
    EXPECT_TRUE(colourInColumns(image, 201, 201, 150, fills[1]));

    // Without colourisation the cells keep the white below, inside their borders.
    t.options.colorizationMode = DiskUsageColorization::None;
    const QImage plain = drawn(t.root.get(), "strips-uncoloured");
    for (int x : centres)
        EXPECT_TRUE(KitCellFixtures::nearColor(pixel(plain, x, 150), Qt::white)) << x;
    EXPECT_TRUE(borderInColumns(plain, 199, 200, 150, {Qt::white}));
    EXPECT_TRUE(borderInColumns(plain, 299, 300, 150, {Qt::white}));
}

// The layout's y grows upward: the first child of a folder on axis 1 lies at the bottom.
TEST(DiskUsageNodeDrawingTest, AxisOnesFirstChildAtTheBottom)
{
    DiskUsageTree t;
    t.options.drawTitle = false;
    VTRLDiskUsageNode* root = t.makeRoot();
    VTRLDiskUsageNode* folder = t.folder(root, "folder");
    // Sorted larger first: the text file is the first child.
    t.file(folder, "high.mp3", 1);
    t.file(folder, "low.txt", 3);
    t.update();
    diskUsageNodeLayoutRoot(root);
    const QImage image = drawn(root, "stacked");
    EXPECT_TRUE(KitCellFixtures::nearColor(pixel(image, 200, 188), typeColour(t, DiskUsageType::Text)));
    EXPECT_TRUE(KitCellFixtures::nearColor(pixel(image, 200, 38), typeColour(t, DiskUsageType::Audio)));
}

// The ink of the image within the area, alpha summed.
int inkIn(const QImage& image, const QRect& area)
{
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ink += qAlpha(image.pixel(x, y));
    }
    return ink;
}

// A title cut in a tall narrow cell turns to run along it, reading from bottom to top; a
// cell lower than one line gets no label. The title's heavy start ("WWW") shows where it
// begins.
TEST(DiskUsageNodeDrawingTest, LabelsTurnAlongTallCellsAndSkipTinyOnes)
{
    const struct
    {
        const char* what;
        QSizeF cell;
        QRectF ink; // in the image, y down; empty for none
        bool startsAtTheBottom;
    } cases[] = {
        {"tall", {30, 200}, {200 - 7.5, 150 - 60, 15, 120}, true},
        {"tiny", {30, 10}, {}, false},
        {"wide", {300, 30}, {200 - 60, 150 - 7.5, 120, 15}, false},
    };
    for (const auto& c : cases) {
        DiskUsageTree t;
        t.options.colorizationMode = DiskUsageColorization::None;
        t.options.drawBorder = false;
        VTRLDiskUsageNode* root = t.makeRoot();
        root->drawRect = QRectF(0, 0, 1, 1);
        VTRLDiskUsageNode* cell = t.file(root, "WWWWWWWWWWWW,,,,,,,,,,,,,,,,,,,,", 1);
        cell->drawRect =
            QRectF((kWidth - c.cell.width()) / 2 / kWidth, (kHeight - c.cell.height()) / 2 / kHeight,
                   c.cell.width() / kWidth, c.cell.height() / kHeight);
        ASSERT_TRUE(diskUsageNodeTitle(cell));
        cell->titleSize = QSizeF(120, 15);

        const QImage image = drawn(root, QString("label-") + c.what, false);
        if (c.ink.isEmpty()) {
            EXPECT_FALSE(KitCellFixtures::anyInk(image, image.rect())) << c.what;
            continue;
        }
        EXPECT_TRUE(KitCellFixtures::anyInk(image, c.ink)) << c.what;
        // The whole pixels the rectangle touches, and those beyond them.
        const QRect ink = c.ink.toAlignedRect();
        const QRectF outside[] = {
            QRect(0, 0, ink.left(), kHeight),
            QRect(ink.right() + 1, 0, kWidth - ink.right() - 1, kHeight),
            QRect(0, 0, kWidth, ink.top()),
            QRect(0, ink.bottom() + 1, kWidth, kHeight - ink.bottom() - 1),
        };
        for (const QRectF& area : outside)
            EXPECT_FALSE(KitCellFixtures::anyInk(image, area)) << c.what;

        const QRect top(0, 0, kWidth, kHeight / 2);
        const QRect bottom(0, kHeight / 2, kWidth, kHeight / 2);
        const QRect left(0, 0, kWidth / 2, kHeight);
        const QRect right(kWidth / 2, 0, kWidth / 2, kHeight);
        if (c.startsAtTheBottom)
            EXPECT_GT(inkIn(image, bottom), 2 * inkIn(image, top)) << c.what;
        else
            EXPECT_GT(inkIn(image, left), 2 * inkIn(image, right)) << c.what;
    }
}

TEST(DiskUsageNodeDrawingTest, NoLabelsWhenTitlesAreOff)
{
    ThreeStrips withTitles(true);
    withTitles.options.colorizationMode = DiskUsageColorization::None;
    withTitles.options.drawBorder = false;
    EXPECT_TRUE(KitCellFixtures::anyInk(drawn(withTitles.root.get(), "titles", false),
                                        QRectF(0, 0, kWidth, kHeight)));
    withTitles.options.drawTitle = false;
    EXPECT_FALSE(KitCellFixtures::anyInk(drawn(withTitles.root.get(), "no-titles", false),
                                         QRectF(0, 0, kWidth, kHeight)));
}

// The highlight blends the cell with translucent white and outlines it in the accent
// colour, over its label.
TEST(DiskUsageNodeDrawingTest, AHighlightedCellIsBlendedAndOutlinedOverItsLabel)
{
    ThreeStrips t(true);
    VTRLDiskUsageNode* middle = t.strips[1];
    const QImage before = drawn(t.root.get(), "before-highlight");
    middle->highlighted = true;
    const QImage after = drawn(t.root.get(), "highlight");

    // White 0.8 at alpha 0.3 over a colour c gives c × 0.7 + 0.8 × 0.3.
    const auto blended = [](const QColor& c) {
        return QColor::fromRgbF(float(c.redF() * 0.7 + 0.24), float(c.greenF() * 0.7 + 0.24),
                                float(c.blueF() * 0.7 + 0.24));
    };
    const QColor audio = typeColour(t, DiskUsageType::Audio);
    EXPECT_TRUE(KitCellFixtures::nearColor(pixel(after, 250, 40), blended(audio)))
        << KitCellFixtures::colorText(pixel(after, 250, 40));
    const QColor accent = t.options.highlightBorderColor.toQColor();
    // Its left edge; the cell to its right is drawn after it, over its right edge.
    EXPECT_TRUE(colourInColumns(after, 199, 201, 40, accent));
    // The neighbours stay as they were.
    EXPECT_EQ(pixel(after, 100, 40), pixel(before, 100, 40));

    // The darkest pixel of the middle cell's label, blended like the rest.
    QPoint darkest(250, 150);
    for (int y = 140; y <= 160; ++y) {
        for (int x = 210; x <= 290; ++x) {
            if (pixel(before, x, y).lightness() < pixel(before, darkest.x(), darkest.y()).lightness())
                darkest = QPoint(x, y);
        }
    }
    ASSERT_LT(pixel(before, darkest.x(), darkest.y()).lightness(), audio.lightness() - 40);
    EXPECT_TRUE(KitCellFixtures::nearColor(pixel(after, darkest.x(), darkest.y()),
                                           blended(pixel(before, darkest.x(), darkest.y()))))
        << KitCellFixtures::colorText(pixel(after, darkest.x(), darkest.y()));
}

namespace {

// A root of 400 × 300 whose slices are, in order: a folder "many" (a large file and 300 of one
// byte), a large file, and two files too narrow for their borders.
struct ManySlices : DiskUsageTree
{
    VTRLDiskUsageNode* many;
    VTRLDiskUsageNode* big;
    std::vector<VTRLDiskUsageNode*> tiny;
    VTRLDiskUsageNode* large;
    VTRLDiskUsageNode* smallA;
    VTRLDiskUsageNode* smallB;

    ManySlices()
    {
        makeRoot();
        many = folder(root.get(), "many");
        for (int i = 0; i < 150; ++i)
            tiny.push_back(file(many, QStringLiteral("t%1").arg(i), 1));
        big = file(many, "big.mp4", 1000);
        for (int i = 150; i < 300; ++i)
            tiny.push_back(file(many, QStringLiteral("t%1").arg(i), 1));
        smallB = file(root.get(), "b.txt", 1);
        large = file(root.get(), "large.png", 1000);
        smallA = file(root.get(), "a.txt", 2);
        update();
        diskUsageNodeLayoutRoot(root.get());
    }
};

std::vector<VTRLDiskUsageCell::Kind> kinds(const std::vector<VTRLDiskUsageCell>& cells)
{
    std::vector<VTRLDiskUsageCell::Kind> out;
    for (const VTRLDiskUsageCell& cell : cells)
        out.push_back(cell.kind);
    return out;
}

} // namespace

// Neighbouring slices each too narrow for their borders are one remainder, which holds them
// all and covers their strips; every other cell keeps room for its border. The sort puts
// the narrow ones together at the end of a folder's files.
TEST(DiskUsageNodeCellsTest, NarrowNeighboursBecomeOneRemainder)
{
    ManySlices t;
    const std::vector<VTRLDiskUsageCell> cells = diskUsageNodeCells(t.root.get(), 3, kWidth, kHeight);
    using Kind = VTRLDiskUsageCell::Kind;
    ASSERT_EQ(kinds(cells),
              (std::vector<Kind>{Kind::Folder, Kind::Node, Kind::Remainder, Kind::Node, Kind::Remainder}));
    EXPECT_EQ(cells[0].nodes, std::vector<VTRLDiskUsageNode*>{t.many});
    EXPECT_EQ(cells[1].nodes, std::vector<VTRLDiskUsageNode*>{t.big});
    EXPECT_EQ(cells[2].nodes.size(), 300u);
    EXPECT_EQ(cells[3].nodes, std::vector<VTRLDiskUsageNode*>{t.large});
    EXPECT_EQ(cells[4].nodes, (std::vector<VTRLDiskUsageNode*>{t.smallA, t.smallB}));
    // The 300 bytes of "many" above its large file, across its whole strip; the three bytes
    // at the right end of the root.
    const double perByte = kWidth / 2303.0;
    expectRect(cells[2].rect, QRectF(0, kHeight * 1000 / 1300.0, 1300 * perByte, kHeight * 300 / 1300.0),
               "the remainder of many");
    expectRect(cells[4].rect, QRectF(2300 * perByte, 0, 3 * perByte, kHeight), "the root's remainder");
    for (const VTRLDiskUsageCell& cell : cells) {
        if (cell.kind == Kind::Node) {
            EXPECT_TRUE(diskUsageRectFitsBorder(cell.rect, t.options));
        }
    }

    // A lone narrow slice is shaded alike, a remainder of one; a narrow folder is one with all
    // it holds.
    DiskUsageTree lone;
    lone.makeRoot();
    VTRLDiskUsageNode* wide = lone.file(lone.root.get(), "wide", 1000);
    VTRLDiskUsageNode* thin = lone.folder(lone.root.get(), "thin");
    lone.file(thin, "inside", 1);
    lone.update();
    diskUsageNodeLayoutRoot(lone.root.get());
    const std::vector<VTRLDiskUsageCell> two = diskUsageNodeCells(lone.root.get(), 3, kWidth, kHeight);
    ASSERT_EQ(kinds(two), (std::vector<Kind>{Kind::Remainder, Kind::Node}));
    EXPECT_EQ(two[0].nodes, std::vector<VTRLDiskUsageNode*>{thin});
    EXPECT_EQ(two[1].nodes, std::vector<VTRLDiskUsageNode*>{wide});
}

// A remainder is filled in the remainder colour hatched in the shade colour, with no border
// inside it; the cells beside keep theirs.
TEST(DiskUsageNodeDrawingTest, ARemainderIsOneHatchedCell)
{
    ManySlices t;
    t.options.drawTitle = false;
    const QImage image = drawn(t.root.get(), "remainder");
    // The remainder of "many": y down, its strip's top 69 points, x from 0 to 225.
    const QColor fill = t.options.remainderFillColor.toQColor();
    const QColor shade = t.options.remainderShadeColor.toQColor();
    int fills = 0;
    int shades = 0;
    int others = 0;
    for (int y = 5; y < 60; ++y) {
        for (int x = 5; x < 220; ++x) {
            const QColor c = pixel(image, x, y);
            if (KitCellFixtures::nearColor(c, fill))
                ++fills;
            else if (KitCellFixtures::nearColor(c, shade))
                ++shades;
            else
                ++others;
        }
    }
    EXPECT_GT(fills, shades) << "light, hatched";
    EXPECT_GT(shades, 0);
    EXPECT_EQ(others, 0) << "no border or fill of a slice inside the remainder";
    EXPECT_TRUE(KitCellFixtures::nearColor(pixel(image, 300, 150), typeColour(t, DiskUsageType::Image)));
}

// Labels go to the largest cells first: the name of a folder at the level looked at, on its
// plate over its children, before its files' names, which are left out where they would meet
// it; no two labels overlap.
TEST(DiskUsageNodeDrawingTest, LabelsGoToTheLargestCellsFirstAFoldersNameOverItsChildren)
{
    DiskUsageTree t;
    VTRLDiskUsageNode* root = t.makeRoot();
    VTRLDiskUsageNode* pictures = t.folder(root, "Pictures");
    VTRLDiskUsageNode* one = t.file(pictures, "one-very-long-name-of-a-photo.jpg", 500);
    VTRLDiskUsageNode* two = t.file(pictures, "two.jpg", 480);
    VTRLDiskUsageNode* film = t.file(root, "film.mp4", 300);
    t.update();
    diskUsageNodeLayoutRoot(root);
    const std::vector<VTRLDiskUsageCell> cells = diskUsageNodeCells(root, 3, kWidth, kHeight);
    const std::vector<VTRLDiskUsageCellLabel> labels = diskUsageCellLabels(cells);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front().cell->kind, VTRLDiskUsageCell::Kind::Folder);
    EXPECT_EQ(labels.front().cell->nodes.front(), pictures);
    std::vector<const VTRLDiskUsageNode*> named;
    for (const VTRLDiskUsageCellLabel& label : labels)
        named.push_back(label.cell->nodes.front());
    // The folder's plate sits in the middle of its strip, where its two files meet: the
    // larger, lower one keeps its name only when the plate leaves it room.
    EXPECT_NE(std::find(named.begin(), named.end(), film), named.end());
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(labels[i].place.area.intersects(labels[j].place.area)) << i << " " << j;
    const QRectF plate = labels.front().place.area;
    for (const VTRLDiskUsageNode* file : {one, two}) {
        const auto at = std::find(named.begin(), named.end(), file);
        const QRectF cell = std::find_if(cells.begin(), cells.end(), [&](const VTRLDiskUsageCell& c) {
                                return c.nodes.front() == file;
                            })->rect;
        const std::optional<VTRLDiskUsageLabelPlace> own = diskUsageNodeLabelPlace(file, cell);
        ASSERT_TRUE(own);
        EXPECT_EQ(at != named.end(), !own->area.intersects(plate)) << diskUsageNodeTitle(file)->toStdString();
    }
    const QImage image = drawn(root, "folder-label");
    // The plate is light over the pictures' green, beside the name it carries.
    const QRectF onImage = KitGeometry::flipRect(plate, kHeight);
    EXPECT_GT(pixel(image, int(onImage.left() + 1.5), int(onImage.center().y() - 6)).red(), 200);
    EXPECT_LT(pixel(image, int(onImage.left() - 3), int(onImage.center().y() - 6)).red(), 100);
}

// A name is drawn white on a dark cell and in its own dark grey on a light one or on none.
TEST(DiskUsageNodeLayoutTest, TheLabelColourFollowsTheCellsLuminance)
{
    const QColor grey = QColor::fromRgbF(0.25f, 0.25f, 0.25f);
    const struct
    {
        std::optional<QColor> fill;
        QColor label;
    } cases[] = {
        {std::nullopt, grey},
        {QColor(Qt::white), grey},
        {QColor(255, 220, 120), grey}, // light yellow
        {QColor(Qt::black), QColor(Qt::white)},
        {QColor(20, 40, 140), QColor(Qt::white)}, // dark blue
        {QColor(150, 30, 30), QColor(Qt::white)}, // dark red
    };
    for (const auto& c : cases)
        EXPECT_EQ(diskUsageLabelColorOnFill(grey, c.fill), c.label)
            << (c.fill ? c.fill->name().toStdString() : "none");
}
