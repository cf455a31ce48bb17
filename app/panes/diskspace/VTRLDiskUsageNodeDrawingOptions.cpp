/*
 * Builds the default drawing settings of the disk-usage map and answers three questions against
 * such a record. diskUsageCreateDrawingOptions assembles the record from the smaller builders for
 * title text, type colours and gradients, and returns it by value. The remaining functions take a
 * finished record and only read it: one tests whether a rectangle has room for its border, one
 * looks up a type's colour, and one picks the gradient of the current mode and samples it. No
 * state is kept between calls.
 */
#include "app/panes/diskspace/VTRLDiskUsageNodeDrawingOptions.h"

#include "app/kit/drawing/VTRLCoreGraphicsAuxiliaries.h"

namespace {

// A colour of the type table: components out of 255, as single-precision fractions.
VTRLDeviceColor byteColor(int red, int green, int blue)
{
    // The division runs in single precision and is widened afterwards, so 39 gives the float
    // nearest 39/255, which differs slightly from a division done in qreal.
    return VTRLDeviceColor::rgb(qreal(float(red) / 255.0f), qreal(float(green) / 255.0f),
                                qreal(float(blue) / 255.0f));
}

constexpr quint64 kShades = 7;
// Seven shades from 0 to 1 leave six gaps, so the step is one sixth. Changing kShades means
// changing this too, or the last location no longer lands on 1.
constexpr float kShadeStep = 0.16666667f;

} // namespace

VTRLDiskUsageTitleAttributes diskUsageCreateTitleAttributes()
{
    VTRLDiskUsageTitleAttributes attributes;
    attributes.font = KitStyle::font(QStringLiteral("Helvetica Light"), 12);
    attributes.foregroundColor = VTRLDeviceColor::gray(0.25).toQColor();
    attributes.lineBreakMode = KitStyle::LineBreakMode::TruncateMiddle;
    return attributes;
}

std::map<qint32, VTRLDeviceColor> diskUsageCreateTypeColorMap()
{
    // Keys are single flags. A value with several flags ORed together, such as 6 for Package and
    // Directory, matches no entry.
    return {
        {DiskUsageType::Package, byteColor(39, 109, 255)},
        {DiskUsageType::Directory, byteColor(248, 255, 110)},
        {DiskUsageType::Audio, byteColor(159, 250, 72)},
        {DiskUsageType::Video, byteColor(98, 250, 61)},
        {DiskUsageType::Text, byteColor(250, 102, 104)},
        {DiskUsageType::Image, byteColor(91, 250, 175)},
        {DiskUsageType::Other, byteColor(0, 255, 255)},
    };
}

void diskUsageColorInterpolationAddStop(const VTRLDeviceColor& color,
                                        VTRLDiskUsageColorInterpolation& gradient, qreal location)
{
    // The two lists are parallel: colour i belongs to location i, so both must grow together.
    gradient.colors.append(color);
    gradient.locations.append(location);
}

VTRLDiskUsageColorInterpolation diskUsageSizeColorInterpolation()
{
    VTRLDiskUsageColorInterpolation gradient;
    diskUsageColorInterpolationAddStop(VTRLDeviceColor::rgb(0, 1, 0), gradient, 0);
    diskUsageColorInterpolationAddStop(VTRLDeviceColor::rgb(1, 1, 1), gradient, 0.5);
    diskUsageColorInterpolationAddStop(VTRLDeviceColor::rgb(1, 0, 0), gradient, 1);
    return gradient;
}

VTRLDiskUsageColorInterpolation diskUsageDepthColorInterpolation()
{
    VTRLDiskUsageColorInterpolation gradient;
    diskUsageColorInterpolationAddStop(VTRLDeviceColor::rgb(0, 0, 1), gradient, 0);
    diskUsageColorInterpolationAddStop(VTRLDeviceColor::rgb(1, 1, 1), gradient, 1);
    return gradient;
}

VTRLDiskUsageColorInterpolation diskUsageDateColorInterpolation()
{
    VTRLDiskUsageColorInterpolation gradient;
    diskUsageColorInterpolationAddStop(VTRLDeviceColor::rgb(0, 1, 0), gradient, 0);
    diskUsageColorInterpolationAddStop(VTRLDeviceColor::rgb(0.6, 0.4, 0.2), gradient, 1);
    return gradient;
}

VTRLDiskUsageNodeDrawingOptions diskUsageCreateDrawingOptions()
{
    VTRLDiskUsageNodeDrawingOptions options;
    options.colorizationMode = DiskUsageColorization::Type;
    options.segmentationMode = DiskUsageSegmentation::Size;
    options.drawBorder = true;
    options.borderWidth = 0.5f;
    options.drawTitle = true;
    options.widthScale = 1.0f;
    options.lengthScale = 1.0f;
    options.titleTextAttributes = diskUsageCreateTitleAttributes();
    // The selection colour of the kit.
    options.highlightBorderColor = VTRLDeviceColor::fromQColor(KitStyle::accentColor());
    options.highlightBlendColor = VTRLDeviceColor::gray(0.8, 0.3);
    options.borderColor = VTRLDeviceColor::gray(0);
    options.typeColorMap = diskUsageCreateTypeColorMap();
    options.sizeColorInterpolation = diskUsageSizeColorInterpolation();
    options.depthColorInterpolation = diskUsageDepthColorInterpolation();
    options.dateColorInterpolation = diskUsageDateColorInterpolation();
    options.undefinedValueColor = VTRLDeviceColor::rgb(0, 0, 0);
    options.drawShadedGradients = false;
    options.shades = kShades;
    options.shadeLocations.clear();
    // Gives 0, 1/6, 1/3, 1/2, 2/3, 5/6 and 1 in rising order, which the search in
    // diskUsageGradientColor relies on.
    for (quint64 i = 0; i < kShades; ++i)
        options.shadeLocations.push_back(float(i) * kShadeStep);
    options.baseSize = QSizeF(1, 1);
    options.remainderFillColor = VTRLDeviceColor::gray(0.88);
    options.remainderShadeColor = VTRLDeviceColor::gray(0.62);
    // Must follow the assignment of titleTextAttributes, since it copies them. The bold set next
    // applies to the copy alone, and ordinary titles keep their weight.
    options.folderTitleTextAttributes = options.titleTextAttributes;
    options.folderTitleTextAttributes.font.setBold(true);
    options.folderTitlePlateColor = VTRLDeviceColor::gray(1, 0.8);
    return options;
}

bool diskUsageRectFitsBorder(const QRectF& rect, const VTRLDiskUsageNodeDrawingOptions& options)
{
    // With the default border of 0.5 this is 2. The comparison is strict, so a cell exactly 2 wide
    // does not fit, and neither does one that is wide enough but too flat.
    const qreal least = 2 * qreal(options.borderWidth) + 1;
    return rect.width() > least && rect.height() > least;
}

std::optional<VTRLDeviceColor> diskUsageTypeColor(qint32 flag, const VTRLDiskUsageNodeDrawingOptions& options)
{
    const auto found = options.typeColorMap.find(flag);
    if (found == options.typeColorMap.end())
        return std::nullopt;
    return found->second;
}

std::optional<VTRLDeviceColor> diskUsageGradientColor(const VTRLDiskUsageNodeDrawingOptions& options,
                                                      float position)
{
    // The date gradient is the fallback, which covers both date modes without naming them. The
    // None and Type modes would also end up here, so callers decide beforehand whether a gradient
    // applies.
    const VTRLDiskUsageColorInterpolation* gradient = &options.dateColorInterpolation;
    if (options.colorizationMode == DiskUsageColorization::Depth)
        gradient = &options.depthColorInterpolation;
    else if (options.colorizationMode == DiskUsageColorization::Size)
        gradient = &options.sizeColorInterpolation;

    if (options.drawShadedGradients && !options.shadeLocations.empty()) {
        // Starts at the first location so that a position above all of them still has a result.
        float snapped = options.shadeLocations.front();
        for (float location : options.shadeLocations) {
            // Rounds up to the next shade: with the default seven, 0.4 passes 0, 1/6 and 1/3 and
            // stops at 0.5. A position equal to a location stays there.
            if (!(location < position)) {
                snapped = location;
                break;
            }
        }
        position = snapped;
    }
    return VTRLCoreGraphicsAuxiliaries::newInterpolatedColorOfGradientWithColors(
        gradient->colors, gradient->locations, gradient->colorSpace, qreal(position));
}
