// The cells that draw the rows of file lists: the path cell, the file-name cell with its
// shadowed icon, and the grey text-field cell.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/kit/cells/VTRLFilenameTextFieldCell.h"
#include "app/kit/cells/VTRLPathCell.h"
#include "app/kit/cells/VTRLTextFieldCell.h"
#include "core/model/VTRLContainer.h"

#include <QFontInfo>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

namespace {

// Feeds path objects, maps and plain strings to the cells of file lists and checks the text, icon,
// layout and pixels that come out. Path objects are built by one helper with a solid red icon, so
// a single pixel tells whether the icon was drawn. Expected text rectangles come from measuring
// the cell's own attributed text without a width limit, then adding fixed gaps. Selection reaches
// a cell through the context passed to each call, while highlighting is set on the cell itself,
// and the tests exercise the two separately.
const QColor kIconRed(220, 30, 30);

// The template parameter lets a test build a container with the same helper. Leaving out the size
// gives a path whose size is not known, which differs from a size of zero.
template <class Path = VTRLPath>
std::shared_ptr<Path> pathNamed(const QString& name, std::optional<quint64> size = std::nullopt)
{
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(kIconRed);
    auto path = std::make_shared<Path>();
    fillPath(*path, name, size, icon);
    return path;
}

// The limit of a million in each direction is far beyond any test string, so the result is the
// text's full size, neither wrapped nor cut.
QSizeF ownSize(const VTRLAttributedTitle& text)
{
    return KitStyle::boundingSize(text.text, text.font, QSizeF(1e6, 1e6), KitStyle::LineBreakMode::Clip);
}

} // namespace

TEST(PathCell, IconNameAndCutGeometry)
{
    VTRLPathCell cell;
    cell.setObjectValue(VTRLModelObject::variant(pathNamed(QStringLiteral("Report.pdf"))));
    const QSizeF name = ownSize(cell.attributedFilename());
    ASSERT_GT(name.width(), 20);
    EXPECT_EQ(cell.attributedFilename().font.pixelSize(), 16);

    const QRectF wide(10, 5, 400, 30);
    // The icon is a square as high as the frame, 4 from its left edge: 10 + 4 = 14, with a side of
    // 30.
    EXPECT_EQ(cell.imageRectForBounds(wide), QRectF(14, 5, 30, 30));
    const QRectF title = cell.titleRectForBounds(wide);
    // The name starts 4 after the icon, 14 + 30 + 4 = 48, and is centred on the frame's middle at
    // y 20.
    EXPECT_EQ(title, QRectF(48, 5 + 15 - name.height() / 2, name.width(), name.height()));
    EXPECT_EQ(cell.cellSizeForBounds(wide), QSizeF(48 + name.width() + 4, 30));

    // A frame too narrow for the name: the title stops 4 before its right edge.
    const QRectF narrow(10, 5, 80, 30);
    EXPECT_DOUBLE_EQ(cell.titleRectForBounds(narrow).right(), narrow.right() - 4);

    // A container is named by its display name.
    auto container = pathNamed<VTRLContainer>(QStringLiteral("com.example.notes"));
    // The name set here differs from the one given to the helper, so the check shows which of the
    // two the cell prefers.
    container->setName(QStringLiteral("Notes"));
    cell.setObjectValue(VTRLModelObject::variant(container));
    EXPECT_EQ(cell.attributedFilename().text, QStringLiteral("Notes"));
}

TEST(PathCell, SizeLineStacksUnderTheName)
{
    struct Case
    {
        const char* name;
        int supplementInfo;
        std::optional<quint64> size;
        bool sizeLine;
    };
    const Case cases[] = {
        {"size asked and known", VTRLPathCell::kFilesizeSupplement, 123456, true},
        {"size asked, not known", VTRLPathCell::kFilesizeSupplement, std::nullopt, false},
        {"size not asked", VTRLPathCell::kNoSupplement, 123456, false},
        {"another supplement value", 2, 123456, false},
    };
    const QRectF frame(0, 10, 300, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTRLPathCell cell;
        cell.setSupplementInfo(c.supplementInfo);
        cell.setObjectValue(VTRLModelObject::variant(pathNamed(QStringLiteral("Report.pdf"), c.size)));
        const VTRLPathCell::Layout layout = cell.layoutForFrame(frame);
        // This rectangle ignores the size line even when there is one, so it serves as the
        // reference for both outcomes. Callers that need the stacked position must use the layout.
        const QRectF alone = cell.titleRectForBounds(frame);
        if (!c.sizeLine) {
            EXPECT_TRUE(cell.supplementString().isEmpty());
            EXPECT_TRUE(layout.supplement.isNull());
            EXPECT_EQ(layout.title, alone) << "the name alone, centred";
            continue;
        }
        const VTRLAttributedTitle size = cell.attributedSupplementString();
        EXPECT_FALSE(size.text.isEmpty());
        EXPECT_EQ(size.font.pixelSize(), 12);
        const QSizeF sizeText = ownSize(size);
        // The name moves up by half of what the second line adds. With a name 18 high and a size
        // 14 high it goes from y 21 to 13, the size line runs from 33 to 47, and 3 remain above
        // and below in the frame from 10 to 50.
        EXPECT_EQ(layout.title, alone.translated(0, -(sizeText.height() + 2) / 2));
        EXPECT_EQ(layout.supplement,
                  QRectF(layout.title.x(), layout.title.bottom() + 2, sizeText.width(), sizeText.height()));
        // The two lines are centred together.
        EXPECT_NEAR(layout.title.top() - frame.top(), frame.bottom() - layout.supplement.bottom(), 1e-9);
    }

    // A size line longer than the frame stops 4 before its right edge.
    VTRLPathCell cell;
    cell.setSupplementInfo(VTRLPathCell::kFilesizeSupplement);
    cell.setObjectValue(VTRLModelObject::variant(pathNamed(QStringLiteral("a"), 123456)));
    // The width is the icon, the gaps on both sides of it and 10 more. The text starts at 48 and
    // must end at 54, so it has 6 to fit in.
    const QRectF tight(0, 0, 40 + 4 + 4 + 10, 40);
    EXPECT_DOUBLE_EQ(cell.layoutForFrame(tight).supplement.right(), tight.right() - 4);
}

TEST(PathCell, DrawsIconAndNameOnlyForAPath)
{
    const QSize size(300, 40);
    VTRLPathCell cell;
    cell.setDrawsBackground(true);
    // A plain string is a valid value for a text cell, but here it must leave the picture empty
    // although a background was asked for.
    cell.setStringValue(QStringLiteral("not a path"));
    EXPECT_FALSE(anyInk(drawnCell(cell, size), QRectF(QPointF(), size))) << "not even a background";

    cell.setSupplementInfo(VTRLPathCell::kFilesizeSupplement);
    cell.setObjectValue(VTRLModelObject::variant(pathNamed(QStringLiteral("Report.pdf"), 2048)));
    // Taken from the same frame the cell is drawn in, so these rectangles say where to look for
    // ink.
    const VTRLPathCell::Layout layout = cell.layoutForFrame(QRectF(QPointF(), size));
    QImage image = drawnCell(cell, size);
    // Scaling a picture of one colour leaves its middle unchanged, so an exact comparison works.
    EXPECT_EQ(image.pixelColor(layout.image.center().toPoint()), kIconRed);
    EXPECT_TRUE(anyInk(image, layout.title));
    EXPECT_TRUE(anyInk(image, layout.supplement));
    // The strip just right of the name stays clear, which shows that the text keeps to its layout
    // rectangle.
    EXPECT_FALSE(anyInk(image, QRectF(layout.title.right() + 1, 0, 20, 40)));

    // The name is grey, or white in a highlighted cell or a selected row; the size line
    // a lighter grey.
    EXPECT_EQ(cell.attributedFilename().color, KitStyle::textGreyColor());
    EXPECT_EQ(cell.attributedSupplementString().color, KitStyle::secondaryGreyColor());
    VTRLCellContext selected;
    selected.rowSelected = true;
    EXPECT_EQ(cell.attributedFilename(selected).color, KitStyle::controlHighlightColor());
    EXPECT_EQ(cell.attributedSupplementString(selected).color, KitStyle::controlHighlightColor());
    // Called with the default context, so the change of colour comes from the cell's own flag and
    // not from a selected row.
    cell.setHighlighted(true);
    EXPECT_EQ(cell.attributedFilename().color, KitStyle::controlHighlightColor());
}

TEST(FilenameTextFieldCell, IconWithShadowAndNameBeside)
{
    VTRLFilenameTextFieldCell cell;
    cell.setObjectValue(VTRLModelObject::variant(pathNamed(QStringLiteral("Report.pdf"))));
    const QRectF frame(0, 0, 200, 20);
    EXPECT_EQ(VTRLFilenameTextFieldCell::iconRectForFrame(frame), QRectF(0, 0, 20, 20));
    // The text takes what the icon leaves: it starts at 20 + 2 = 22 and is 200 - 22 = 178 wide.
    const QRectF text = cell.textRectForFrame(frame);
    EXPECT_EQ(text.x(), 22);
    EXPECT_EQ(text.width(), 178);
    EXPECT_NEAR(text.center().y(), 10, 1e-9);

    // On a white row: the icon keeps its own colour, a shadow darkens the row just under
    // it and fades within a few pixels.
    QImage image(200, 30, QImage::Format_ARGB32_Premultiplied);
    // The picture is opaque, so the shadow shows as darker channels, not as alpha. It is also 10
    // higher than the frame, because the shadow falls outside it.
    image.fill(Qt::white);
    QPainter painter(&image);
    cell.drawWithFrame(painter, frame, {});
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), kIconRed);
    // Row 20 is the first one below the icon, which fills rows 0 to 19.
    const QColor under = image.pixelColor(10, 20);
    EXPECT_LT(under.red(), 225) << colorText(under);
    EXPECT_EQ(under.red(), under.blue()) << "a shadow in grey";
    EXPECT_EQ(image.pixelColor(10, 25), QColor(Qt::white));
    EXPECT_LT(under.red(), image.pixelColor(20, 10).red()) << "the shadow falls below the icon";
    EXPECT_TRUE(anyInk(drawnCell(cell, QSize(200, 20)), text));
}

TEST(FilenameTextFieldCell, NameAndIconFromPathsAndMaps)
{
    QImage red(16, 16, QImage::Format_ARGB32_Premultiplied);
    red.fill(kIconRed);
    // This path has only a URL, so the cell must fall back to the last part of the address and has
    // no icon to show.
    auto unnamed = std::make_shared<VTRLPath>();
    unnamed->setURL(QUrl::fromLocalFile(QStringLiteral("/tmp/raw.txt")));
    struct Case
    {
        const char* name;
        QVariant value;
        QString text;
        bool icon;
    };
    // Values are told apart by type: a path object, a map with the two keys used here, or neither.
    // A bare string counts as neither, even when it looks like a file name.
    const Case cases[] = {
        {"path", VTRLModelObject::variant(pathNamed(QStringLiteral("Report.pdf"))),
         QStringLiteral("Report.pdf"), true},
        {"path without a display name", VTRLModelObject::variant(unnamed), QStringLiteral("raw.txt"), false},
        {"map",
         QVariantMap{{QStringLiteral("localizedFilename"), QStringLiteral("Notes")},
                     {QStringLiteral("icon"), red}},
         QStringLiteral("Notes"), true},
        {"anything else", QStringLiteral("Report.pdf"), QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTRLFilenameTextFieldCell cell;
        cell.setObjectValue(c.value);
        EXPECT_EQ(cell.displayedText(), c.text);
        EXPECT_EQ(cell.displayedIcon().isNull(), !c.icon);
        // An empty text must also leave the cell unpainted, with no placeholder or icon.
        if (c.text.isEmpty()) {
            EXPECT_FALSE(anyInk(drawnCell(cell, QSize(200, 20)), QRectF(0, 0, 200, 20)));
        }
    }

    // A cut name offers no expansion, where a plain text cell does.
    VTRLTextCell plain(QStringLiteral("A name far too long for the narrow column it is shown in"));
    // The text is much wider than 60, so a plain cell offers a larger frame to show it whole.
    EXPECT_FALSE(plain.expansionFrameWithFrame(QRectF(0, 0, 60, 20)).isEmpty());
    VTRLFilenameTextFieldCell cell;
    cell.setObjectValue(plain.stringValue());
    EXPECT_TRUE(cell.expansionFrameWithFrame(QRectF(0, 0, 60, 20)).isEmpty());

    // Black text, white in a selected row.
    EXPECT_EQ(cell.textAttributes().color, KitStyle::textColor());
    VTRLCellContext selected;
    selected.rowSelected = true;
    EXPECT_EQ(cell.textAttributes(selected).color, KitStyle::alternateSelectedControlTextColor());
}

TEST(TextFieldCell, HelveticaLightInGreyWhateverItIsGiven)
{
    const QFont light = KitStyle::font(QStringLiteral("Helvetica Light"), 15);
    QFont given(QStringLiteral("DejaVu Serif"));
    given.setPixelSize(15);
    given.setBold(true);
    QFont inPoints = given;
    // Setting a point size clears the pixel size, so this copy reports no pixel size and the cell
    // has to take the number from the points.
    inPoints.setPointSize(15);
    for (const QFont& font : {given, inPoints}) {
        VTRLTextFieldCell cell(QStringLiteral("Text"));
        cell.setFont(font);
        // Only the number of the size survives: 15 points become 15 pixels, and the serif family
        // and the bold weight are dropped.
        EXPECT_EQ(cell.font(), light);
        EXPECT_EQ(QFontInfo(cell.font()).pixelSize(), 15);
    }
    VTRLTextFieldCell cell(QStringLiteral("Text"));
    EXPECT_EQ(cell.font().family(), light.family()) << "also the face it starts with";
    // The colour set here is ignored, and so is selection: both checks below expect the same grey,
    // unlike the path cell, which turns white.
    cell.setTextColor(Qt::red);
    VTRLCellContext selected;
    selected.rowSelected = true;
    EXPECT_EQ(cell.attributedStringValue().color, KitStyle::textGreyColor());
    EXPECT_EQ(cell.attributedStringValue(selected).color, KitStyle::textGreyColor());
}

TEST(TextFieldCell, OneLineCentredWrappingFromTheTop)
{
    const QSize size(200, 60);
    const QRectF frame(QPointF(), size);
    struct Case
    {
        KitStyle::LineBreakMode mode;
        bool centred;
    };
    const Case cases[] = {
        {KitStyle::LineBreakMode::TruncateTail, true}, {KitStyle::LineBreakMode::TruncateMiddle, true},
        {KitStyle::LineBreakMode::Clip, true},         {KitStyle::LineBreakMode::WordWrap, false},
        {KitStyle::LineBreakMode::CharWrap, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        VTRLTextFieldCell cell(QStringLiteral("Applications"));
        cell.setLineBreakMode(c.mode);
        const QRectF interior = cell.interiorRectForFrame(frame);
        const QImage image = drawnCell(cell, size);
        if (c.centred) {
            // One line is centred on 60 / 2 = 30, so the top 18 rows stay empty and the ink falls
            // between 20 and 40.
            EXPECT_NEAR(interior.center().y(), 30, 1e-9);
            EXPECT_EQ(interior.width(), 200);
            EXPECT_FALSE(anyInk(image, QRectF(0, 0, 200, 18)));
            EXPECT_TRUE(anyInk(image, QRectF(0, 20, 200, 20)));
        } else {
            // Wrapping text may need every line the frame can hold, so it keeps the full height
            // and its first line starts at the top.
            EXPECT_EQ(interior, frame);
            EXPECT_TRUE(anyInk(image, QRectF(0, 0, 200, 18)));
        }
    }
    // An empty text leaves the frame as it is.
    EXPECT_EQ(VTRLTextFieldCell().interiorRectForFrame(frame), frame);
}
