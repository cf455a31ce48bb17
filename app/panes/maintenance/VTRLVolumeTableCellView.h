#pragma once

#include "app/kit/cells/VTRLTableCellView.h"

#include <QRectF>

class VTRLVolumeSpaceView;

// The row of one volume: its icon, its name over its total and free space, and its
// used-space disc at the right. Name, information and icon are bound to the row's volume;
// the disc is given the volume by the table's controller.
class VTRLVolumeTableCellView : public VTRLTableCellView
{
public:
    static constexpr qreal kIconX = 8;
    static constexpr qreal kIconSide = 32;
    static constexpr qreal kTextX = 50;
    static constexpr qreal kDiscSide = 32;
    static constexpr qreal kRightMargin = 12;
    static constexpr qreal kGap = 8;
    static constexpr qreal kLineGap = 2;
    static constexpr double kNamePoints = 14;
    static constexpr double kInfoPoints = 11;

    // Where the parts go in a row of those bounds.
    struct Layout
    {
        QRectF icon;
        QRectF name;
        QRectF info;
        QRectF disc;
    };
    static Layout layout(const QRectF& bounds, qreal nameHeight, qreal infoHeight);

    VTRLVolumeTableCellView();

    VTRLVolumeSpaceView* volumeSpaceView() const { return m_volumeSpaceView; }
    VTRLCellViewElement* nameLabel() const { return m_nameLabel; }
    VTRLCellViewElement* infoLabel() const { return m_infoLabel; }
    VTRLCellViewElement* iconImageView() const { return m_iconImageView; }

    void layoutElements(const QRectF& bounds) override;

private:
    VTRLCellViewElement* m_iconImageView;
    VTRLCellViewElement* m_nameLabel;
    VTRLCellViewElement* m_infoLabel;
    VTRLVolumeSpaceView* m_volumeSpaceView;
};
