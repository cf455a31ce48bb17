#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QTransform>

#include <optional>

class QPainter;
class QPen;

// Cutting a path down to the part a device can show before the drawing library rasterises
// it. Its rasteriser walks every scan line an edge spans, seen or not: one slanted polygon a
// million pixels tall took half a second to fill onto 512 × 512 pixels, ten of them seconds.
//
// Paths stay in their own coordinates, so that brushes, gradients and pens apply to them as
// before; only where they lie on the device (under the painter's transform) is looked at.
// Curves that lie inside the rectangle stay curves; straight edges are cut where they
// cross it.
namespace SVGPathClipping {

// Device pixels kept around the device for the antialiased edge of a shape.
constexpr double kAntialiasMargin = 2;
// The largest stretch of the transform's linear part (its largest singular value): how
// long a unit of the path's coordinates may become on the device.
double largestStretch(const QTransform& transform);

// For a fill under `toDevice`: a path with the same winding number as `path` at every point
// of `rect` (device coordinates), so that either fill rule fills the same inside it. What
// lies beyond the rectangle is replaced by pieces of its edges.
QPainterPath clippedForFill(const QPainterPath& path, const QTransform& toDevice, const QRectF& rect);
// For a stroke under `toDevice`: the pieces of `path` that lie inside `rect`, cut where
// they leave it. A stroke that reaches less far from the path than `rect` extends beyond
// some inner rectangle draws the same inside that one as the whole path's (closed subpaths
// cut open keep the join at their start).
QPainterPath clippedForStroke(const QPainterPath& path, const QTransform& toDevice, const QRectF& rect);

// What of the path to fill onto the painter's device under its whole transform: nothing when
// the path lies beyond the device; the path clipped to the device (with a margin) when it
// reaches further beyond the device than the device's larger side; else the path itself,
// drawn exactly as it always was.
std::optional<QPainterPath> visibleFill(const QPainterPath& path, const QPainter& painter);
// The same for stroking the path with the painter's pen, whose reach (half its width, times
// the miter limit for mitred joins) widens the margins.
std::optional<QPainterPath> visibleStroke(const QPainterPath& path, const QPainter& painter);

} // namespace SVGPathClipping
