// Images through filters and into bitmaps, pixel sampling, colour blending, the gradient
// lookup and the overlay drawn on icons.
#include "tests/support/QtPrinters.h"

#include "app/kit/drawing/CIImageAdditions.h"
#include "app/kit/drawing/ImageAdditions.h"
#include "app/kit/drawing/VTRLCoreGraphicsAuxiliaries.h"
#include "app/kit/drawing/VTRLGaussianBlurFilter.h"
#include "app/kit/drawing/VTRLIconOverlayImageDrawer.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Aux = VTRLCoreGraphicsAuxiliaries;
using Color = VTRLDeviceColor;

namespace {

// Pictures of what the kit draws, for a person to look at.
QString reviewFolder()
{
    // The folder sits under the build directory, fixed at compile time. Creating it again is
    // harmless: mkpath also succeeds when the folder exists.
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/kit");
    QDir().mkpath(folder);
    return folder;
}

// A filter that notes its name and the colour of the first pixel it was given, then paints
// that pixel its own colour.
class MarkingFilter : public VTRLImageFilter
{
public:
    // The log belongs to the caller and must outlive the filter. Several filters can share one
    // log, which is how their order becomes visible.
    MarkingFilter(QString name, QColor colour, QStringList* log)
        : m_name(std::move(name)), m_colour(colour), m_log(log)
    {}
    QImage apply(const QImage& image) const override
    {
        // The colour is noted before the pixel is painted over, so the entry shows what the
        // previous step handed on, such as "second:#ff0000" after a red marking.
        m_log->append(m_name + QLatin1Char(':') + image.pixelColor(0, 0).name());
        QImage result = image;
        // The copy shares its pixels with the input until this write, which detaches it, so the
        // caller's image keeps its first pixel.
        result.setPixelColor(0, 0, m_colour);
        return result;
    }
    QString name() const override { return m_name; }

private:
    QString m_name;
    QColor m_colour;
    QStringList* m_log;
};

// A filter that grows the image by 10 pixels on every side, as an unclipped blur would.
class GrowingFilter : public VTRLImageFilter
{
public:
    QImage apply(const QImage& image) const override
    {
        // A border of 10 on both sides adds 20 to each dimension, so 8 x 6 becomes 28 x 26. The
        // blue fill makes the border easy to tell from the white images passed in.
        QImage grown(image.width() + 20, image.height() + 20, QImage::Format_ARGB32_Premultiplied);
        grown.fill(Qt::blue);
        QPainter painter(&grown);
        painter.drawImage(10, 10, image);
        return grown;
    }
    QString name() const override { return QStringLiteral("grow"); }
};

QImage filled(int width, int height, const QColor& colour)
{
    // A new QImage has uninitialised pixels, so the fill is needed even for a transparent image.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

void expectComponents(const std::optional<Color>& actual, const QList<qreal>& expected)
{
    // A failed ASSERT leaves this helper and not the test that called it. The check on the size
    // keeps the loop from reading past a shorter list.
    ASSERT_TRUE(actual.has_value());
    const QList<qreal> components = actual->components();
    ASSERT_EQ(components.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(components[i], expected[i], 1e-6) << "component " << i;
}

} // namespace

TEST(CoreGraphicsAuxiliaries, Blend)
{
    // The two colours differ in alpha as well as in hue, so the blend below shows that alpha is
    // interpolated along with the colour.
    const Color red = Color::rgb(1, 0, 0, 1);
    const Color blue = Color::rgb(0, 0, 1, 0.5);
    EXPECT_FALSE(Aux::newColor(red, Color::gray(0.5), 0.5)) << "RGB with grey";
    // A grey has 2 components and an RGB colour has 4, alpha included, so lists of 3 or 1 fit
    // neither and give no colour.
    EXPECT_FALSE(Aux::newColor(QList<qreal>{1, 0, 0}, QList<qreal>{0, 1, 0}, 0.5)) << "3 components";
    EXPECT_FALSE(Aux::newColor(QList<qreal>{1}, QList<qreal>{0}, 0.5)) << "1 component";
    // At both ends the result is compared exactly, without a tolerance: the given colour must come
    // back with no trace of the other.
    EXPECT_EQ(Aux::newColor(red, blue, 0), red) << "fraction 0: the first";
    EXPECT_EQ(Aux::newColor(red, blue, 1), blue) << "fraction 1: the second";
    // Each component is first * 0.75 + second * 0.25. Red gives 0.75, blue 0.25, and alpha 1 *
    // 0.75 + 0.5 * 0.25 = 0.875. The components are not multiplied by alpha along the way.
    expectComponents(Aux::newColor(red, blue, 0.25), {0.75, 0, 0.25, 0.875});
    const auto grey = Aux::newColor(Color::gray(0, 1), Color::gray(1, 0), 0.5);
    expectComponents(grey, {0.5, 0.5});
    EXPECT_EQ(grey->space(), Color::Space::Gray);

    EXPECT_FALSE(Aux::NSColorFromCGColor(std::nullopt));
    EXPECT_EQ(Aux::NSColorFromCGColor(Color::rgb(0, 1, 0, 0.5)), QColor::fromRgbF(0, 1, 0, 0.5f));
}

// The lookup finds the two stops around t and blends them by t's place between their locations.
// Input that breaks a rule gives no colour instead of a nearby one.
TEST(CoreGraphicsAuxiliaries, GradientLookup)
{
    const Color red = Color::rgb(1, 0, 0);
    const Color green = Color::rgb(0, 1, 0);
    const Color blue = Color::rgb(0, 0, 1);
    const QList<Color> stops = {red, green, blue};
    // The spans are half a unit long, so t has to be scaled to its span: 0.25 lies at 0.25 / 0.5 =
    // 0.5 of the way from red to green.
    const QList<qreal> locations = {0, 0.5, 1};
    const auto rgb = Color::Space::RGB;
    struct Case
    {
        const char* name;
        QList<Color> colors;
        QList<qreal> locations;
        qreal t;
        std::optional<QList<qreal>> expected;
    };
    // The refused lists show that checking covers the whole input and not just the span in use:
    // {0, 0.5, 0.5} fails at t = 0.25 although its first span is sound. The range of t is 0 to 1
    // whatever the last location is, so 0.75 is valid with stops ending at 0.5 and takes the last
    // colour.
    const Case cases[] = {
        {"a quarter: the midpoint of the first two", stops, locations, 0.25, QList<qreal>{0.5, 0.5, 0, 1}},
        {"on a stop: exactly that stop", stops, locations, 0.5, green.components()},
        {"the start", stops, locations, 0, red.components()},
        {"the end", stops, locations, 1, blue.components()},
        {"three quarters", stops, locations, 0.75, QList<qreal>{0, 0.5, 0.5, 1}},
        {"below 0", stops, locations, -0.01, std::nullopt},
        {"above 1", stops, locations, 1.01, std::nullopt},
        {"not a number", stops, locations, std::nan(""), std::nullopt},
        {"locations that do not increase", stops, {0, 0.5, 0.5}, 0.25, std::nullopt},
        {"locations that fall", stops, {0, 0.6, 0.5}, 0.25, std::nullopt},
        {"a first location not above -1", stops, {-1, 0.5, 1}, 0.25, std::nullopt},
        {"a stop of another colour space", {red, Color::gray(0.5), blue}, locations, 0.25, std::nullopt},
        {"fewer locations than colours", stops, {0, 1}, 0.25, std::nullopt},
        {"no stops", {}, {}, 0.5, std::nullopt},
        {"above the last stop: the last colour", stops, {0, 0.25, 0.5}, 0.75, blue.components()},
        {"one stop: its colour", {green}, {0.5}, 0.9, green.components()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto colour = Aux::newInterpolatedColorOfGradientWithColors(c.colors, c.locations, rgb, c.t);
        // An empty expectation means the lookup must refuse. The loop moves on here because there
        // are no components to dereference below.
        if (!c.expected) {
            EXPECT_FALSE(colour.has_value());
            continue;
        }
        expectComponents(colour, *c.expected);
    }
    // Exactly, not nearly: the stop's own colour at its location.
    EXPECT_EQ(Aux::newInterpolatedColorOfGradientWithColors(stops, locations, rgb, 0.5), green);
    // The same midpoint rule holds for greys: 0 and 1 meet at 0.5, and the alpha of 1 on both
    // stops stays 1.
    const auto grey = Aux::newInterpolatedColorOfGradientWithColors({Color::gray(0), Color::gray(1)}, {0, 1},
                                                                    Color::Space::Gray, 0.5);
    expectComponents(grey, {0.5, 1});
    // The stops have to be in the space that is asked for; they are not converted to it.
    EXPECT_FALSE(Aux::newInterpolatedColorOfGradientWithColors(stops, locations, Color::Space::Gray, 0.5))
        << "RGB stops in a grey gradient";
}

TEST(CoreGraphicsAuxiliaries, PixelSamplingAndBitmaps)
{
    // In this 4 x 3 image the valid columns are 0 to 3 and the valid rows 0 to 2. The marked
    // pixels sit at different places, one opaque and one half transparent, so swapped axes or
    // missing premultiplication would show.
    QImage image = filled(4, 3, Qt::transparent);
    image.setPixelColor(2, 1, QColor(255, 0, 0));
    image.setPixelColor(0, 0, QColor(255, 0, 0, 128));
    struct Case
    {
        const char* name;
        QPointF at;
        std::optional<std::array<double, 4>> expected;
    };
    // Points go to the nearest pixel, with halves going up: (1.6, 0.5) reads pixel (2, 1), and
    // (0.4, -0.4) reads (0, 0). Bounds are checked after rounding, so -0.6 becomes -1 and 3.5
    // becomes 4, both outside. Full red at alpha 128 is returned as 128 / 255, since the colour is
    // already multiplied by alpha.
    const Case cases[] = {
        {"rounded to the pixel", QPointF(1.6, 0.5), std::array<double, 4>{1, 0, 0, 1}},
        {"premultiplied", QPointF(0.4, -0.4), std::array<double, 4>{128 / 255.0, 0, 0, 128 / 255.0}},
        {"clear", QPointF(3, 2), std::array<double, 4>{0, 0, 0, 0}},
        {"left of the image", QPointF(-0.6, 0), std::nullopt},
        {"right of it", QPointF(3.5, 0), std::nullopt},
        {"below it", QPointF(0, 2.5), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto components = Aux::colorComponentsOfImage(image, c.at);
        ASSERT_EQ(components.has_value(), c.expected.has_value());
        // Points outside have no components, and the check above has made sure that the
        // expectation is empty too.
        if (components) {
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR((*components)[i], (*c.expected)[i], 1e-9) << i;
        }
    }
    EXPECT_FALSE(Aux::colorComponentsOfImage(QImage(), QPointF(0, 0)));

    const QImage picture = filled(10, 7, Qt::green);
    struct Scale
    {
        qreal scale;
        QSize size;
    };
    // Scaled sizes are cut to whole pixels, not rounded: 10 x 7 at 1.55 is 15.5 x 10.85 and gives
    // 15 x 10; at 0.29 it is 2.9 x 2.03 and gives 2 x 2.
    for (const Scale& s : {Scale{1.0, QSize(10, 7)}, Scale{1.55, QSize(15, 10)}, Scale{0.29, QSize(2, 2)}}) {
        const QImage bitmap = Aux::newCGImageFromNSImage(picture, s.scale);
        EXPECT_EQ(bitmap.size(), s.size) << s.scale;
        EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
    }
    // The width would still be 1, but the height of 0.7 is cut to 0, and one empty dimension is
    // enough for a null image.
    EXPECT_TRUE(Aux::newCGImageFromNSImage(picture, 0.1).isNull()) << "no whole pixel high";
    EXPECT_TRUE(Aux::newCGImageFromNSImage(QImage(), 1.0).isNull());
    // With a device pixel ratio of 2, these 20 x 14 pixels stand for 10 x 7 points, and the scale
    // applies to the points.
    QImage dense = filled(20, 14, Qt::green);
    dense.setDevicePixelRatio(2);
    EXPECT_EQ(Aux::newCGImageFromNSImage(dense, 1.0).size(), QSize(10, 7)) << "the size, not the pixels";
    // Given a width and a height, the picture is stretched to both and does not keep its
    // proportions. The last pixel is sampled to show that the stretched picture reaches the far
    // corner.
    const QImage stretched = Aux::newCGImageFromNSImage(picture, 30, 5);
    EXPECT_EQ(stretched.size(), QSize(30, 5));
    EXPECT_EQ(stretched.pixelColor(29, 4), QColor(Qt::green));
    EXPECT_EQ(ImageAdditions::newCGImage(dense).size(), QSize(10, 7));
}

TEST(ImageAdditions, FiltersInOrderAndPixelSizeKept)
{
    const QImage image = filled(8, 6, Qt::white);
    // Equal cache keys mean that both images share the same pixel data, so an empty filter list
    // must not cause a copy or a format change.
    EXPECT_EQ(CIImageAdditions::imageByApplyingFilters(image, {}).cacheKey(), image.cacheKey())
        << "no filter: the image itself";

    // The log is declared before the filters that hold a pointer to it, so it outlives them.
    QStringList log;
    const QList<std::shared_ptr<VTRLImageFilter>> filters = {
        std::make_shared<MarkingFilter>(QStringLiteral("first"), QColor(Qt::red), &log),
        std::make_shared<MarkingFilter>(QStringLiteral("second"), QColor(Qt::blue), &log)};
    const QImage result = CIImageAdditions::imageByApplyingFilters(image, filters);
    EXPECT_EQ(log, (QStringList{"first:#ffffff", "second:#ff0000"})) << "each takes the one before's result";
    EXPECT_EQ(result.pixelColor(0, 0), QColor(Qt::blue));

    const GrowingFilter grow;
    // This call returns what the filter made, border included, while the next one cuts the result
    // to the input's size.
    EXPECT_EQ(CIImageAdditions::imageByApplyingFilter(image, grow).size(), QSize(28, 26));
    const QImage kept = ImageAdditions::newCGImageByApplyingFilter(image, grow);
    EXPECT_EQ(kept.size(), QSize(8, 6)) << "cut back to the image's pixels";
    EXPECT_EQ(kept.format(), QImage::Format_ARGB32_Premultiplied);
    // The cut starts at the result's top left corner, not at its middle: columns 0 to 7 and rows 0
    // to 5 all lie within the 10-pixel blue border. A centred cut would show the white image here.
    EXPECT_EQ(kept.pixelColor(7, 5), QColor(Qt::blue));
    QImage dense = filled(16, 12, Qt::white);
    // These 16 x 12 pixels stand for 8 x 6 points. The filtered image keeps the pixels and drops
    // the ratio, so it measures 16 x 12 points.
    dense.setDevicePixelRatio(2);
    const QImage densePixels = ImageAdditions::imageByApplyingFilter(dense, grow);
    EXPECT_EQ(densePixels.size(), QSize(16, 12));
    EXPECT_EQ(densePixels.devicePixelRatio(), 1.0) << "as many points as it has pixels";
    // The growing filter would turn a null image into one of 20 x 20, so the null result shows
    // that empty input does not come back as a filtered picture.
    EXPECT_TRUE(ImageAdditions::NSImageByApplyingFilter(QImage(), grow).isNull());
    // Here the pixels count, whereas the newCGImage of ImageAdditions goes by points and halves a
    // dense image. The two are not interchangeable when the ratio is not 1.
    EXPECT_EQ(CIImageAdditions::newCGImage(dense).size(), QSize(16, 12));
}

TEST(ImageAdditions, ImagesFromFiles)
{
    // The directory and the files in it are removed when the test ends.
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(filled(5, 4, Qt::red).save(png));
    const QImage read = ImageAdditions::imageWithContentsOfURL(QUrl::fromLocalFile(png));
    EXPECT_EQ(read.size(), QSize(5, 4));
    EXPECT_EQ(read.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(read.pixelColor(4, 3), QColor(Qt::red));
    EXPECT_TRUE(
        ImageAdditions::imageWithContentsOfURL(QUrl::fromLocalFile(dir.filePath("missing.png"))).isNull());
    // A URL that does not name a local file gives a null image, as a missing file does.
    EXPECT_TRUE(
        ImageAdditions::imageWithContentsOfURL(QUrl(QStringLiteral("https://example.com/a.png"))).isNull());
    // The name ends in .png but the content is text, so the ending alone must not be enough to get
    // an image.
    QFile text(dir.filePath(QStringLiteral("text.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    // Closing writes out the buffered text; until then the file on disk could still be empty.
    text.close();
    EXPECT_TRUE(ImageAdditions::imageWithContentsOfURL(QUrl::fromLocalFile(text.fileName())).isNull());
}

TEST(ImageAdditions, BlurredWindowSizedImageForReview)
{
    // A window's worth of content: a bar, rows of text and a coloured button.
    QImage window = filled(1024, 768, Qt::white);
    {
        QPainter painter(&window);
        painter.fillRect(QRect(0, 0, 1024, 70), QColor(240, 240, 240));
        // This line is the last row of the bar, which ends at row 70 with plain white below it.
        // The checks at the end rely on that edge.
        painter.fillRect(QRect(0, 69, 1024, 1), QColor(178, 178, 178));
        painter.setPen(QColor(64, 64, 64));
        QFont font;
        font.setPixelSize(16);
        painter.setFont(font);
        // The rows run from 100 to 699, with the last band starting at 100 + 19 * 30 = 670, so
        // they end where the button begins at 700.
        for (int row = 0; row < 20; ++row) {
            if (row % 2)
                painter.fillRect(QRect(0, 100 + row * 30, 1024, 30), QColor(245, 248, 255));
            painter.drawText(QPoint(40, 120 + row * 30),
                             QStringLiteral("Application %1 — 12.%2 MB").arg(row).arg(row * 7));
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(13, 139, 248));
        // Without this, the grey pen set for the text would also outline the button.
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(820, 700, 160, 44), 12, 12);
    }
    const VTRLGaussianBlurFilter blur(15);
    const QImage blurred = ImageAdditions::imageByApplyingFilter(window, blur);
    EXPECT_EQ(blurred.size(), window.size());
    // The bar's sharp lower edge is spread over many rows.
    EXPECT_NE(blurred.pixelColor(500, 75), window.pixelColor(500, 75));
    EXPECT_NE(blurred.pixelColor(500, 64), window.pixelColor(500, 64));
    EXPECT_TRUE(blurred.save(reviewFolder() + QStringLiteral("/blurred-window.png")));
}

// The overlay is scaled, up as well as down, keeps its proportions, and ends at the base's right
// and bottom edges.
TEST(IconOverlayImageDrawer, BottomRightAtTheBasesSideOverOnePointSix)
{
    struct Case
    {
        const char* name;
        QSizeF overlay;
        QSizeF base;
        QRectF expected;
    };
    // On a 128 x 128 base the longer side becomes 128 / 1.6 = 80. A 40 x 20 overlay is doubled to
    // 80 x 40 and placed at (128 - 80, 128 - 40) = (48, 88). On the 160 x 80 base it becomes 100 x
    // 50, which puts it at (60, 30).
    const Case cases[] = {
        {"wide overlay", QSizeF(40, 20), QSizeF(128, 128), QRectF(48, 88, 80, 40)},
        {"tall overlay", QSizeF(20, 40), QSizeF(128, 128), QRectF(88, 48, 40, 80)},
        {"square overlay", QSizeF(10, 10), QSizeF(128, 128), QRectF(48, 48, 80, 80)},
        {"wide base", QSizeF(40, 20), QSizeF(160, 80), QRectF(60, 30, 100, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF rect = VTRLIconOverlayImageDrawer::overlayRect(c.overlay, c.base);
        // Dividing by 1.6 is not exact in binary floating point, so the edges are compared with a
        // small tolerance.
        EXPECT_NEAR(rect.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(rect.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(rect.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(rect.height(), c.expected.height(), 1e-9);
    }

    QImage base = filled(128, 128, Qt::white);
    const qint64 before = base.cacheKey();
    // The sizes repeat the first case, so red belongs in columns 48 to 127 and rows 88 to 127. The
    // samples below take the far corner, a point inside, one to the left of the area and one above
    // it.
    VTRLIconOverlayImageDrawer::drawIcon(filled(40, 20, Qt::red), base);
    EXPECT_EQ(base.size(), QSize(128, 128));
    EXPECT_EQ(base.pixelColor(127, 127), QColor(Qt::red)) << "the corner";
    EXPECT_EQ(base.pixelColor(60, 100), QColor(Qt::red));
    EXPECT_EQ(base.pixelColor(40, 100), QColor(Qt::white));
    EXPECT_EQ(base.pixelColor(100, 80), QColor(Qt::white));
    // A QImage gets a new cache key when its pixels are modified, so the changed key shows that
    // the caller's own image was drawn on.
    EXPECT_NE(base.cacheKey(), before) << "changed in place";
    QImage untouched = filled(8, 8, Qt::white);
    // A null overlay draws nothing and leaves the base as it was.
    VTRLIconOverlayImageDrawer::drawIcon(QImage(), untouched);
    EXPECT_EQ(untouched.pixelColor(7, 7), QColor(Qt::white));
}
