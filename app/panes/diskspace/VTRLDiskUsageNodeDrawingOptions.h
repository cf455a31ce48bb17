#pragma once

#include "app/kit/drawing/KitStyle.h"
#include "app/kit/drawing/VTRLDeviceColor.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <map>
#include <optional>
#include <vector>

// What every node of the disk-usage map, the map view and the legend share: the modes,
// the cell drawing's colours and text, the three gradients and the size of the root's
// rectangle in layout units. One record per map, owned by its view controller; the nodes
// keep a plain pointer to it.

// The type flags of a node (one per node; a node's subtree ORs them).
namespace DiskUsageType {
constexpr qint32 Other = 1;
constexpr qint32 Package = 2;
constexpr qint32 Directory = 4;
constexpr qint32 Audio = 8;
constexpr qint32 Video = 16;
constexpr qint32 Text = 32;
constexpr qint32 Image = 64;
} // namespace DiskUsageType

// What colours a node: nothing (cells are not filled), its type, its depth, its size, its
// creation date or its modification date.
namespace DiskUsageColorization {
constexpr qint32 None = 0;
constexpr qint32 Type = 1;
constexpr qint32 Depth = 2;
constexpr qint32 Size = 3;
constexpr qint32 CreationDate = 4;
constexpr qint32 ModificationDate = 5;
} // namespace DiskUsageColorization

// What sizes a node's cell: its size (leaves only), its creation date or its modification
// date (every node).
namespace DiskUsageSegmentation {
constexpr qint32 Size = 0;
constexpr qint32 CreationDate = 1;
constexpr qint32 ModificationDate = 2;
} // namespace DiskUsageSegmentation

// A gradient: stop colours (all of the colour space) at strictly increasing locations.
struct VTRLDiskUsageColorInterpolation
{
    QList<VTRLDeviceColor> colors;
    QList<qreal> locations;
    VTRLDeviceColor::Space colorSpace = VTRLDeviceColor::Space::RGB;

    quint64 numberOfColors() const { return quint64(colors.size()); }
};

// How a node's title is drawn.
struct VTRLDiskUsageTitleAttributes
{
    QFont font;
    QColor foregroundColor;
    KitStyle::LineBreakMode lineBreakMode = KitStyle::LineBreakMode::TruncateMiddle;
};

struct VTRLDiskUsageNodeDrawingOptions
{
    qint32 colorizationMode = DiskUsageColorization::Type;
    qint32 segmentationMode = DiskUsageSegmentation::Size;
    bool drawBorder = true;
    float borderWidth = 0.5f;
    // With false no cell gets a label.
    bool drawTitle = true;
    // Below 1, cells are shrunk across (width) and along (length) their parent's axis.
    float widthScale = 1.0f;
    float lengthScale = 1.0f;
    VTRLDiskUsageTitleAttributes titleTextAttributes;
    VTRLDeviceColor highlightBorderColor;
    VTRLDeviceColor highlightBlendColor;
    VTRLDeviceColor borderColor;
    // Type flag to colour, one entry per flag.
    std::map<qint32, VTRLDeviceColor> typeColorMap;
    VTRLDiskUsageColorInterpolation sizeColorInterpolation;
    VTRLDiskUsageColorInterpolation depthColorInterpolation;
    // Both date modes.
    VTRLDiskUsageColorInterpolation dateColorInterpolation;
    // The colour of a node whose value has no place on the gradient.
    VTRLDeviceColor undefinedValueColor;
    // With true, gradient positions snap to the shade locations.
    bool drawShadedGradients = false;
    quint64 shades = 0;
    std::vector<float> shadeLocations;
    // The root's rectangle in layout units.
    QSizeF baseSize;
    // A run of neighbouring slices each too narrow for its border (diskUsageRectFitsBorder)
    // is drawn as one remainder: this fill, hatched in the shade colour, one border around.
    VTRLDeviceColor remainderFillColor;
    VTRLDeviceColor remainderShadeColor;
    // The plate under the name of a folder drawn as its children, so the name reads over them.
    VTRLDiskUsageTitleAttributes folderTitleTextAttributes;
    VTRLDeviceColor folderTitlePlateColor;
};

// A record with the defaults: colour by type, segments by size, a black border of 0.5,
// titles in "Helvetica Light" 12 of white 0.25 truncated in the middle, a translucent white
// highlight outlined in the accent colour, the three gradients, black for undefined values,
// seven shades, a base size of 1 × 1; remainders light grey hatched in a darker grey, folder
// names on a translucent white plate. Needs a QGuiApplication (the font).
VTRLDiskUsageNodeDrawingOptions diskUsageCreateDrawingOptions();

// The parts of the defaults.
VTRLDiskUsageTitleAttributes diskUsageCreateTitleAttributes();
std::map<qint32, VTRLDeviceColor> diskUsageCreateTypeColorMap();
// Size: green at 0, white at 0.5, red at 1. Depth: blue at 0, white at 1. Date: green at 0,
// brown (0.6, 0.4, 0.2) at 1.
VTRLDiskUsageColorInterpolation diskUsageSizeColorInterpolation();
VTRLDiskUsageColorInterpolation diskUsageDepthColorInterpolation();
VTRLDiskUsageColorInterpolation diskUsageDateColorInterpolation();
// Appends a stop; the caller keeps the locations increasing.
void diskUsageColorInterpolationAddStop(const VTRLDeviceColor& color,
                                        VTRLDiskUsageColorInterpolation& gradient, qreal location);

// Whether a cell of the rectangle (in a view's units) is wider and taller than twice the
// border width plus 1, so that its border leaves it room; the map draws narrower slices as
// a remainder.
bool diskUsageRectFitsBorder(const QRectF& rect, const VTRLDiskUsageNodeDrawingOptions& options);

// The colour of a type flag (the legend's); none for a value that is not one flag.
std::optional<VTRLDeviceColor> diskUsageTypeColor(qint32 flag,
                                                  const VTRLDiskUsageNodeDrawingOptions& options);

// The colour at a position (0..1) of the colourisation mode's gradient (depth for mode 2,
// size for mode 3, date for the others), the position first snapped to the first shade
// location not below it when shaded gradients are on (to the first location when every one
// is below). None outside 0..1.
std::optional<VTRLDeviceColor> diskUsageGradientColor(const VTRLDiskUsageNodeDrawingOptions& options,
                                                      float position);
