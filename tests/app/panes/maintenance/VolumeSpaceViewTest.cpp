#include "tests/app/panes/maintenance/MaintenancePaneFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/panes/maintenance/VTRLVolumeSpaceView.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace MaintenancePaneFixtures;

namespace {

constexpr int kSide = 60;
constexpr quint64 kTotal = 1000;

QImage drawn(const VTRLVolume& volume)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    VTRLVolumeSpaceView::drawDisc(painter, QRectF(0, 0, kSide, kSide), volume);
    return image;
}

// The pixel at `degrees` clockwise from 12 o'clock (negative: counter-clockwise), at
// `fraction` of the disc's radius from its centre.
QColor pixelAt(const QImage& image, double degrees, double fraction = 0.6)
{
    const double radius = (kSide - 2 * VTRLVolumeSpaceView::kInset) / 2 * fraction;
    const double radians = degrees * std::numbers::pi / 180;
    const double x = kSide / 2.0 + radius * std::sin(radians);
    const double y = kSide / 2.0 - radius * std::cos(radians);
    return image.pixelColor(int(std::floor(x)), int(std::floor(y)));
}

VTRLVolumePtr fullTo(int percent)
{
    return volumeWithSpace(QStringLiteral("Disk"), kTotal, kTotal - kTotal * quint64(percent) / 100);
}

const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kGreen(0, 255, 0);

} // namespace

TEST(VolumeSpaceView, TheDiscIsColouredByHowFullTheVolumeIs)
{
    struct Case
    {
        int percent;
        QColor color;
    };
    // The limits are strict: 75 % is 270°, 50 % is 180°.
    const Case cases[] = {{75, kYellow}, {76, kRed}, {50, kGreen}, {51, kYellow}, {30, kGreen}, {90, kRed}};
    for (const Case& c : cases) {
        const QImage image = drawn(*fullTo(c.percent));
        // Just right of 12 o'clock lies in the used part of every case.
        EXPECT_EQ(pixelAt(image, 15), c.color) << c.percent << " %";
    }
    for (int percent : {30, 60, 90})
        EXPECT_TRUE(
            drawn(*fullTo(percent)).save(reviewFolder() + QStringLiteral("/disc-%1.png").arg(percent)));
}

TEST(VolumeSpaceView, TheFreePartRunsCounterClockwiseFromTwelve)
{
    // 80 % full: the white wedge spans 72° to the left of 12 o'clock.
    const QImage image = drawn(*fullTo(80));
    EXPECT_EQ(pixelAt(image, -30), QColor(Qt::white));
    EXPECT_EQ(pixelAt(image, -65), QColor(Qt::white));
    EXPECT_EQ(pixelAt(image, -80), kRed);
    EXPECT_EQ(pixelAt(image, 30), kRed);
    EXPECT_EQ(pixelAt(image, 180), kRed);
    // Dark grey outline around it all.
    EXPECT_TRUE(containsColor(image, QRect(0, kSide / 2 - 1, 3, 3), QColor(85, 85, 85), 30));
}

TEST(VolumeSpaceView, WithoutASizeOnlyTheOutlineIsDrawn)
{
    auto unknown = volumeWithSpace(QStringLiteral("Disk"), 0, 0);
    unknown->setTotalBytes(std::nullopt);
    for (const VTRLVolumePtr& volume : {volumeWithSpace(QStringLiteral("Disk"), 0, 0), unknown}) {
        const QImage image = drawn(*volume);
        EXPECT_EQ(image.pixelColor(kSide / 2, kSide / 2).alpha(), 0);
        EXPECT_EQ(pixelAt(image, 30).alpha(), 0);
        EXPECT_TRUE(containsColor(image, QRect(0, kSide / 2 - 1, 3, 3), QColor(85, 85, 85), 30));
    }

    // The view draws nothing before it has a volume, and a copy of the one it is given.
    VTRLVolumeSpaceView view;
    view.setFrame(QRectF(0, 0, kSide, kSide));
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        view.paint(painter, {});
    }
    EXPECT_FALSE(containsColor(image, image.rect(), QColor(85, 85, 85), 60));
    const VTRLVolumePtr given = fullTo(80);
    view.setVolume(given);
    given->setFreeBytes(kTotal);
    {
        QPainter painter(&image);
        view.paint(painter, {});
    }
    EXPECT_EQ(pixelAt(image, 30), kRed);
}
