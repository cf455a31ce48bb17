// The rating gauge: its cell's paths and drawing, the indicator.
#include "app/kit/views/VTRLTextField.h"
#include "app/operations/VTRLRatingIndicator.h"
#include "app/operations/VTRLRatingIndicatorCell.h"
#include "app/panes/uninstall/VTRLApplicationRatingDescriptionView.h"
#include "tests/app/fixtures/BatchDeleteFixtures.h"
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/WaitUntil.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using KitCellFixtures::colorText;
using KitCellFixtures::nearColor;

namespace {

// A point of the gauge drawn into a square frame of `side` at the origin: the angle (y up,
// counter-clockwise from the right) and distance from the arch's centre, in Qt's
// coordinates. The frame is inset by half a point; the arch is lowered by half the height
// of its ends' lowest point, so that it sits in the middle.
QPointF gaugePoint(double side, double angleDegrees, double radius)
{
    const double h = side - 1.0;
    const double centre = 0.5 + h / 2;
    const double endY = centre + h / 2 * std::sin(-M_PI / 4);
    const double radians = angleDegrees * M_PI / 180;
    const double yUp = centre + radius * std::sin(radians) - endY / 2;
    return QPointF(centre + radius * std::cos(radians), side - yUp);
}

constexpr double kSide = 64;
const QRectF kFrame(0, 0, kSide, kSide);
// Halfway between the inner (0.3 h) and the outer (0.5 h) radius.
constexpr double kMidRadius = 0.4 * (kSide - 1);

} // namespace

TEST(RatingIndicatorCell, PointsOnTheCircleAreComputedInSinglePrecision)
{
    const struct
    {
        float angle, radius, x, y;
    } cases[] = {
        {-45.f, 15.5f, 16.f, 16.f}, {225.f, 9.3f, 16.f, 16.f}, {90.f, 31.5f, 32.f, 32.f},
        {135.f, 25.2f, 32.f, 32.f}, {0.f, 1.f, 0.f, 0.f},      {359.9f, 100.f, -3.25f, 7.5f},
    };
    for (const auto& c : cases) {
        const float radians = c.angle * (float(M_PI) / 180.0f);
        const QPointF point = VTRLRatingIndicatorCell::pointOnCircle(c.angle, c.radius, c.x, c.y);
        EXPECT_EQ(point.x(), double(c.x + c.radius * cosf(radians))) << c.angle;
        EXPECT_EQ(point.y(), double(c.y + c.radius * sinf(radians))) << c.angle;
    }
}

TEST(RatingIndicatorCell, TheFillFollowsTheRatingFromTheLowerLeftEnd)
{
    const QPainterPath outline = VTRLRatingIndicatorCell::outlinePath(kFrame);
    // The outline holds the whole arch and not the opening at the bottom, nor the middle.
    for (double angle = -40; angle <= 220; angle += 10)
        EXPECT_TRUE(outline.contains(gaugePoint(kSide, angle, kMidRadius))) << angle;
    for (double angle : {240.0, 270.0, 300.0})
        EXPECT_FALSE(outline.contains(gaugePoint(kSide, angle, kMidRadius))) << angle;
    EXPECT_FALSE(outline.contains(gaugePoint(kSide, 90, 0.15 * (kSide - 1))));
    EXPECT_FALSE(outline.contains(gaugePoint(kSide, 90, 0.55 * (kSide - 1))));

    // The fill starts at 225° and ends at 225 - 270 × rating degrees.
    const struct
    {
        double rating;
        QList<double> inside;
        QList<double> outside;
    } cases[] = {
        {0, {}, {-40, 0, 90, 135, 180, 220}},
        {0.25, {220, 180, 160}, {150, 135, 90, -40}},
        {0.5, {220, 180, 135, 95}, {85, 45, 0, -40}},
        {0.75, {220, 135, 90, 25}, {15, 0, -40}},
        {1, {220, 180, 135, 90, 45, 0, -40}, {}},
        // Outside 0...1: the nearer end.
        {-0.5, {}, {220, 135, -40}},
        {1.5, {220, 135, -40}, {}},
    };
    for (const auto& c : cases) {
        const QPainterPath filled = VTRLRatingIndicatorCell::filledPath(kFrame, c.rating);
        for (double angle : c.inside)
            EXPECT_TRUE(filled.contains(gaugePoint(kSide, angle, kMidRadius))) << c.rating << " at " << angle;
        for (double angle : c.outside)
            EXPECT_FALSE(filled.contains(gaugePoint(kSide, angle, kMidRadius)))
                << c.rating << " at " << angle;
        // Never beyond the arch's rings.
        EXPECT_FALSE(filled.contains(gaugePoint(kSide, 180, 0.2 * (kSide - 1)))) << c.rating;
        EXPECT_FALSE(filled.contains(gaugePoint(kSide, 270, kMidRadius))) << c.rating;
    }
    // At 1 the fill is the whole arch.
    const QPainterPath whole = VTRLRatingIndicatorCell::filledPath(kFrame, 1);
    for (double y = 0.5; y < kSide; y += 1)
        for (double x = 0.5; x < kSide; x += 1)
            ASSERT_EQ(whole.contains(QPointF(x, y)), outline.contains(QPointF(x, y))) << x << ", " << y;
}

TEST(RatingIndicator, DrawsTheGaugeOfItsRating)
{
    const QString folder = BatchDeleteFixtures::reviewFolder();
    // The pixels at the probes of a grabbed 64 × 64 indicator: a fill in the arch where the
    // rating reaches, the outline's stroke along its top edge.
    for (double rating : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        VTRLRatingIndicator indicator;
        indicator.resize(int(kSide), int(kSide));
        indicator.setRating(rating);
        EXPECT_EQ(indicator.rating(), rating);
        const QImage image = indicator.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        image.save(folder + QStringLiteral("/rating-%1.png").arg(int(rating * 100)));
        ASSERT_EQ(image.size(), QSize(64, 64));

        const auto pixel = [&](double angle, double radius) {
            return image.pixelColor(gaugePoint(kSide, angle, radius).toPoint());
        };
        const double reach = 225 - 270 * rating; // where the fill ends
        for (double angle : {200.0, 135.0, 45.0, -20.0}) {
            const QColor color = pixel(angle, kMidRadius);
            if (angle > reach + 5) {
                EXPECT_TRUE(nearColor(color, VTRLRatingIndicatorCell::fillColor()))
                    << rating << " at " << angle << ": " << colorText(color);
            } else if (angle < reach - 5) {
                EXPECT_FALSE(nearColor(color, VTRLRatingIndicatorCell::fillColor(), 40))
                    << rating << " at " << angle << ": " << colorText(color);
            }
        }
        // The outline's top edge is drawn whatever the rating: bluish, not the background.
        const QColor edge = image.pixelColor(gaugePoint(kSide, 90, 0.5 * (kSide - 1)).toPoint());
        EXPECT_GT(edge.blue() - edge.red(), 40) << rating << ": " << colorText(edge);
    }
}
