// The blur that stands in for the platform's Gaussian filter.
#include "app/kit/drawing/VTRLGaussianBlurFilter.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

qint64 totalAlpha(const QImage& image)
{
    // Alpha stands for the amount of paint in the image. A blur should move it about without
    // adding or losing much, so the sums before and after can be compared as a ratio.
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum;
}

} // namespace

// Mass of a small opaque spot at (30, 30) in a transparent 61 x 61 image.
QImage spot(int size)
{
    QImage image(61, 61, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Integer division centres the spot, so sizes are meant to be odd: 3 covers 29 to 31, and 1
    // covers pixel 30 alone. An even size would come out one wider, as 2 also covers 29 to 31.
    for (int y = 30 - size / 2; y <= 30 + size / 2; ++y)
        for (int x = 30 - size / 2; x <= 30 + size / 2; ++x)
            image.setPixel(x, y, qRgba(255, 255, 255, 255));
    return image;
}

TEST(GaussianBlurFilter, ASinglePixelSpreadsSymmetricallyAndKeepsItsAlpha)
{
    // The result has 8 bits a channel, so tails thinner than half a level round to 0: a
    // single pixel keeps its alpha within 2.5 %, a spot with a few levels left at its rim
    // within 1 %.
    struct Case
    {
        qreal radius;
        int spotSize;
        double tolerance;
    };
    // The single pixels get the wider tolerance. One opaque pixel sums to 255, so 2.5 % allows
    // about 6 levels of rounding loss; a 3 x 3 spot sums to 2295, and 1 % of that is about 23
    // levels.
    for (const Case c : {Case{1.0, 1, 0.025}, Case{1.5, 1, 0.025}, Case{2.0, 1, 0.025}, Case{1.0, 3, 0.01},
                         Case{4.0, 3, 0.01}, Case{6.0, 5, 0.01}}) {
        const QImage image = spot(c.spotSize);
        const VTRLGaussianBlurFilter filter(c.radius);
        const QImage blurred = filter.apply(image);
        ASSERT_EQ(blurred.size(), image.size());
        EXPECT_EQ(blurred.format(), QImage::Format_ARGB32_Premultiplied);
        // This is the spot's outermost opaque pixel on the right: column 30 for size 1, 31 for
        // size 3 and 32 for size 5.
        EXPECT_LT(qAlpha(blurred.pixel(30 + c.spotSize / 2, 30)), 255)
            << "the rim softens, radius " << c.radius;
        // The four arms must match exactly, since equal distances from the centre get equal
        // weights. Twelve steps reach columns 18 to 42, well inside the 61 pixels, so the image's
        // border plays no part.
        for (int d = 1; d <= 12; ++d) {
            const int right = qAlpha(blurred.pixel(30 + d, 30));
            EXPECT_EQ(qAlpha(blurred.pixel(30 - d, 30)), right) << c.radius << " " << d;
            EXPECT_EQ(qAlpha(blurred.pixel(30, 30 + d)), right) << c.radius << " " << d;
            EXPECT_EQ(qAlpha(blurred.pixel(30, 30 - d)), right) << c.radius << " " << d;
            EXPECT_LE(right, qAlpha(blurred.pixel(30 + d - 1, 30))) << "falls off from the centre";
        }
        // The blur has to reach at least its radius, cut to a whole number, beyond the rim. For
        // radius 4 and size 3 that is column 30 + 1 + 4 = 35; radius 1.5 counts as 1 here.
        EXPECT_GT(qAlpha(blurred.pixel(30 + c.spotSize / 2 + int(c.radius), 30)), 0) << c.radius;
        EXPECT_NEAR(double(totalAlpha(blurred)) / double(totalAlpha(image)), 1.0, c.tolerance) << c.radius;
    }
}

TEST(GaussianBlurFilter, EdgesFadeAndRadiusZeroChangesNothing)
{
    QImage opaque(40, 30, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(qRgba(20, 120, 240, 255));
    const QImage blurred = VTRLGaussianBlurFilter(3.0).apply(opaque);
    ASSERT_EQ(blurred.size(), opaque.size());
    EXPECT_EQ(qAlpha(blurred.pixel(20, 15)), 255) << "the middle stays opaque";
    // The sampled pixel has at least 14 pixels between it and the nearest edge, so at radius 3 the
    // transparent outside must not show. Exact equality also demands that the weights add up to
    // one without rounding drift in a flat area.
    EXPECT_EQ(blurred.pixel(20, 15), opaque.pixel(20, 15));
    for (const QPoint corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29)}) {
        EXPECT_LT(qAlpha(blurred.pixel(corner)), 255) << "outside counts as transparent";
        EXPECT_GT(qAlpha(blurred.pixel(corner)), 0);
    }
    EXPECT_LT(qAlpha(blurred.pixel(0, 15)), 255);
    // At (0, 15) the transparent outside lies on one side, at the corner on two, so the corner
    // keeps less alpha.
    EXPECT_LT(qAlpha(blurred.pixel(0, 0)), qAlpha(blurred.pixel(0, 15)))
        << "a corner fades more than an edge";

    // The pattern is not premultiplied, and many of its colours exceed their alpha: pixel (7, 0)
    // has red 210 at alpha 105. A trip through a premultiplied format would lose such values, and
    // QImage's comparison also looks at the format, so the input has to come back as it was.
    QImage pattern(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pattern.setPixel(x, y, qRgba(x * 30, y * 30, 7, (x + y) * 15));
    EXPECT_EQ(VTRLGaussianBlurFilter(0.0).apply(pattern), pattern);
    EXPECT_EQ(VTRLGaussianBlurFilter(-2.0).apply(pattern), pattern);
    EXPECT_TRUE(VTRLGaussianBlurFilter(5.0).apply(QImage()).isNull());
}

TEST(GaussianBlurFilter, AWindowSizedImageWithALargeRadius)
{
    // The overlay's case: a window-sized texture at radius 15; premultiplied colour never
    // exceeds alpha.
    QImage window(1024, 768, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::transparent);
    // The colours are stored as premultiplied values, so they must not exceed the alpha of 128.
    // Red and green stop at 127, and blue equals the alpha, which leaves no room for a channel
    // that rounds up apart from it.
    for (int y = 100; y < 400; ++y)
        for (int x = 200; x < 600; ++x)
            window.setPixel(x, y, qRgba(y % 128, x % 128, 128, 128));
    const QImage blurred = VTRLGaussianBlurFilter(15.0).apply(window);
    ASSERT_EQ(blurred.size(), window.size());
    // Two opposite corners of the drawn area, a point inside it, and one 10 pixels outside its top
    // left corner, where only spread colour can be found.
    for (const QPoint p : {QPoint(200, 100), QPoint(400, 250), QPoint(599, 399), QPoint(190, 90)}) {
        const QRgb pixel = blurred.pixel(p);
        EXPECT_LE(qRed(pixel), qAlpha(pixel));
        EXPECT_LE(qGreen(pixel), qAlpha(pixel));
        EXPECT_LE(qBlue(pixel), qAlpha(pixel));
    }
    EXPECT_GT(qAlpha(blurred.pixel(190, 90)), 0) << "spreads beyond the drawn area";

    // For a person to look at: the texture before and after, over white.
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/kit");
    QDir().mkpath(folder);
    QImage sheet(1024, 2 * 768, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        // The block ends the painter before the sheet is saved. The original fills the upper 768
        // rows, the blurred image the lower ones.
        QPainter painter(&sheet);
        painter.drawImage(0, 0, window);
        painter.drawImage(0, 768, blurred);
    }
    EXPECT_TRUE(sheet.save(folder + QStringLiteral("/blur-radius-15.png")));
    // This point is about 400 columns and 300 rows past the drawn area, so any alpha here would be
    // a stray value and not part of the blur.
    EXPECT_EQ(qAlpha(blurred.pixel(1000, 700)), 0);
}
