// The disk-usage legend over hand-built trees: which entries each mode lists, their
// colours, outlines and titles, and the room they need.
#include "tests/app/panes/diskspace/DiskUsageViewFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/kit/bindings/KitDates.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/panes/diskspace/VTRLDiskUsageCaptionView.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace DiskUsageViewFixtures;

namespace {

class DiskUsageCaptionViewTest : public AppBundleTest
{};

QString text(const char* key)
{
    return KitStrings::localizedString(QLatin1String(key));
}

QStringList titles(const VTRLDiskUsageCaptionView& legend)
{
    QStringList out;
    for (const VTRLDiskUsageColorCaption& caption : legend.captions())
        out << caption.title();
    return out;
}

// A legend over the tree as the controller leaves it: the tree updated, the legend given
// the root and the root's types.
void show(VTRLDiskUsageCaptionView& legend, DiskUsageTree& tree)
{
    tree.update();
    legend.setRootNode(tree.root.get());
    legend.setNodeTypes(tree.root->subtreeTypes);
}

// Folders and PDF files under the root.
void fillDocuments(DiskUsageTree& tree, VTRLDiskUsageNode* top)
{
    VTRLDiskUsageNode* reports = tree.folder(top, QStringLiteral("Reports"));
    tree.file(reports, QStringLiteral("q1.pdf"), 4000);
    tree.file(top, QStringLiteral("manual.pdf"), 2000);
}

QColor gradientAt(const VTRLDiskUsageNodeDrawingOptions& options, float position)
{
    return diskUsageGradientColor(options, position)->toQColor();
}

} // namespace

// Type mode lists the tree's types in the fixed order: a one-folder tree of folders and PDF
// files gives directory then text; a tree of several folders also the undefined type of its
// nameless root, last.
TEST_F(DiskUsageCaptionViewTest, TypeModeListsTheTreesTypesInTheirOrder)
{
    struct Case
    {
        const char* what;
        QString rootPath;
        QStringList keys;
    };
    const Case cases[] = {
        {"one folder",
         "/r",
         {"_DISK_USAGE_PANE_DIRECTORY_TYPE_CAPTION_TITLE_", "_DISK_USAGE_PANE_TEXT_TYPE_CAPTION_TITLE_"}},
        {"several folders",
         "",
         {"_DISK_USAGE_PANE_DIRECTORY_TYPE_CAPTION_TITLE_", "_DISK_USAGE_PANE_TEXT_TYPE_CAPTION_TITLE_",
          "_DISK_USAGE_PANE_UNDEFINED_TYPE_CAPTION_TITLE_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskUsageTree tree;
        VTRLDiskUsageNode* root = tree.makeRoot(c.rootPath);
        if (c.rootPath.isEmpty()) {
            fillDocuments(tree, tree.folder(root, QStringLiteral("a")));
            fillDocuments(tree, tree.folder(root, QStringLiteral("b")));
        } else {
            fillDocuments(tree, root);
        }
        VTRLDiskUsageCaptionView legend(&tree.options);
        show(legend, tree);
        QStringList expected;
        for (const QString& key : c.keys)
            expected << KitStrings::localizedString(key);
        EXPECT_EQ(titles(legend), expected);
        ASSERT_FALSE(legend.captions().empty());
        EXPECT_EQ(legend.captions()[0].fillColor(),
                  diskUsageTypeColor(DiskUsageType::Directory, tree.options)->toQColor());
    }
}

// Type entries have an outline only while cells have borders; gradient entries always have
// one. Seen in the drawing too: the swatch's first column is the outline's colour or the
// fill's.
TEST_F(DiskUsageCaptionViewTest, TypeEntriesFollowTheBorderOptionGradientEntriesAlwaysHaveAnOutline)
{
    struct Case
    {
        const char* what;
        qint32 mode;
        bool drawBorder;
        bool outlined;
    };
    const Case cases[] = {
        {"type, borders", DiskUsageColorization::Type, true, true},
        {"type, no borders", DiskUsageColorization::Type, false, false},
        {"depth, no borders", DiskUsageColorization::Depth, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskUsageTree tree;
        tree.options.colorizationMode = c.mode;
        tree.options.drawBorder = c.drawBorder;
        tree.options.drawShadedGradients = true;
        tree.options.borderColor = VTRLDeviceColor::rgb(1, 0, 1);
        fillDocuments(tree, tree.makeRoot());
        VTRLDiskUsageCaptionView legend(&tree.options);
        show(legend, tree);
        ASSERT_FALSE(legend.captions().empty());
        for (const VTRLDiskUsageColorCaption& caption : legend.captions())
            EXPECT_EQ(caption.borderColor().has_value(), c.outlined) << caption.title().toStdString();

        legend.resize(legend.requiredSize().toSize());
        const QImage image = legend.grab().toImage();
        const VTRLDiskUsageColorCaption& first = legend.captions()[0];
        const QColor edge = image.pixelColor(8, 15);
        EXPECT_EQ(edge, c.outlined ? QColor(Qt::magenta) : *first.fillColor()) << edge.name().toStdString();
    }
}

// The legend column is white around its entries and where a mode lists none, never the
// window's grey.
TEST_F(DiskUsageCaptionViewTest, TheColumnIsWhiteAroundTheEntriesAndWithoutThem)
{
    const struct
    {
        const char* what;
        qint32 mode;
        bool shaded;
    } cases[] = {
        {"type", DiskUsageColorization::Type, false},
        {"depth, not shaded: no entries", DiskUsageColorization::Depth, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DiskUsageTree tree;
        tree.options.colorizationMode = c.mode;
        tree.options.drawShadedGradients = c.shaded;
        fillDocuments(tree, tree.makeRoot());
        VTRLDiskUsageCaptionView legend(&tree.options);
        show(legend, tree);
        const QSize size = legend.requiredSize().toSize().expandedTo(QSize(40, 40)) + QSize(60, 80);
        legend.resize(size);
        const QImage image = legend.grab().toImage();
        for (const QPoint& at : {QPoint(0, 0), QPoint(size.width() - 1, 0),
                                 QPoint(size.width() - 1, size.height() - 1), QPoint(0, size.height() - 1)})
            EXPECT_EQ(image.pixelColor(at), QColor(Qt::white)) << at.x() << "," << at.y();
    }
}

// The room the entries need: the widest + 16 across, the heights with 16 between and 16
// more down; nothing for no entries.
TEST(DiskUsageCaptionViewGeometry, RequiredSizeOfTheEntries)
{
    EXPECT_EQ(VTRLDiskUsageCaptionView::requiredSize({QSizeF(40, 18), QSizeF(60, 18)}), QSizeF(76, 68));
    EXPECT_EQ(VTRLDiskUsageCaptionView::requiredSize({QSizeF(40, 18)}), QSizeF(56, 34));
    EXPECT_EQ(VTRLDiskUsageCaptionView::requiredSize({}), QSizeF(0, 0));
}

// An entry is as wide as its title and the swatch's room, and at least 18 high; its swatch
// lies on half pixels, smaller by one on each side with an outline.
TEST(DiskUsageCaptionViewGeometry, AnEntrysSizeAndSwatch)
{
    const VTRLDiskUsageColorCaption caption(QStringLiteral("Folders"), std::nullopt, QColor(Qt::red));
    EXPECT_DOUBLE_EQ(caption.sizeThatFits().width(), caption.titleSize().width() + double(28.68f) + 2);
    EXPECT_DOUBLE_EQ(caption.sizeThatFits().height(), std::max(caption.titleSize().height(), 18.0));
    EXPECT_EQ(VTRLDiskUsageColorCaption::swatchRect(QPointF(8, 8), false), QRectF(7.5, 7.5, 24, 15));
    EXPECT_EQ(VTRLDiskUsageColorCaption::swatchRect(QPointF(8, 8), true), QRectF(8.5, 8.5, 22, 13));
    // A title that would pass the maximum width is cut to end there.
    const QRectF swatch = VTRLDiskUsageColorCaption::swatchRect(QPointF(8, 8), true);
    EXPECT_EQ(VTRLDiskUsageColorCaption::titleRect(swatch, QSizeF(100, 14), QPointF(8, 8), 60.0f),
              QRectF(34.5, 8, 33.5, 14));
    EXPECT_EQ(VTRLDiskUsageColorCaption::titleRect(swatch, QSizeF(20, 14), QPointF(8, 8), 60.0f),
              QRectF(34.5, 8, 20, 14));
}

// Depth mode with shaded gradients over a tree of depth 3: one entry per depth, titled
// 0 to 3, coloured at 0, 1/3, 2/3 and 1 of the gradient.
TEST_F(DiskUsageCaptionViewTest, DepthModeListsEachDepthAtItsShare)
{
    DiskUsageTree tree;
    tree.options.colorizationMode = DiskUsageColorization::Depth;
    tree.options.drawShadedGradients = true;
    VTRLDiskUsageNode* root = tree.makeRoot();
    VTRLDiskUsageNode* inner = tree.folder(tree.folder(root, QStringLiteral("a")), QStringLiteral("b"));
    tree.file(inner, QStringLiteral("deep.txt"), 10);
    tree.file(root, QStringLiteral("top.txt"), 10);
    VTRLDiskUsageCaptionView legend(&tree.options);
    show(legend, tree);
    ASSERT_EQ(diskUsageNodeMaxDepth(tree.root.get()), 3u);

    QStringList expected;
    for (int depth = 0; depth <= 3; ++depth)
        expected << KitStrings::localizedFormat(QStringLiteral("_DISK_USAGE_PANE_DEPTH_CAPTION_TITLE_"),
                                                {QString::number(depth)});
    EXPECT_EQ(titles(legend), expected);
    const float positions[] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    ASSERT_EQ(legend.captions().size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(legend.captions()[std::size_t(i)].fillColor(), gradientAt(tree.options, positions[i])) << i;

    legend.resize(legend.requiredSize().toSize());
    EXPECT_TRUE(legend.grab().save(reviewFolder() + "/legend-depth-shaded.png"));

    // Without shaded gradients the gradient modes list nothing.
    tree.options.drawShadedGradients = false;
    legend.updateCaptions();
    EXPECT_TRUE(legend.captions().empty());
}

// Modification-date mode with shaded gradients over a tree of several folders: the days met
// (one entry per day, ascending), then the nameless root's "no date" in the undefined colour.
TEST_F(DiskUsageCaptionViewTest, DateModeListsTheDaysThenTheDatelessEntry)
{
    const QDateTime march5(QDate(2024, 3, 5), QTime(9, 0));
    const QDateTime march5Later(QDate(2024, 3, 5), QTime(17, 30));
    const QDateTime july1(QDate(2024, 7, 1), QTime(12, 0));
    const auto seconds = [](const QDateTime& date) { return diskUsageSecondsSince1900(date); };

    DiskUsageTree tree;
    tree.options.colorizationMode = DiskUsageColorization::ModificationDate;
    tree.options.drawShadedGradients = true;
    VTRLDiskUsageNode* root = tree.makeRoot(QString());
    VTRLDiskUsageNode* a = tree.folder(root, QStringLiteral("a"), seconds(july1));
    tree.file(a, QStringLiteral("x.txt"), 10, seconds(march5Later));
    VTRLDiskUsageNode* b = tree.folder(root, QStringLiteral("b"), seconds(march5));
    tree.file(b, QStringLiteral("y.txt"), 10, seconds(july1));
    VTRLDiskUsageCaptionView legend(&tree.options);
    show(legend, tree);

    EXPECT_EQ(titles(legend),
              (QStringList{KitDates::string(march5, KitDates::Style::Medium, KitDates::Style::None),
                           KitDates::string(july1, KitDates::Style::Medium, KitDates::Style::None),
                           text("_DISK_USAGE_PANE_NO_MODIFICATION_DATE_CAPTION_TITLE_")}));
    ASSERT_EQ(legend.captions().size(), 3u);
    EXPECT_EQ(legend.captions()[0].fillColor(), gradientAt(tree.options, 0));
    EXPECT_EQ(legend.captions()[1].fillColor(), gradientAt(tree.options, 1));
    EXPECT_EQ(legend.captions()[2].fillColor(), tree.options.undefinedValueColor.toQColor());
}
