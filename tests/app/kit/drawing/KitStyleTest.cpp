// The palette, geometry helpers, device colours and text drawing of the kit.
#include "tests/support/QtPrinters.h"

#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/drawing/VTRLDeviceColor.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// QColor keeps 16 bits a component.
constexpr double kQColorPrecision = 1.0 / 65535.0;

// Pictures of what the kit draws, for a person to look at.
QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/kit");
    QDir().mkpath(folder);
    return folder;
}

bool anyInkIn(const QImage& image, const QRect& area, QRgb background)
{
    // QRect's bottom and right are the last row and column inside it, hence the inclusive bounds.
    // One pixel that differs, even a faint one from smoothed text, counts as ink, and an empty
    // area has none.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background)
                return true;
    return false;
}

} // namespace

TEST(KitStyle, PaletteHoldsTheExactColours)
{
    struct Case
    {
        const char* name;
        QColor color;
        float r, g, b;
    };
    // Values that are whole steps of 255 are written as fractions, and the others as decimals.
    // Components are compared as fractions, so a colour rounded to 8 bits on the way fails: 0.25
    // would turn into 64 / 255, about 0.251.
    const Case cases[] = {
        {"accent", KitStyle::accentColor(), 0.0509804f, 0.5450981f, 0.9725490f},
        {"pressed accent", KitStyle::pressedAccentColor(), 99 / 255.f, 181 / 255.f, 251 / 255.f},
        {"red", KitStyle::redColor(), 189 / 255.f, 0, 0},
        {"pressed red", KitStyle::pressedRedColor(), 250 / 255.f, 0, 0},
        {"tab blue", KitStyle::tabBlueColor(), 0, 108 / 255.f, 251 / 255.f},
        {"text grey", KitStyle::textGreyColor(), 0.25f, 0.25f, 0.25f},
        {"secondary grey", KitStyle::secondaryGreyColor(), 0.5f, 0.5f, 0.5f},
        {"separator", KitStyle::separatorColor(), 178 / 255.f, 178 / 255.f, 178 / 255.f},
        {"header lines", KitStyle::headerLineColor(), 0.75f, 0.75f, 0.75f},
        {"dark grey", KitStyle::darkGrayColor(), 1 / 3.f, 1 / 3.f, 1 / 3.f},
        {"control highlight", KitStyle::controlHighlightColor(), 1, 1, 1},
        {"text on the selection", KitStyle::alternateSelectedControlTextColor(), 1, 1, 1},
        {"text", KitStyle::textColor(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.color.redF(), c.r, kQColorPrecision) << c.name;
        EXPECT_NEAR(c.color.greenF(), c.g, kQColorPrecision) << c.name;
        EXPECT_NEAR(c.color.blueF(), c.b, kQColorPrecision) << c.name;
        EXPECT_EQ(c.color.alpha(), 255) << c.name;
    }
    // The accent's decimals are whole steps of 255: 0.0509804 * 255 = 13, 0.5450981 * 255 = 139
    // and 0.9725490 * 255 = 248.
    EXPECT_EQ(KitStyle::accentColor().rgb(), qRgb(13, 139, 248));
}

TEST(KitGeometry, FlipsAndRoundings)
{
    struct FlipCase
    {
        QRectF upward;
        qreal height;
        QRectF expected;
    };
    // Flipping turns y into height - y - the rectangle's own height and leaves x and the size
    // alone. In the third case that is 50 - 30.25 - 9.5 = 10.25. The numbers are exact in binary,
    // so plain equality works.
    const FlipCase flips[] = {
        {{0, 0, 10, 20}, 100, {0, 80, 10, 20}}, // at the bottom
        {{5, 80, 10, 20}, 100, {5, 0, 10, 20}}, // at the top
        {{1.5, 30.25, 4, 9.5}, 50, {1.5, 10.25, 4, 9.5}},
        {{0, 0, 10, 50}, 50, {0, 0, 10, 50}}, // the whole height
    };
    for (const FlipCase& c : flips) {
        EXPECT_EQ(KitGeometry::flipRect(c.upward, c.height), c.expected);
        // Flipping twice with the same height gives the rectangle back, so one function serves
        // both directions.
        EXPECT_EQ(KitGeometry::flipRect(KitGeometry::flipRect(c.upward, c.height), c.height), c.upward);
    }
    // A point has no height of its own, so its y is simply 40 - 10 = 30. An angle changes its
    // sign, because turning the axis over reverses the sense of rotation.
    EXPECT_EQ(KitGeometry::flipPoint({3, 10}, 40), QPointF(3, 30));
    EXPECT_EQ(KitGeometry::flipAngle(30), -30);

    struct RoundCase
    {
        qreal value, up, down, nearest;
    };
    // Up and down follow the number line and not the distance from 0, so -2.5 goes up to -2 and
    // down to -3. Rounding to the nearest takes halves away from 0: 2.5 gives 3 and -2.5 gives -3.
    // Whole numbers stay as they are.
    const RoundCase rounds[] = {
        {2.5, 3, 2, 3}, {2.49, 3, 2, 2}, {-2.5, -2, -3, -3}, {7, 7, 7, 7}, {0.1, 1, 0, 0},
    };
    for (const RoundCase& c : rounds) {
        EXPECT_EQ(KitGeometry::roundedUp(c.value), c.up) << c.value;
        EXPECT_EQ(KitGeometry::roundedDown(c.value), c.down) << c.value;
        EXPECT_EQ(KitGeometry::roundedToNearest(c.value), c.nearest) << c.value;
    }
}

TEST(KitStyle, DeviceColoursKeepTheirComponents)
{
    const VTRLDeviceColor grey = VTRLDeviceColor::gray(0.25, 0.5);
    EXPECT_EQ(grey.numberOfComponents(), 2);
    // The components are compared exactly because the device colour holds them as given. The
    // tolerance is needed after the conversion to QColor, which has less precision.
    EXPECT_EQ(grey.components(), (QList<qreal>{0.25, 0.5}));
    EXPECT_NEAR(grey.toQColor().redF(), 0.25, kQColorPrecision);
    EXPECT_NEAR(grey.toQColor().alphaF(), 0.5, kQColorPrecision);

    const VTRLDeviceColor blue = VTRLDeviceColor::fromQColor(KitStyle::accentColor());
    // A colour taken from a QColor is RGB with alpha, so it has 4 components even when it comes
    // from an opaque colour.
    EXPECT_EQ(blue.space(), VTRLDeviceColor::Space::RGB);
    EXPECT_EQ(blue.numberOfComponents(), 4);
    EXPECT_EQ(blue.toQColor().rgb(), qRgb(13, 139, 248));

    EXPECT_EQ(VTRLDeviceColor::withComponents(VTRLDeviceColor::Space::RGB, {0.1, 0.2}).components(),
              (QList<qreal>{0.1, 0.2, 0, 1}))
        << "missing colour is 0, missing alpha 1";
    // Both are the same middle grey to the eye, but their component lists differ in meaning, so
    // they must not compare as equal.
    EXPECT_FALSE(VTRLDeviceColor::gray(0.5) == VTRLDeviceColor::rgb(0.5, 0.5, 0.5)) << "the space counts";
}

TEST(KitStyle, TextIsMeasuredAndDrawnWithinItsRectangle)
{
    const QFont font = KitStyle::font(QStringLiteral("Helvetica Light"), 12);
    // The size is set in pixels, not points, so text takes the same room whatever the screen's
    // resolution is.
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(KitStyle::font(QStringLiteral("No Such Face Anywhere"), 16).pixelSize(), 16)
        << "an unknown face gives the system font at the size";

    // The text is far wider than 120 pixels and has many spaces, so the wrapping and the
    // truncating modes all have work to do. The check on middle truncation relies on its first and
    // last letters.
    const QString text = QStringLiteral("Application Support folders of every user on this machine");
    const QFontMetricsF metrics(font);
    const qreal lineHeight = metrics.height();
    const QSizeF wide = KitStyle::boundingSize(text, font, {2000, 100}, KitStyle::LineBreakMode::WordWrap);
    const QSizeF narrow = KitStyle::boundingSize(text, font, {120, 100}, KitStyle::LineBreakMode::WordWrap);
    EXPECT_NEAR(wide.height(), lineHeight, 1.0) << "one line when wide enough";
    EXPECT_GT(narrow.height(), 2 * lineHeight) << "wrapped at words into several lines";
    EXPECT_LE(narrow.width(), 120);
    // Without spaces there is no word boundary to break at, so the text can stay within 60 pixels
    // only by breaking inside the word.
    const QSizeF anywhere = KitStyle::boundingSize(QStringLiteral("Averyveryverylongwordwithoutspaces"), font,
                                                   {60, 100}, KitStyle::LineBreakMode::CharWrap);
    EXPECT_LE(anywhere.width(), 60) << "character wrap breaks inside words";
    EXPECT_GT(anywhere.height(), lineHeight);
    for (auto mode : {KitStyle::LineBreakMode::TruncateHead, KitStyle::LineBreakMode::TruncateTail,
                      KitStyle::LineBreakMode::TruncateMiddle}) {
        const QSizeF size = KitStyle::boundingSize(text, font, {120, 100}, mode);
        EXPECT_LE(size.width(), 120);
        EXPECT_NEAR(size.height(), lineHeight, 1.0) << "a truncated text keeps one line";
    }
    // The limit of 120 does not shorten the measured width in this mode. A caller that needs the
    // visible width has to apply its own limit.
    EXPECT_GT(KitStyle::boundingSize(text, font, {120, 100}, KitStyle::LineBreakMode::Clip).width(), 120)
        << "a clipped text is measured whole";
    // An empty text has no height either, not even that of one line.
    EXPECT_EQ(KitStyle::boundingSize({}, font, {120, 100}), QSizeF(0, 0));

    const QChar ellipsis(0x2026);
    EXPECT_TRUE(
        KitStyle::displayedText(text, font, 120, KitStyle::LineBreakMode::TruncateTail).endsWith(ellipsis));
    EXPECT_TRUE(
        KitStyle::displayedText(text, font, 120, KitStyle::LineBreakMode::TruncateHead).startsWith(ellipsis));
    const QString middle = KitStyle::displayedText(text, font, 120, KitStyle::LineBreakMode::TruncateMiddle);
    // Both ends of the text have to survive, which tells this mode from the other two: they lose
    // the start or the end.
    EXPECT_TRUE(middle.contains(ellipsis) && middle.startsWith(u'A') && middle.endsWith(u'e'));
    // The wrapping mode returns the text unchanged, although it does not fit on a line of 120
    // pixels.
    EXPECT_EQ(KitStyle::displayedText(text, font, 120, KitStyle::LineBreakMode::WordWrap), text);

    // A sheet of every mode, each in a box: no ink outside the boxes.
    const QList<std::pair<const char*, KitStyle::LineBreakMode>> modes = {
        {"word wrap", KitStyle::LineBreakMode::WordWrap}, {"char wrap", KitStyle::LineBreakMode::CharWrap},
        {"clip", KitStyle::LineBreakMode::Clip},          {"head", KitStyle::LineBreakMode::TruncateHead},
        {"tail", KitStyle::LineBreakMode::TruncateTail},  {"middle", KitStyle::LineBreakMode::TruncateMiddle},
    };
    const QRgb background = qRgb(255, 255, 255);
    // Six modes take 60 rows each, so the sheet is 40 + 360 = 400 high, and the last box ends at
    // 20 + 300 + 44 = 364.
    QImage sheet(460, 40 + 60 * int(modes.size()), QImage::Format_RGB32);
    sheet.fill(background);
    QList<QRect> boxes;
    {
        QPainter painter(&sheet);
        const QFont label = KitStyle::font(QStringLiteral("Helvetica"), 11);
        for (int i = 0; i < modes.size(); ++i) {
            // Each row has a label in columns 10 to 109, the box in 120 to 279 and the selected
            // sample from 300. That leaves columns 280 to 299 blank, and 16 blank rows between a
            // box and the next. The checks after drawing depend on these gaps.
            const QRect box(120, 20 + 60 * i, 160, 44);
            boxes << box;
            KitStyle::drawString(painter, QString::fromLatin1(modes.at(i).first),
                                 QRectF(10, box.top(), 100, 20), label, KitStyle::secondaryGreyColor());
            KitStyle::drawString(painter, text, box, font, KitStyle::textGreyColor(), modes.at(i).second,
                                 Qt::AlignLeft | Qt::AlignTop);
            const QRect selected(300, box.top(), 150, 20);
            // The bar is painted first because the text on it is white and would not show on the
            // white sheet.
            painter.fillRect(selected, KitStyle::accentColor());
            KitStyle::drawString(painter, text, selected, font, KitStyle::alternateSelectedControlTextColor(),
                                 modes.at(i).second, Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    ASSERT_TRUE(sheet.save(reviewFolder() + QStringLiteral("/text-modes.png")));
    for (const QRect& box : boxes) {
        // Finding ink inside the box comes first: without it, a mode that drew nothing would pass
        // the two checks that follow.
        EXPECT_TRUE(anyInkIn(sheet, box, background));
        // The strip covers columns 280 to 299 and stops before the accent bar at 300, whose fill
        // would count as ink.
        EXPECT_FALSE(anyInkIn(sheet, QRect(box.right() + 1, box.top(), 300 - box.right() - 1, box.height()),
                              background))
            << "nothing drawn past the box's right edge";
        // Fourteen rows fit in the gap of 16, so the next box's text cannot be mistaken for an
        // overflow. For the first box these are rows 64 to 77, and the second box starts at 80.
        EXPECT_FALSE(anyInkIn(sheet, QRect(box.left(), box.bottom() + 1, box.width(), 14), background))
            << "nothing drawn below the box";
    }
}
