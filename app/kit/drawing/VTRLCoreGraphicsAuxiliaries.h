#pragma once

#include "app/kit/drawing/VTRLDeviceColor.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>

#include <array>
#include <optional>

// Helpers of the image additions and of the disk-usage map's colouring: reading a pixel,
// drawing an image into a bitmap of a given size, and converting, blending and
// interpolating device colours. Images made here are ARGB32 premultiplied.
class VTRLCoreGraphicsAuxiliaries
{
public:
    // The premultiplied red, green, blue and alpha (0 to 1) of the pixel at the location
    // rounded to whole pixels, counted from the top left; none outside the image.
    static std::optional<std::array<double, 4>> colorComponentsOfImage(const QImage& image,
                                                                       const QPointF& location);

    // The image drawn into a clear bitmap of exactly width × height pixels; null for a
    // null image or an empty size.
    static QImage newCGImageFromNSImage(const QImage& image, int width, int height);
    // The same at the image's size times the scale, truncated to whole pixels.
    static QImage newCGImageFromNSImage(const QImage& image, qreal scale);

    // The colour as a QColor; none for none.
    static std::optional<QColor> NSColorFromCGColor(const std::optional<VTRLDeviceColor>& color);

    // Each component a × (1 - f) + b × f, for two colours with the same number of
    // components, 2 (grey) or 4 (RGB); none otherwise.
    static std::optional<VTRLDeviceColor> newColor(const VTRLDeviceColor& color,
                                                   const VTRLDeviceColor& blendedWithColor, qreal fraction);
    // The same for raw components (alpha last), whatever their number.
    static std::optional<VTRLDeviceColor> newColor(const QList<qreal>& color,
                                                   const QList<qreal>& blendedWithColor, qreal fraction);

    // The colour of a gradient of stops (colours at strictly increasing locations, the
    // first above -1) in a colour space at a location t in 0..1: the two stops around t
    // mixed linearly, the fraction computed in single precision; at a stop's location
    // exactly, that stop's colour. Above the last stop, or with one stop, the last colour.
    // None for t outside 0..1, no stops, a stop of another colour space (its number of
    // components), locations that do not strictly increase, or counts that differ.
    static std::optional<VTRLDeviceColor>
    newInterpolatedColorOfGradientWithColors(const QList<VTRLDeviceColor>& colors,
                                             const QList<qreal>& locations, VTRLDeviceColor::Space colorSpace,
                                             qreal atLocation);
};
