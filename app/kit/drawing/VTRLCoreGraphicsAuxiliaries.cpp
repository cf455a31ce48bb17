/*
 * Reads single pixels, redraws images at a given size and mixes device colours. The scaling
 * overload works out whole pixels and hands over to the fixed-size one, and the blend of two
 * colours hands their component lists to the list overload. Both mixing paths finish in
 * VTRLDeviceColor::withComponents, after checking that the inputs match, and answer with an empty
 * optional when they don't.
 */
#include "app/kit/drawing/VTRLCoreGraphicsAuxiliaries.h"

#include "platform/system/WorkspaceIcons.h"

#include <cmath>

std::optional<std::array<double, 4>>
VTRLCoreGraphicsAuxiliaries::colorComponentsOfImage(const QImage& image, const QPointF& location)
{
    if (image.isNull())
        return std::nullopt;
    // Rounding goes to the nearest pixel, halves away from zero: in an image 10 wide, x = 9.4
    // reads column 9, while 9.5 becomes 10 and lies outside.
    const double column = std::round(location.x());
    const double row = std::round(location.y());
    // Written as a negated range test so that a NaN coordinate, which fails each comparison, also
    // counts as outside. It must precede the casts to int.
    if (!(column >= 0 && column < image.width() && row >= 0 && row < image.height()))
        return std::nullopt;
    // Four bytes a pixel, red first, premultiplied alpha last, as the bitmap is read.
    const QImage bitmap = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const uchar* pixel = bitmap.constScanLine(int(row)) + 4 * int(column);
    return std::array<double, 4>{pixel[0] / 255.0, pixel[1] / 255.0, pixel[2] / 255.0, pixel[3] / 255.0};
}

QImage VTRLCoreGraphicsAuxiliaries::newCGImageFromNSImage(const QImage& image, int width, int height)
{
    return platform::WorkspaceIcons::redrawn(image, QSize(width, height));
}

QImage VTRLCoreGraphicsAuxiliaries::newCGImageFromNSImage(const QImage& image, qreal scale)
{
    if (image.isNull())
        return QImage();
    // The device-independent size is the pixel size divided by the image's pixel ratio: 66 pixels
    // at ratio 2 count as 33, and a scale of 0.5 gives 16.5, cut to 16.
    const QSizeF size = image.deviceIndependentSize() * scale;
    return newCGImageFromNSImage(image, int(std::trunc(size.width())), int(std::trunc(size.height())));
}

std::optional<QColor>
VTRLCoreGraphicsAuxiliaries::NSColorFromCGColor(const std::optional<VTRLDeviceColor>& color)
{
    if (!color)
        return std::nullopt;
    return color->toQColor();
}

std::optional<VTRLDeviceColor> VTRLCoreGraphicsAuxiliaries::newColor(const VTRLDeviceColor& color,
                                                                     const VTRLDeviceColor& blendedWithColor,
                                                                     qreal fraction)
{
    return newColor(color.components(), blendedWithColor.components(), fraction);
}

std::optional<VTRLDeviceColor> VTRLCoreGraphicsAuxiliaries::newColor(const QList<qreal>& color,
                                                                     const QList<qreal>& blendedWithColor,
                                                                     qreal fraction)
{
    const qsizetype count = color.size();
    // The count also picks the colour space below, so lists of equal length are still refused
    // unless they hold 2 or 4 numbers.
    if (count != blendedWithColor.size() || (count != 2 && count != 4))
        return std::nullopt;
    QList<qreal> blended;
    // Alpha is mixed like the other components: 0.2 and 0.6 at fraction 0.25 give 0.3. The
    // fraction is not clamped here.
    for (qsizetype i = 0; i < count; ++i)
        blended.append(color[i] * (1 - fraction) + blendedWithColor[i] * fraction);
    return VTRLDeviceColor::withComponents(
        count == 2 ? VTRLDeviceColor::Space::Gray : VTRLDeviceColor::Space::RGB, blended);
}

std::optional<VTRLDeviceColor> VTRLCoreGraphicsAuxiliaries::newInterpolatedColorOfGradientWithColors(
    const QList<VTRLDeviceColor>& colors, const QList<qreal>& locations, VTRLDeviceColor::Space colorSpace,
    qreal atLocation)
{
    const qsizetype n = colors.size();
    const qreal t = atLocation;
    // The order matters: the counts are checked before locations[0] is read, so empty lists are
    // not indexed. The negated comparisons also turn away NaN.
    if (!(t >= 0 && t <= 1) || n < 1 || locations.size() != n || !(locations[0] > -1))
        return std::nullopt;
    for (qsizetype i = 0; i < n; ++i) {
        if (colors[i].space() != colorSpace)
            return std::nullopt;
        if (i > 0 && !(locations[i] > locations[i - 1]))
            return std::nullopt;
    }
    // The segment: the last stop whose location is below t, and the one after it.
    qsizetype k = n;
    // With stops at 0, 0.5 and 1 and t = 0.5, k goes from 3 to 1, so the segment is 0 to 0.5 and
    // the fraction comes out as 1, the middle stop's colour.
    while (k >= 2 && t <= locations[k - 1])
        --k;
    // Here t lies past the last stop or there is just one stop; colors[k] would be beyond the end
    // of the list.
    if (k >= n)
        return colors[n - 1];
    const float lower = float(locations[k - 1]);
    const float upper = float(locations[k]);
    const float reciprocal = 1.0f / (upper - lower);
    const float e = (float(t) - lower) * reciprocal;
    QList<qreal> mixed;
    const QList<qreal> a = colors[k - 1].components();
    const QList<qreal> b = colors[k].components();
    // Both lists have the same length because every stop was checked to be in colorSpace.
    for (qsizetype i = 0; i < a.size(); ++i)
        mixed.append(a[i] * (1 - e) + b[i] * e);
    return VTRLDeviceColor::withComponents(colorSpace, mixed);
}
