#pragma once

#include "app/kit/cells/VTRLButtonCell.h"

#include <QString>
#include <QTransform>

#include <memory>

class SVGData;

// The logging service's on/off switch: one SVG drawing per state and highlight, stretched
// over the frame; no title and no bezel.
class VTRLDaemonStartButtonCell : public VTRLButtonCell
{
public:
    VTRLDaemonStartButtonCell();

    // The drawing's file for the state (on or not) and the highlight.
    static QString iconName(bool on, bool highlighted);
    // The drawing for the cell's state and highlight; null when it cannot be read.
    std::shared_ptr<SVGData> icon() const;
    // The drawing's coordinates in the frame: scaled by the frame's size over the view
    // box's in each axis, not moved.
    static QTransform iconTransform(const QRectF& frame, const QRectF& viewBox);

    void drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context) override;

protected:
    QRectF drawTitle(QPainter& painter, const VTRLAttributedTitle& title, const QRectF& frame) override;
};
