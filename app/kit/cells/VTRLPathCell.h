#pragma once

#include "app/kit/cells/VTRLTextCell.h"

#include <memory>

class VTRLPath;

// A row of a file list: the icon of a path, its name in 16-pixel text and, when asked,
// its size in a 12-pixel line under the name, the two lines centred together. The
// object value is a path (a container shows its display name); any other value draws
// nothing at all.
class VTRLPathCell : public VTRLTextCell
{
public:
    // supplementInfo(): what is shown under the name.
    static constexpr int kNoSupplement = 0;
    static constexpr int kFilesizeSupplement = 1;

    // Where the parts of a path row go within a frame: the icon, the name and the size
    // line (empty without one).
    struct Layout
    {
        QRectF image;
        QRectF title;
        QRectF supplement;
    };

    VTRLPathCell();

    int supplementInfo() const { return m_supplementInfo; }
    void setSupplementInfo(int info);

    // The object value as a path; null for any other value.
    std::shared_ptr<VTRLPath> path() const;

    // The icon: a square as high as the bounds, 4 from their left edge.
    QRectF imageRectForBounds(const QRectF& bounds) const;
    // The name at its own size, 4 right of the icon, centred vertically; cut 4 before the
    // bounds' right edge when longer.
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    // The name's rectangle plus 4, as high as the bounds.
    QSizeF cellSizeForBounds(const QRectF& bounds) const override;
    // All three rectangles as drawn: with a size line, the name moves up and the line sits
    // 2 under it, cut like the name.
    Layout layoutForFrame(const QRectF& frame, const VTRLCellContext& context = {}) const;

    // The name in the cell's face at 16 pixels: white in a highlighted cell or a selected
    // row, else white 0.25; empty without a path or a name.
    VTRLAttributedTitle attributedFilename(const VTRLCellContext& context = {}) const;
    // The size text of the path's size when the supplement is the size; nothing otherwise
    // (and for a path whose size is unknown).
    QString supplementString() const;
    // The size text at 12 pixels: white when highlighted or selected, else white 0.5.
    VTRLAttributedTitle attributedSupplementString(const VTRLCellContext& context = {}) const;

    void drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context) override;

private:
    bool drawsHighlighted(const VTRLCellContext& context) const;

    int m_supplementInfo = kNoSupplement;
};
